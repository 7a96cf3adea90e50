/*
 * Reads the data file of an older-format table and converts it into current forms. The header
 * bytes handed in supply the version, the flags, the counters and the attributes. ReadFields must
 * run first: it decodes the field definitions in the 265-byte or current layout, records where
 * each value lay in an older record, checks those places against the record size and the file
 * size, and counts the record slots. ReadRecord then uses the parallel fields_ and slots_ lists to
 * convert one slot into a current record, and ConvertValue rewrites older BCD doubles.
 */
#include "engine/cursors/table_upgrade_reader.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/core/names.h"
#include "engine/core/utf8.h"
#include "engine/cursors/table_upgrade_layout.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/record_values.h"
#include "engine/storage/short_string_field.h"

namespace tessil {
namespace {

using namespace older_layout;

// BLOB fields keep only subtype 0, memo or graphic; any other subtype is reset to 0 by
// TakeCurrentForms.
bool KeptBlobSubType(uint8_t sub_type) {
  return sub_type == 0 || sub_type == kSubTypeMemo || sub_type == kSubTypeGraphic;
}

// mm/dd/yyyy as yyyy-mm-dd; any other text as it is.
std::string CurrentDateText(const std::string& text) {
  int month = 0;
  int day = 0;
  int year = 0;
  char end = 0;
  // The trailing %c makes sscanf return 4 when anything follows the year, so "12/31/1999" becomes
  // "1999-12-31" but "12/31/1999x" and "TODAY" stay as they are.
  if (std::sscanf(text.c_str(), "%d/%d/%d%c", &month, &day, &year, &end) != 3) return text;
  char converted[16];
  // The modulo operations bound each part's width, so the result fits the 16-byte buffer.
  std::snprintf(converted, sizeof(converted), "%04d-%02d-%02d", year % 10000, month % 100,
                day % 100);
  return converted;
}

}  // namespace

TOlderTableReader::TOlderTableReader(TRawTableFile& file, std::vector<uint8_t> header,
                                     std::string display_name)
    : file_(file), header_(std::move(header)), display_name_(std::move(display_name)) {}

void TOlderTableReader::RaiseCorrupt() const {
  TDataEngine::Instance().RaiseError(TESSIL_HEADERCORRUPT, {.table = display_name_});
}

uint8_t TOlderTableReader::Version() const {
  return header_[kFormatVersionAt];
}

bool TOlderTableReader::Encrypted() const {
  return header_[kEncryptedAt] != 0;
}

int32_t TOlderTableReader::LastRecordID() const {
  return LoadLE<int32_t>(header_.data() + kLastRecordIDAt);
}

// A negative stored value is read as 0.
int32_t TOlderTableReader::LastAutoIncValue() const {
  return std::max(LoadLE<int32_t>(header_.data() + kLastAutoIncValueAt), 0);
}

TTableAttributes TOlderTableReader::Attributes() const {
  TTableAttributes attributes;
  attributes.locale_id = LoadLE<uint32_t>(header_.data() + kLocaleIDAt);
  attributes.user_major_version = header_[kUserMajorVersionAt];
  attributes.user_minor_version = header_[kUserMinorVersionAt];
  attributes.description = LoadShortString(header_.data() + kDescriptionAt, kDescriptionWidth);
  attributes.blob_block_size = LoadLE<uint32_t>(header_.data() + kBlobBlockSizeAt);
  attributes.last_autoinc_value = LastAutoIncValue();
  return attributes;
}

void TOlderTableReader::ReadFields(
    const std::function<void(const std::string&, const std::string&)>& renamed) {
  const uint16_t count = LoadLE<uint16_t>(header_.data() + kFieldCountAt);
  const bool short_fields = Version() <= kLastShortFieldVersion;
  const uint32_t definition_size = short_fields ? kShortFieldSize : kFieldDefinitionSize;
  const auto size = uint64_t(std::max<int64_t>(file_.Size(), 0));
  // For example, three short definitions put the records at 512 + 3 × 265 = 1307. This must not
  // exceed the file size, which also keeps the slot count subtraction from wrapping.
  records_at_ = kFieldsAt + uint64_t(count) * definition_size;
  if (count == 0 || count > kMaxFieldCount || records_at_ > size) RaiseCorrupt();
  const std::vector<uint8_t> area = file_.Read(kFieldsAt, count * size_t(definition_size), nullptr);
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* bytes = area.data() + size_t(i) * definition_size;
    TOlderSlot slot;
    TFieldDefinition field;
    if (short_fields) {
      field = ReadShortField(bytes, slot);
    } else {
      field = TFieldDefinition::Decode(std::span(bytes, kFieldDefinitionSize));
      slot = {field.record_offset, field.stored_size};
    }
    TakeCurrentForms(field);
    // A field whose name matches RecordID or the record hash field by SameName is prefixed with
    // "_" and cut to kMaxNameLength on a UTF-8 boundary, and the caller hears of it.
    if (SameName(field.name, RecordIDField().name) ||
        SameName(field.name, RecordHashField().name)) {
      const std::string name(Utf8Prefix("_" + field.name, kMaxNameLength));
      renamed(field.name, name);
      field.name = name;
    }
    fields_.push_back(std::move(field));
    slots_.push_back(slot);
  }
  record_size_ = LoadLE<uint16_t>(header_.data() + kRecordSizeAt);
  for (const TOlderSlot& slot : slots_) {
    // Each value needs its null flag byte at offset plus its stored bytes after the 5-byte status
    // and RecordID prefix. With at least one field this check forces record_size_ to at least 6,
    // so the division below cannot be by zero.
    if (slot.offset < older_layout::kRecordPrefixSize ||
        slot.offset + 1u + slot.stored_size > record_size_)
      RaiseCorrupt();
  }
  // A partial record at the end of the file is dropped by the integer division.
  slot_count_ = uint32_t((size - records_at_) / record_size_);
  // Gives every field its current record offset and stored size, which ConvertValue writes at.
  RecordLayout(fields_);
}

TFieldDefinition TOlderTableReader::ReadShortField(const uint8_t* bytes, TOlderSlot& slot) const {
  TFieldDefinition field;
  field.field_number = LoadLE<uint16_t>(bytes + kShortNumberAt);
  field.name = LoadShortString(bytes + kShortNameAt, kShortTextWidth);
  field.data_type = bytes[kShortTypeAt];
  field.sub_type = bytes[kShortSubTypeAt];
  field.declared_size = LoadLE<uint16_t>(bytes + kShortDeclaredSizeAt);
  field.declared_scale = bytes[kShortDeclaredScaleAt];
  field.required = bytes[kShortRequiredAt] != 0;
  field.minimum_value = LoadShortString(bytes + kShortMinimumAt, kShortTextWidth);
  field.maximum_value = LoadShortString(bytes + kShortMaximumAt, kShortTextWidth);
  field.default_value = LoadShortString(bytes + kShortDefaultAt, kShortTextWidth);
  slot = {LoadLE<uint16_t>(bytes + kShortRecordOffsetAt),
          LoadLE<uint16_t>(bytes + kShortStoredSizeAt)};
  return field;
}

void TOlderTableReader::TakeCurrentForms(TFieldDefinition& field) const {
  if (field.IsBlob() && !KeptBlobSubType(field.sub_type)) field.sub_type = 0;
  field.compression_level = 0;
  field.not_stored = false;
  // Only versions below 5 hold the older minimum, maximum and default texts; the BLOB subtype,
  // compression and not-stored settings are reset for every version.
  if (Version() >= kFirstCurrentValueVersion) return;
  field.minimum_value = CurrentText(field.minimum_value);
  field.maximum_value = CurrentText(field.maximum_value);
  field.default_value = CurrentText(field.default_value);
}

std::string TOlderTableReader::CurrentText(const std::string& text) const {
  if (SameName(text, "DATE")) return "CURRENT_DATE";
  if (SameName(text, "TIME")) return "CURRENT_TIME";
  if (SameName(text, "NOW")) return "CURRENT_TIMESTAMP";
  return CurrentDateText(text);
}

bool TOlderTableReader::ReadRecord(uint32_t slot, std::vector<uint8_t>& record) {
  // Slots are 1-based, so slot 1 is at records_at_ itself.
  const std::vector<uint8_t> older =
      file_.Read(records_at_ + uint64_t(slot - 1) * record_size_, record_size_, nullptr);
  if (older[kRecordStatusOffset] == kRecordDeleted) return false;
  // Zero-filling first leaves every field that ConvertValue skips null, and leaves the hash empty.
  std::fill(record.begin(), record.end(), 0);
  std::copy_n(older.begin() + kRecordIDAt, sizeof(int32_t), record.begin() + kRecordIDOffset);
  for (size_t i = 0; i < fields_.size(); ++i)
    ConvertValue(fields_[i], slots_[i], older.data(), record.data());
  return true;
}

void TOlderTableReader::ConvertValue(const TFieldDefinition& field, const TOlderSlot& slot,
                                     const uint8_t* older, uint8_t* record) const {
  const uint8_t* value = older + slot.offset + 1;
  const bool auto_increment = field.data_type == kTypeInteger && field.sub_type == kSubTypeAutoInc;
  // Older tables left an auto-increment value's flag clear.
  const bool present = older[slot.offset] != 0 || (auto_increment && LoadLE<int32_t>(value) != 0);
  if (!present) return;
  if (field.data_type == kTypeBcd && Version() < kFirstCurrentValueVersion) {
    if (slot.stored_size < kOlderBcdSize) return;
    char digits[64];
    // For example, a stored_scale of 2 and 12.5 format as "12.50", which is trimmed to "12.5". A
    // value of 3.0 becomes "3.00", then "3.", then "3". Text without a point, such as "100" at
    // scale 0, keeps its zeros.
    std::snprintf(digits, sizeof(digits), "%.*f", int(field.stored_scale), LoadLE<double>(value));
    // The digits the double holds, no trailing zeros made up by the format.
    std::string text = digits;
    if (text.find('.') != std::string::npos) {
      text.erase(text.find_last_not_of('0') + 1);
      if (text.back() == '.') text.pop_back();
    }
    SetBcdField(field, record, text);
    return;
  }
  record[field.record_offset] = 1;
  // Copies at most the smaller of the older and current stored sizes, so a value never overruns
  // the current field.
  std::copy_n(value, std::min(slot.stored_size, field.stored_size),
              record + field.record_offset + 1);
}

}  // namespace tessil
