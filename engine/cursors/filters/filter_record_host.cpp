/*
 * Supplies column values and TEXTSEARCH answers to the expression evaluator, one record at a time.
 * LoadColumn copies a field's value from the raw record into the column node: Strings straight
 * from the record, BLOBs whole through the blob reader, other types byte for byte. TextSearch
 * passes the field's whole text to TConditionIndexes::TextMatches. Fields are found by the
 * column's 1-based field_no.
 */
#include "engine/cursors/filters/filter_record_host.h"

#include <cstring>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/storage/record_values.h"

namespace tessil {

TFilterRecordHost::TFilterRecordHost(const std::vector<TFieldDefinition>& fields,
                                     TConditionIndexes& indexes, TBlobReader blob_reader,
                                     std::string table_name)
    : fields_(fields),
      indexes_(indexes),
      blob_reader_(std::move(blob_reader)),
      table_name_(std::move(table_name)) {}

const TFieldDefinition& TFilterRecordHost::FieldOf(const TExpToken& column) const {
  // The checker bound every column to a field of the cursor.
  if (column.field_no == 0 || column.field_no > fields_.size()) {
    TDataEngine::Instance().RaiseError(TESSIL_INVALIDFILTER, {.field = column.column_name});
  }
  return fields_[column.field_no - 1u];
}

std::string_view TFilterRecordHost::StoredText(const TFieldDefinition& field, const uint8_t* record,
                                               bool is_null) {
  if (is_null) return {};
  const std::span<const uint8_t> value = FieldBytes(field, record);
  const auto* text = reinterpret_cast<const char*>(value.data());
  // The stored text ends at the first zero byte or, for a full field, at the field's stored size.
  return {text, strnlen(text, value.size())};
}

std::string TFilterRecordHost::TextOf(const TFieldDefinition& field, const uint8_t* record) const {
  if (IsFieldNull(field, record)) return {};
  // A NULL returns empty text before this point, so the blob reader is never asked for one.
  if (field.IsBlob()) return blob_reader_(field, record);
  return std::string(StoredText(field, record, false));
}

void TFilterRecordHost::LoadColumn(const void* record_bytes, TExpToken& column) {
  const TFieldDefinition& field = FieldOf(column);
  const auto* record = static_cast<const uint8_t*>(record_bytes);
  column.is_null = IsFieldNull(field, record);
  // A String is copied straight from the record: every record of a scan
  // passes here.
  if (field.data_type == kTypeString)
    return StoreText(StoredText(field, record, column.is_null), true, column);
  if (field.IsBlob())
    return StoreText(TextOf(field, record), field.sub_type == kSubTypeMemo, column);
  const std::span<const uint8_t> value = FieldBytes(field, record);
  column.Reserve(uint32_t(value.size()));
  std::memcpy(column.Data(), value.data(), value.size());
  column.size = uint32_t(value.size());
}

void TFilterRecordHost::StoreText(std::string_view text, bool terminated, TExpToken& column) {
  const uint32_t size = uint32_t(text.size()) + (terminated ? 1 : 0);
  // One byte more than the size leaves room for the zero always written after the text: "abc"
  // unterminated has size 3 but 4 bytes reserved.
  column.Reserve(size + 1);
  // A NULL's text has no bytes at all.
  if (!text.empty()) std::memcpy(column.Data(), text.data(), text.size());
  column.Data()[text.size()] = 0;
  column.size = size;
}

bool TFilterRecordHost::TextSearch(const void* record, const TExpToken& column,
                                   std::string_view words) {
  const TFieldDefinition& field = FieldOf(column);
  // The text is read whole for each record tested, BLOBs included.
  return indexes_.TextMatches(field, TextOf(field, static_cast<const uint8_t*>(record)), words);
}

}  // namespace tessil
