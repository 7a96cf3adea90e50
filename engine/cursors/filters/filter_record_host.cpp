#include "engine/cursors/filters/filter_record_host.h"

#include <cstring>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/storage/record_values.h"

namespace tessil {

TFilterRecordHost::TFilterRecordHost(const std::vector<TFieldDefinition>& fields,
                                     TConditionIndexes& indexes, TBlobReader blob_reader)
    : fields_(fields), indexes_(indexes), blob_reader_(std::move(blob_reader)) {}

const TFieldDefinition& TFilterRecordHost::FieldOf(const TExpToken& column) const {
  // The checker bound every column to a field of the cursor.
  if (column.field_no == 0 || column.field_no > fields_.size()) {
    TDataEngine::Instance().RaiseError(TESSIL_INVALIDFILTER, {.field = column.column_name});
  }
  return fields_[column.field_no - 1u];
}

std::string TFilterRecordHost::TextOf(const TFieldDefinition& field, const uint8_t* record) const {
  if (IsFieldNull(field, record)) return {};
  if (field.IsBlob()) return blob_reader_(field, record);
  const std::span<const uint8_t> value = FieldBytes(field, record);
  const auto* text = reinterpret_cast<const char*>(value.data());
  return std::string(text, strnlen(text, value.size()));
}

void TFilterRecordHost::LoadColumn(const void* record_bytes, TExpToken& column) {
  const TFieldDefinition& field = FieldOf(column);
  const auto* record = static_cast<const uint8_t*>(record_bytes);
  column.is_null = IsFieldNull(field, record);
  if (field.data_type == kTypeString || field.IsBlob()) {
    const std::string text = TextOf(field, record);
    const bool terminated = field.data_type == kTypeString || field.sub_type == kSubTypeMemo;
    const uint32_t size = uint32_t(text.size()) + (terminated ? 1 : 0);
    column.Reserve(size + 1);
    std::memcpy(column.Data(), text.data(), text.size());
    column.Data()[text.size()] = 0;
    column.size = size;
    return;
  }
  const std::span<const uint8_t> value = FieldBytes(field, record);
  column.Reserve(uint32_t(value.size()));
  std::memcpy(column.Data(), value.data(), value.size());
  column.size = uint32_t(value.size());
}

bool TFilterRecordHost::TextSearch(const void* record, const TExpToken& column,
                                   std::string_view words) {
  const TFieldDefinition& field = FieldOf(column);
  return indexes_.TextMatches(field, TextOf(field, static_cast<const uint8_t*>(record)), words);
}

}  // namespace tessil
