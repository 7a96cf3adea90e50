// Feeds arbitrary bytes to the expression parser and to the tree reader, and
// type-checks and evaluates what they accept against a small fixed record.
// The first byte chooses: bit 7 set reads the rest as a serialized tree (bit
// 6: from an old peer), otherwise bits 0-5 are the parse options for the rest
// as expression text and bit 6 checks it as a condition. Bad input must raise
// the engine error; anything that is read must also survive being printed
// and parsed again, or written and read again, unchanged; checking may only
// raise the engine error, evaluation nothing at all; and a tree prepared for
// SQL must give the value the checked tree gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "consts/error_codes.h"
#include "engine/core/engine_error.h"
#include "expr/evaluation_host.h"
#include "expr/expression_evaluator.h"
#include "expr/expression_parser.h"
#include "expr/expression_verifier.h"
#include "expr/node_values.h"
#include "expr/tree_preparation.h"
#include "expr/tree_serializer.h"
#include "expr/tree_text.h"

namespace tessil {
namespace {

constexpr uint8_t kTreeBit = 0x80;
constexpr uint8_t kOldPeerBit = 0x40;
constexpr uint8_t kConditionBit = 0x40;
constexpr int64_t kCurrentVersion = 42400;
constexpr uint32_t kByteLocale = 0;  // "ANSI Standard": bytes
constexpr uint32_t kGerman = 0x0407;

void Check(bool holds) {
  if (!holds) std::abort();
}

TParseOptions OptionsOf(uint8_t bits) {
  TParseOptions options;
  for (uint8_t i = 0; i <= static_cast<uint8_t>(TParseOption::poQualified); ++i) {
    if ((bits & (1u << i)) != 0) options = options.With(static_cast<TParseOption>(i));
  }
  return options;
}

// The fixed record: one column of each kind, each value given as the
// expression that computes it.
struct TColumnValue {
  const char* name;
  const char* value;
};
constexpr TColumnValue kColumns[] = {
    {"s", "CAST('abc  ' AS VARCHAR(20))"},
    {"e", "CAST(NULL AS VARCHAR(10))"},
    {"u",
     "CAST('Gr\xC3\xBC\xC3\x9F"
     "e' AS CHAR(12))"},
    {"i", "42"},
    {"n", "CAST(NULL AS INTEGER)"},
    {"si", "CAST(-300 AS SMALLINT)"},
    {"w", "CAST(65535 AS WORD)"},
    {"l", "9223372036854775807"},
    {"ai", "CAST(9 AS AUTOINC)"},
    {"f", "2.5"},
    {"c", "CAST(10.25 AS MONEY)"},
    {"b", "TRUE"},
    {"d", "CAST('2004-02-29' AS DATE)"},
    {"dmax", "CAST('9999-12-31' AS DATE)"},
    {"t", "CAST('23:59:59.999' AS TIME)"},
    {"ts", "CAST('2004-02-29 08:00' AS TIMESTAMP)"},
    {"bcd", "CAST(-123.45 AS DECIMAL(10,2))"},
    {"by", "CAST('ab' AS BYTES(4))"},
    {"m", "CAST('memo text' AS MEMO)"},
};

// Binds the columns of the fixed record and loads their values.
class TFixedRecord : public TEvaluationHost {
 public:
  TFixedRecord() {
    TExpressionParser parser;
    parser.SetErrorContext({TESSIL_SQLPARSE, "SQL statement", {}, {}});
    TExpressionVerifier verifier;
    verifier.SetErrorContext({TESSIL_SQLPARSE, "SQL statement", {}, {}});
    for (const TColumnValue& column : kColumns) {
      auto value = parser.ParseText(column.value, {});
      verifier.CheckTree(value, nullptr, false);
      tessil::Evaluate(*value, nullptr, nullptr, kByteLocale);
      values_.push_back(std::move(value));
    }
  }

  bool Bind(TExpToken& column) const {
    for (size_t i = 0; i < values_.size(); ++i) {
      if (column.column_name != kColumns[i].name) continue;
      const TExpToken& value = *values_[i];
      BindColumn(column, {static_cast<uint16_t>(i + 1), value.data_type, value.sub_type, value.size,
                          value.scale});
      return true;
    }
    return false;
  }

  void LoadColumn(const void* /*record*/, TExpToken& column) override {
    StoreCopy(column, *values_.at(column.field_no - 1u));
  }

 private:
  std::vector<std::unique_ptr<TExpToken>> values_;
};

TFixedRecord& Record() {
  static TFixedRecord record;
  return record;
}

// Calls whose value changes from one evaluation to the next.
bool ChangesByItself(const TExpToken* tree) {
  if (tree == nullptr) return false;
  switch (tree->op) {
    case TExpOp::Rand:
    case TExpOp::CurrentDate:
    case TExpOp::CurrentTime:
    case TExpOp::CurrentTimestamp:
    case TExpOp::CurrentGuid:
      if (tree->kind == TExpKind::Function) return true;
      break;
    default:
      break;
  }
  if (ChangesByItself(tree->left.get()) || ChangesByItself(tree->right.get())) return true;
  for (const auto& arg : tree->args) {
    if (ChangesByItself(arg.get())) return true;
  }
  return false;
}

bool SameValue(const TExpToken& a, const TExpToken& b) {
  if (a.is_null != b.is_null || a.data_type != b.data_type) return false;
  if (a.is_null) return true;
  if (ClassOf(a.data_type) == TValueClass::Character) return TextOf(a) == TextOf(b);
  const std::span<const uint8_t> x = BytesOf(a);
  const std::span<const uint8_t> y = BytesOf(b);
  return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

// Checks `tree` against the fixed record and evaluates it as checked, as
// prepared for SQL and as prepared for a case-insensitive filter.
void CheckAndEvaluate(std::unique_ptr<TExpToken> tree, bool condition) {
  TExpressionVerifier verifier;
  verifier.SetErrorContext({TESSIL_SQLPARSE, "SQL statement", {}, {}});
  verifier.SetBinding([](TExpToken& column) { return Record().Bind(column); });
  try {
    verifier.CheckTree(tree, nullptr, condition);
  } catch (const ETESSILEngineError&) {
    return;
  }
  Evaluate(*tree, nullptr, &Record(), kByteLocale);
  auto prepared = PrepareTree(*tree, &Record(), true, false, kByteLocale);
  Evaluate(*prepared, nullptr, &Record(), kByteLocale);
  Check(ChangesByItself(tree.get()) || SameValue(*tree, *prepared));
  auto filter = PrepareTree(*tree, &Record(), false, true, kGerman);
  Evaluate(*filter, nullptr, &Record(), kGerman);
}

void FuzzText(std::string_view text, TParseOptions options, bool condition) {
  std::unique_ptr<TExpToken> tree;
  TExpressionParser parser;
  try {
    tree = parser.ParseText(text, options);
  } catch (const ETESSILEngineError&) {
    return;
  }
  const std::string printed = TreeText(tree.get());
  Check(SameTree(tree.get(), parser.ParseText(printed, options).get()));
  const std::vector<uint8_t> block = SerializeTree(*tree, kCurrentVersion);
  Check(SerializeTree(*DeserializeTree(block, kCurrentVersion), kCurrentVersion) == block);
  CheckAndEvaluate(std::move(tree), condition);
}

void FuzzTree(std::span<const uint8_t> block, int64_t version) {
  std::unique_ptr<TExpToken> tree;
  try {
    tree = DeserializeTree(block, version);
  } catch (const ETESSILEngineError&) {
    return;
  }
  TreeText(tree.get());
  const std::vector<uint8_t> again = SerializeTree(*tree, kCurrentVersion);
  Check(SameTree(tree.get(), DeserializeTree(again, kCurrentVersion).get()));
  CheckAndEvaluate(std::move(tree), true);
}

}  // namespace
}  // namespace tessil

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::span<const uint8_t> rest(data + 1, size - 1);
  if ((mode & tessil::kTreeBit) != 0) {
    const bool old_peer = (mode & tessil::kOldPeerBit) != 0;
    tessil::FuzzTree(rest, old_peer ? tessil::kLastOldKindVersion : tessil::kCurrentVersion);
  } else {
    tessil::FuzzText(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()),
                     tessil::OptionsOf(mode), (mode & tessil::kConditionBit) != 0);
  }
  return 0;
}
