/*
 * Turns a table's field definitions into work on record buffers: StoreFieldText reads a default or
 * limit text into one field, turning the clock words into the present moment and CURRENT_GUID into
 * a new GUID for a String field. TRecordRules builds on it: FillDefaults stores each default text,
 * and CompareWithLimit stores a limit text in a scratch record and compares the two values by the
 * field's type. Check runs the required, minimum and maximum tests field by field, while
 * GiveAutoIncrement and RaiseLastAutoIncrement give out and track the auto-increment value against
 * the count the data file keeps.
 */
#include "engine/cursors/record_rules.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/local_clock.h"
#include "engine/core/names.h"
#include "engine/locale/collation.h"
#include "engine/storage/record_values.h"
#include "expr/text_forms.h"

namespace tessil {
namespace {

bool Is(std::string_view text, std::string_view word) {
  return SameName(text, word);
}

// A clock word's value for a field of `data_type`; none for other texts.
std::optional<double> ClockValue(uint8_t data_type, std::string_view text) {
  const bool date = Is(text, "CURRENT_DATE");
  const bool time = Is(text, "CURRENT_TIME");
  const bool stamp = Is(text, "CURRENT_TIMESTAMP");
  if (!date && !time && !stamp) return std::nullopt;
  const TLocalMoment now = LocalNow();
  const double day = double(now.day) * kMillisecondsPerDay;
  switch (data_type) {
    case kTypeDate:
      return date ? std::optional<double>(now.day) : std::nullopt;
    case kTypeTime:
      return time ? std::optional<double>(double(now.time)) : std::nullopt;
    case kTypeTimestamp:
      // For a Timestamp field every clock word gives a value: CURRENT_DATE is the day at midnight
      // and CURRENT_TIME the time of day on day zero; with day 3 and time 1000, CURRENT_TIMESTAMP
      // is 3 * kMillisecondsPerDay + 1000.
      return stamp ? day + double(now.time) : date ? day : double(now.time);
    default:
      return std::nullopt;
  }
}

// The bounds of an integer field's stored width.
std::pair<int64_t, int64_t> IntegerBounds(uint8_t data_type) {
  // Word is unsigned, 0 to 65535; LargeInt and any other type fall to the full int64 range.
  switch (data_type) {
    case kTypeSmallInt:
      return {std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
    case kTypeWord:
      return {0, std::numeric_limits<uint16_t>::max()};
    case kTypeInteger:
      return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    default:
      return {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  }
}

template <typename T>
int Order(const T& a, const T& b) {
  // Needs only operator<, so doubles and int64 values share it; equal values give 0.
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

TRecordRules::TRecordRules(const TDataFile& data, std::string display_name)
    : data_(data), display_name_(std::move(display_name)) {}

void StoreFieldText(const TFieldDefinition& field, uint8_t* record, std::string_view text,
                    uint32_t locale) {
  const uint8_t type = field.data_type;
  // Clock words come before the type switch; a word the type does not take (CURRENT_TIME for a
  // Date) gives no value and goes on to be parsed as ordinary text.
  if (const std::optional<double> clock = ClockValue(type, text)) {
    if (type == kTypeTimestamp) return SetFloatField(field, record, *clock);
    return SetIntegerField(field, record, int64_t(*clock));
  }
  switch (type) {
    case kTypeString:
      // CURRENT_GUID is a word only for String fields; in any other type it is parsed as plain
      // text.
      return SetStringField(field, record,
                            Is(text, "CURRENT_GUID") ? NewGuidText() : std::string(text), locale);
    case kTypeDate:
      return SetIntegerField(field, record, TextToDate(text));
    case kTypeTime:
      return SetIntegerField(field, record, TextToTime(text));
    case kTypeTimestamp:
      return SetFloatField(field, record, TextToTimestamp(text));
    case kTypeBoolean:
      return SetIntegerField(field, record, TextToBoolean(text) ? 1 : 0);
    case kTypeSmallInt:
    case kTypeWord:
    case kTypeInteger:
    case kTypeLargeInt: {
      // The stored width's bounds go to TextToInteger with the text, so a SmallInt default is read
      // against -32768 to 32767.
      const auto [low, high] = IntegerBounds(type);
      return SetIntegerField(field, record, TextToInteger(text, low, high));
    }
    case kTypeFloat:
      return SetFloatField(field, record, TextToFloat(text));
    case kTypeBcd:
      if (!SetBcdField(field, record, text)) {
        throw EConvertError("'" + std::string(text) + "' is not a valid BCD value");
      }
      return;
    default:
      return;  // bytes and BLOBs have no text form
  }
}

void TRecordRules::FillDefaults(uint8_t* record) const {
  for (const TFieldDefinition& field : data_.Fields()) {
    // Empty default texts mean no default; BLOB and pseudo fields never receive one.
    if (field.default_value.empty() || field.IsBlob() || field.IsPseudoField()) continue;
    StoreText(field, record, field.default_value);
  }
}

bool IsAutoIncrement(const TFieldDefinition& field) {
  return field.data_type == kTypeInteger && field.sub_type == kSubTypeAutoInc;
}

// The first auto-increment field in field order; any later one is never given a value.
const TFieldDefinition* TRecordRules::AutoIncrementField() const {
  for (const TFieldDefinition& field : data_.Fields()) {
    if (IsAutoIncrement(field)) return &field;
  }
  return nullptr;
}

void TRecordRules::GiveAutoIncrement(uint8_t* record, int32_t last, bool keep_given) const {
  const TFieldDefinition* field = AutoIncrementField();
  // Only a NULL field is filled: a value the record carries stays, and keep_given leaves even a
  // NULL field NULL.
  if (field == nullptr || keep_given || !IsFieldNull(*field, record)) return;
  // Past the field's range the value would wrap and repeat at every insert.
  if (last >= std::numeric_limits<int32_t>::max()) {
    TDataEngine::Instance().RaiseError(TESSIL_MAXVALERR,
                                       {.table = display_name_, .field = field->name});
  }
  // Since last is below the int32 maximum here, last + 1 still fits an Integer field.
  SetIntegerField(*field, record, int64_t(last) + 1);
}

std::optional<int64_t> TRecordRules::AutoIncrementValue(const uint8_t* record) const {
  const TFieldDefinition* field = AutoIncrementField();
  if (field == nullptr) return std::nullopt;
  return GetIntegerField(*field, record);
}

void TRecordRules::RaiseLastAutoIncrement(const uint8_t* record, TDataFile& data) const {
  const std::optional<int64_t> value = AutoIncrementValue(record);
  // Only ever raises the count, so inserting a record with a low given value does not pull it
  // back.
  if (value && *value > data.LastAutoIncValue()) data.SetLastAutoIncValue(int32_t(*value));
}

int TRecordRules::CompareWithLimit(const TFieldDefinition& field, const uint8_t* record,
                                   std::string_view limit) const {
  // A scratch record the size of a stored one, so the field's offset is valid; the limit goes
  // through the same conversion as a default, so a limit of CURRENT_DATE is compared with today.
  std::vector<uint8_t> bound(data_.RecordSize());
  StoreText(field, bound.data(), limit);
  switch (field.data_type) {
    case kTypeString:
      // A NULL string reads as "", compared under the table's locale, so it sorts below a
      // non-empty limit.
      return CompareStrings(data_.LocaleID(), GetStringField(field, record).value_or(""),
                            GetStringField(field, bound.data()).value_or(""));
    case kTypeFloat:
    case kTypeTimestamp:
      return Order(GetFloatField(field, record).value_or(0),
                   GetFloatField(field, bound.data()).value_or(0));
    case kTypeBcd:
      // Digit by digit: a double would take 2.50000000000000001 for 2.5.
      return CompareBcd(FieldBytes(field, record).data(), FieldBytes(field, bound.data()).data());
    default:
      // Integer, Date, Time and Boolean fields land here; NULL reads as 0, which only a String
      // field can reach from Check.
      return Order(GetIntegerField(field, record).value_or(0),
                   GetIntegerField(field, bound.data()).value_or(0));
  }
}

void TRecordRules::Check(const uint8_t* record) const {
  for (const TFieldDefinition& field : data_.Fields()) {
    if (field.IsPseudoField()) continue;
    const bool null = IsFieldNull(field, record);
    // An empty string is NULL, and sorts before every limit.
    const bool compared = (!null || field.data_type == kTypeString) && !field.IsBlob();
    uint16_t failure = 0;
    // The required test comes first, and a field raises at most one failure: a NULL required field
    // is not also checked against its limits.
    if (field.required && null) {
      failure = TESSIL_REQDERR;
    } else if (compared && !field.minimum_value.empty() &&
               CompareWithLimit(field, record, field.minimum_value) < 0) {
      failure = TESSIL_MINVALERR;
    } else if (compared && !field.maximum_value.empty() &&
               CompareWithLimit(field, record, field.maximum_value) > 0) {
      failure = TESSIL_MAXVALERR;
    }
    if (failure != 0) {
      TDataEngine::Instance().RaiseError(failure, {.table = display_name_, .field = field.name});
    }
  }
}

}  // namespace tessil
