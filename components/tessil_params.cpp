/*
 * Binds a query's parameters into a prepared statement. BindTo walks the markers in order;
 * BindParam gives each marker the engine type from EngineType, then stores NULL or passes to
 * StoreValue. StoreValue dispatches on the marker type to a helper that converts and range-checks.
 * A value that does not convert raises the invalid-parameter-value error naming the parameter.
 */
#include "components/tessil_params.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "consts/component_messages.h"
#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/date_time.h"
#include "engine/core/engine_error.h"
#include "expr/exp_token.h"
#include "expr/fixed_point.h"
#include "expr/node_values.h"
#include "expr/text_forms.h"
#include "sql/query_statement.h"

namespace tessil {
namespace {

constexpr uint8_t kBcdParamScale = 4;

// ftFixedChar and ftGuid also map to kTypeString but keep their trailing blanks.
bool IsTrimmedString(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftWideString;
}

[[noreturn]] void RaiseInvalidValue(const TParam& param) {
  throw DatabaseError(kInvalidParameterValue, param.Name());
}

// A string parameter: trimmed (unless fixed), null when nothing is left, a
// memo when longer than a string parameter may be.
void StoreStringParam(const TParam& param, TExpToken& marker) {
  std::string text = param.AsString();
  // For an all-blank string find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is
  // erased; "ab  " becomes "ab".
  if (IsTrimmedString(param.DataType())) text.erase(text.find_last_not_of(' ') + 1);
  if (text.empty()) {
    StoreNull(marker);
    return;
  }
  // The length is counted in bytes; a GUID stays a string at any length, other text over 512 bytes
  // is retyped here as a memo blob.
  if (text.size() > TTESSILParams::kMaxStringParamLength &&
      param.DataType() != TFieldType::ftGuid) {
    marker.data_type = kTypeBlob;
    marker.sub_type = kSubTypeMemo;
    StoreBlob(marker, text);
    return;
  }
  StoreText(marker, text);
}

void StoreIntegerParam(const TParam& param, TExpToken& marker) {
  // A boolean marker takes 0 or 1; FitsInteger then judges the value against the marker's integer
  // type and raises instead of truncating.
  const int64_t value =
      marker.data_type == kTypeBoolean ? int64_t{param.AsBoolean()} : param.AsInteger();
  if (!FitsInteger(marker.data_type, value)) RaiseInvalidValue(param);
  StoreInteger(marker, value);
}

void StoreBcdParam(const TParam& param, TExpToken& marker) {
  // The value goes through its text form; text FixedFromText cannot read raises.
  const std::optional<int64_t> fixed = FixedFromText(param.AsString());
  if (!fixed) RaiseInvalidValue(param);
  StoreFixed(marker, *fixed);
}

// Dates and times as the framework's fields give them: milliseconds (a
// Date at midnight of its day), or their canonical text.
void StoreDateTimeParam(const TParam& param, TExpToken& marker) {
  const TVariant& value = param.Value();
  double native = 0;
  // Text is parsed by DateTimeValueOf for the marker's type; any other value is read as
  // milliseconds.
  if (value.Kind() == TVariant::TKind::kString) {
    const std::optional<double> parsed = DateTimeValueOf(marker.data_type, value.AsString());
    if (!parsed) RaiseInvalidValue(param);
    native = *parsed;
  } else {
    const double milliseconds = value.AsFloat();
    if (!std::isfinite(milliseconds)) RaiseInvalidValue(param);
    // A Date keeps floored whole days and a Time the remainder within the day: with a day of
    // 86400000 ms, 90000000 gives day 1 or time 3600000.
    native = marker.data_type == kTypeDate   ? std::floor(milliseconds / kMillisecondsPerDay)
             : marker.data_type == kTypeTime ? std::fmod(milliseconds, double(kMillisecondsPerDay))
                                             : milliseconds;
  }
  if (marker.data_type == kTypeTimestamp) {
    StoreReal(marker, native);
    return;
  }
  // Dates and times are stored as integers and must fit 32 bits; only a timestamp keeps the real.
  if (native < double(INT32_MIN) || native > double(INT32_MAX)) RaiseInvalidValue(param);
  StoreInteger(marker, static_cast<int64_t>(native));
}

void StoreBinaryParam(const TParam& param, TExpToken& marker) {
  // A memo marker takes the parameter's text; ftBlob, ftBytes and ftVarBytes take the value's raw
  // bytes.
  if (marker.sub_type == kSubTypeMemo) {
    StoreBlob(marker, param.AsString());
    return;
  }
  const std::vector<uint8_t> bytes = param.Value().AsBytes();
  StoreBlob(marker, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

void StoreValue(const TParam& param, TExpToken& marker) {
  switch (marker.data_type) {
    case kTypeString:
      StoreStringParam(param, marker);
      return;
    case kTypeFloat:
      StoreReal(marker, param.AsFloat());
      return;
    case kTypeDate:
    case kTypeTime:
    case kTypeTimestamp:
      StoreDateTimeParam(param, marker);
      return;
    case kTypeBcd:
      StoreBcdParam(param, marker);
      return;
    case kTypeBlob:
    case kTypeBytes:
    case kTypeVarBytes:
      StoreBinaryParam(param, marker);
      return;
    default:
      StoreIntegerParam(param, marker);
      return;
  }
}

void BindParam(const TParam& param, TExpToken& marker) {
  // An unmapped field type raises before any marker field is written.
  const std::optional<TEngineParamType> type = TTESSILParams::EngineType(param.DataType());
  if (!type) throw DatabaseError(kNoParameterType, param.Name());
  marker.data_type = type->type;
  marker.sub_type = type->sub_type;
  marker.scale = type->scale;
  marker.folded = false;
  if (param.IsNull()) {
    // Subtype and scale are set again after SetNull, so a null BCD marker keeps scale 4 and a null
    // memo its subtype.
    marker.SetNull(type->type, 0);
    marker.sub_type = type->sub_type;
    marker.scale = type->scale;
    return;
  }
  StoreValue(param, marker);
}

}  // namespace

// Several field types share one engine type and differ only by subtype, such as ftMemo and
// ftGraphic as kTypeBlob; only ftBCD gets a scale.
std::optional<TEngineParamType> TTESSILParams::EngineType(TFieldType type) {
  switch (type) {
    case TFieldType::ftString:
      return TEngineParamType{kTypeString};
    case TFieldType::ftFixedChar:
      return TEngineParamType{kTypeString, kSubTypeFixedChar};
    case TFieldType::ftWideString:
      // Text is UTF-8 throughout; expressions know no wide strings.
      return TEngineParamType{kTypeString};
    case TFieldType::ftGuid:
      return TEngineParamType{kTypeString, kSubTypeGuid};
    case TFieldType::ftSmallint:
      return TEngineParamType{kTypeSmallInt};
    case TFieldType::ftInteger:
      return TEngineParamType{kTypeInteger};
    case TFieldType::ftAutoInc:
      return TEngineParamType{kTypeInteger, kSubTypeAutoInc};
    case TFieldType::ftWord:
      return TEngineParamType{kTypeWord};
    case TFieldType::ftBoolean:
      return TEngineParamType{kTypeBoolean};
    case TFieldType::ftFloat:
      return TEngineParamType{kTypeFloat};
    case TFieldType::ftCurrency:
      return TEngineParamType{kTypeFloat, kSubTypeCurrency};
    case TFieldType::ftBCD:
      return TEngineParamType{kTypeBcd, kSubTypeNone, kBcdParamScale};
    case TFieldType::ftDate:
      return TEngineParamType{kTypeDate};
    case TFieldType::ftTime:
      return TEngineParamType{kTypeTime};
    case TFieldType::ftDateTime:
      return TEngineParamType{kTypeTimestamp};
    case TFieldType::ftBytes:
      return TEngineParamType{kTypeBytes};
    case TFieldType::ftVarBytes:
      return TEngineParamType{kTypeVarBytes};
    case TFieldType::ftLargeint:
      return TEngineParamType{kTypeLargeInt};
    case TFieldType::ftBlob:
      return TEngineParamType{kTypeBlob};
    case TFieldType::ftMemo:
      return TEngineParamType{kTypeBlob, kSubTypeMemo};
    case TFieldType::ftGraphic:
      return TEngineParamType{kTypeBlob, kSubTypeGraphic};
    case TFieldType::ftUnknown:
      return std::nullopt;
  }
  return std::nullopt;
}

void TTESSILParams::Assign(const TParams& other) {
  if (&other == this) return;
  Clear();
  for (size_t i = 0; i < other.Count(); ++i) {
    TParam& param = Add(other[i].Name(), other[i].DataType());
    param.SetValue(other[i].Value());
    param.SetBound(other[i].Bound());
  }
}

void TTESSILParams::BindTo(TQueryStatement& statement) const {
  const std::vector<TExpToken*>& markers = statement.Params();
  // The smaller count is checked, so this raises only when both parameters and markers exceed
  // 1023; 1500 parameters for 10 markers passes.
  if (std::min(Count(), markers.size()) > kMaxStatementParams) {
    TDataEngine::Instance().RaiseError(TESSIL_SQLEXEC,
                                       {.detail = "a statement takes at most 1023 parameters"});
  }
  for (size_t i = 0; i < markers.size(); ++i) {
    // Markers past the last parameter get an untyped NULL; parameters past the last marker are
    // ignored.
    if (i < Count()) {
      BindParam((*this)[i], *markers[i]);
    } else {
      markers[i]->SetNull(kTypeUntyped, 0);
    }
  }
}

}  // namespace tessil
