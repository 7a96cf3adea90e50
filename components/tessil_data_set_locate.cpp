// Locate and Lookup through the cursor's search: the values go into a
// record buffer through the fields, and the cursor finds the first record
// whose fields equal them (with an index when one fits).
#include <cstring>

#include "components/tessil_data_set.h"
#include "consts/component_messages.h"
#include "engine/core/engine_error.h"
#include "framework/field.h"
#include "framework/framework_messages.h"

namespace tessil {
namespace {

constexpr size_t kMaxLocateFields = 128;

bool IsStringType(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
         type == TFieldType::ftWideString || type == TFieldType::ftGuid;
}

}  // namespace

void TTESSILDataSet::FillLocateBuffer(const std::vector<TField*>& fields,
                                      const std::vector<TVariant>& values) {
  uint8_t* buffer = TempBuffer();
  std::memset(buffer, 0, buffer_size_);
  cursor_->InitRecord(buffer);
  const TDataSetState saved = SetTempState(TDataSetState::dsFilter);
  uint8_t* const saved_buffer = std::exchange(filter_buffer_, buffer);
  try {
    for (size_t i = 0; i < fields.size(); ++i) {
      TField& field = *fields[i];
      if (field.IsBlob()) throw DatabaseError(kBlobFieldInLocate, field.FieldName());
      const TVariant value = i < values.size() ? values[i] : TVariant::Null();
      field.SetValue(value);
    }
  } catch (...) {
    filter_buffer_ = saved_buffer;
    RestoreState(saved);
    throw;
  }
  filter_buffer_ = saved_buffer;
  RestoreState(saved);
}

bool TTESSILDataSet::LocateRecord(std::string_view key_fields, const TVariant& values,
                                  const TLocateOptions& options) {
  CheckBrowseMode();
  CursorPosChanged();
  const std::vector<TField*> fields = GetFieldList(key_fields);
  if (fields.empty()) throw EDatabaseError(kNoFieldsForLocate);
  if (fields.size() > kMaxLocateFields) throw EDatabaseError(kTooManyLocateFields);
  const std::vector<TVariant> wanted =
      fields.size() == 1 && !values.IsArray() ? std::vector<TVariant>{values} : values.Elements();
  FillLocateBuffer(fields, wanted);
  TLocateRequest request;
  for (const TField* field : fields) {
    if (field->FieldNo() <= 0) throw DatabaseError(kFieldNotFound, field->FieldName());
    request.fields.push_back(static_cast<uint16_t>(field->FieldNo()));
  }
  if (options.partial_key && IsStringType(fields.back()->DataType()) &&
      wanted.size() >= fields.size()) {
    request.partial_length = static_cast<uint32_t>(wanted[fields.size() - 1].AsString().size());
  }
  // The found record replaces the values in the temporary buffer.
  const std::vector<uint8_t> search(TempBuffer(), TempBuffer() + record_size_);
  request.values = search.data();
  request.case_insensitive = options.case_insensitive;
  return cursor_->Locate(request, TempBuffer());
}

bool TTESSILDataSet::Locate(std::string_view key_fields, const TVariant& values,
                            const TLocateOptions& options) {
  const bool found = LocateRecord(key_fields, values, options);
  DoBeforeScroll();
  if (found) Resync();
  DoAfterScroll();
  return found;
}

TVariant TTESSILDataSet::Lookup(std::string_view key_fields, const TVariant& values,
                                std::string_view result_fields) {
  if (!LocateRecord(key_fields, values, {})) return {};
  // The found record stands in the calculation buffer for the result
  // fields; the ring and the active record stay as they were.
  CalculateFields(TempBuffer());
  const TDataSetState saved = SetTempState(TDataSetState::dsCalcFields);
  TVariant result;
  try {
    result = FieldValues(result_fields);
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  return result;
}

}  // namespace tessil
