// TExpressionVerifier: the SQL data types that CAST (and column definitions)
// name, with their size and scale arguments, and what CAST converts from
// (which is also what a custom function's parameter takes).
#include <optional>

#include "consts/data_types.h"
#include "engine/core/bcd.h"
#include "expr/custom_functions.h"
#include "expr/expression_verifier.h"
#include "expr/node_values.h"

namespace tessil {
namespace {

namespace f = families;
namespace n = type_names;

constexpr uint32_t kGuidSize = 39;
constexpr int64_t kMaxTypeLength = 512;
constexpr int64_t kMaxBcdScale = 4;

// What CAST to `target` takes (beyond the NULL keyword).
TTypeSet CastSources(TTypeSet target) {
  constexpr TTypeSet kText = n::kString | n::kFixedChar;
  constexpr TTypeSet kBytes = n::kBytes | n::kVarBytes;
  if ((target & (f::kStrings | f::kAnyBlob | kBytes)) != 0) return f::kComparable;
  if (target == n::kDate) return kText | kBytes | n::kDate | n::kTimestamp;
  if (target == n::kTime) return kText | kBytes | n::kTime | n::kTimestamp;
  if (target == n::kTimestamp) return kText | kBytes | f::kDateTime;
  return kText | kBytes | n::kBoolean | f::kNumeric;
}

}  // namespace

void TExpressionVerifier::CheckCast(TExpToken& node) {
  CheckDataType(node);
  const TTypeSet target = TypeNameOf(node);
  if (target == 0) RequireFamily(node, f::kComparable, false);
  const TExpToken& operand = *node.args[0];
  RequireFamily(operand, CastSources(target), true);
}

// The arguments of a registered function must convert to the declared
// parameter types as CAST would convert them. A function that only the
// statement's owner declared has no parameter types to check against.
void TExpressionVerifier::CheckCustomArguments(const TExpToken& node) const {
  const TCustomFunctionRegistry* registry = CustomFunctionRegistry();
  const TCustomFunctionDeclaration* declaration =
      registry == nullptr ? nullptr : registry->Find(CustomFunctionName(node));
  if (declaration == nullptr || declaration->params.size() != node.args.size()) return;
  for (size_t i = 0; i < node.args.size(); ++i) {
    const TCustomFunctionType declared = declaration->params[i];
    const TTypeSet target = TypeNameOf(declared.data_type, declared.sub_type);
    RequireFamily(*node.args[i], target == 0 ? f::kComparable : CastSources(target), true);
  }
}

void TExpressionVerifier::CheckDataType(TExpToken& node) const {
  const auto argument = [&](size_t index) -> std::optional<int64_t> {
    if (node.args.size() <= index || node.args[index] == nullptr) return std::nullopt;
    const TExpToken& arg = *node.args[index];
    RequireConstant(arg);
    RequireFamily(arg, f::kIntegers, false);
    return IntegerOf(arg);
  };
  const TExpToken& at_length = node.args.size() > 1 && node.args[1] ? *node.args[1] : node;
  const TExpToken& at_scale = node.args.size() > 2 && node.args[2] ? *node.args[2] : node;
  const std::optional<int64_t> length = argument(1);
  const std::optional<int64_t> scale = argument(2);
  const bool wide = node.data_type == kTypeString && node.sub_type == kSubTypeWideChar;
  const auto require_length = [&] {
    const int64_t limit = wide ? kMaxTypeLength / 2 : kMaxTypeLength;
    if (!length || *length < 1 || *length > limit) {
      RaiseAt(at_length, "Length argument must be greater than 0 and less than or equal to " +
                             std::to_string(kMaxTypeLength));
    }
    return static_cast<uint32_t>(*length);
  };
  switch (node.data_type) {
    case kTypeString:
      if (node.sub_type == kSubTypeGuid) {
        node.size = kGuidSize;
        return;
      }
      node.size = (wide ? 2 : 1) * require_length() + 1;
      return;
    case kTypeBytes:
    case kTypeVarBytes:
      node.size = require_length();
      return;
    case kTypeBcd:
      if (scale && (*scale < 0 || *scale > kMaxBcdScale)) {
        RaiseAt(at_scale,
                "Scale argument must be an integer less than or equal to 4 but greater than or "
                "equal to 0");
      }
      node.size = kBcdSize;
      node.scale = static_cast<uint8_t>(scale.value_or(0));
      return;
    default: {
      const TDataTypeInfo* info = FindDataType(node.data_type);
      node.size = info == nullptr ? 0 : info->stored_size;
      node.scale = 0;
    }
  }
}

}  // namespace tessil
