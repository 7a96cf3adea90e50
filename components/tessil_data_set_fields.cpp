// Field values in the record buffers: data fields through the cursor's
// stored layout, calculated fields in the calculated-field area, BLOB values
// through the cursor's BLOB access.
#include <algorithm>
#include <cstring>

#include "components/native_values.h"
#include "components/tessil_data_set.h"
#include "consts/component_messages.h"
#include "engine/core/engine_error.h"
#include "framework/field.h"
#include "framework/framework_messages.h"

namespace tessil {
namespace {

bool Among(TDataSetState state, std::initializer_list<TDataSetState> states) {
  return std::find(states.begin(), states.end(), state) != states.end();
}

using enum TDataSetState;

}  // namespace

uint8_t* TTESSILDataSet::GetActiveBuffer() const {
  switch (State()) {
    case dsSetKey:
      return const_cast<uint8_t*>(key_buffers_[key_buffer_].data());
    case dsCalcFields:
      return CalcBuffer();
    case dsFilter:
      return filter_buffer_;
    case dsOldValue:
      return const_cast<uint8_t*>(old_record_.data());
    case dsCurValue:
    case dsInactive:
    case dsOpening:
      return nullptr;
    default:
      return ActiveBuffer();
  }
}

const TFieldDefinition& TTESSILDataSet::EngineField(const TField& field) const {
  return cursor_->Field(static_cast<uint32_t>(field.FieldNo()));
}

bool TTESSILDataSet::GetFieldData(const TField& field, void* buffer) {
  uint8_t* record = GetActiveBuffer();
  if (record == nullptr || cursor_ == nullptr) return false;
  if (field.FieldNo() > 0) {
    const TFieldDefinition& engine_field = EngineField(field);
    std::vector<uint8_t> stored(engine_field.stored_size);
    if (cursor_->GetFieldValue(static_cast<uint32_t>(field.FieldNo()), record, stored.data())) {
      return false;
    }
    if (buffer != nullptr) {
      StoredToNative(engine_field, field.DataType(), stored.data(), static_cast<uint8_t*>(buffer));
    }
    return true;
  }
  if (!Among(State(), {dsBrowse, dsEdit, dsInsert, dsCalcFields, dsBlockRead})) return false;
  const uint8_t* slot = record + record_size_ + field.Offset();
  if (slot[0] == 0) return false;
  if (buffer != nullptr) std::memcpy(buffer, slot + 1, static_cast<size_t>(field.DataSize()));
  return true;
}

void TTESSILDataSet::CheckSetFieldState(TField& field) const {
  if (!Among(State(),
             {dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsInternalCalc})) {
    throw EDatabaseError(kNotEditing);
  }
  if (State() == dsSetKey &&
      (field.Calculated() || (!index_fields_.empty() && !GetIsIndexField(field)))) {
    throw DatabaseError(kFieldNotInCurrentIndex, field.FieldName());
  }
}

void TTESSILDataSet::SetCalcFieldData(TField& field, const void* buffer) {
  uint8_t* slot = GetActiveBuffer() + record_size_ + field.Offset();
  slot[0] = buffer != nullptr ? 1 : 0;
  std::memset(slot + 1, 0, static_cast<size_t>(field.DataSize()));
  if (buffer != nullptr) std::memcpy(slot + 1, buffer, static_cast<size_t>(field.DataSize()));
}

void TTESSILDataSet::SetFieldData(TField& field, const void* buffer) {
  CheckSetFieldState(field);
  if (field.Calculated()) {
    SetCalcFieldData(field, buffer);
  } else {
    if (State() == dsCalcFields) throw EDatabaseError(kNotEditing);
    if (field.ReadOnly() && State() != dsSetKey && State() != dsFilter) {
      throw DatabaseError(kFieldCannotBeModified, field.FieldName());
    }
    field.Validate();
    const TFieldDefinition& engine_field = EngineField(field);
    std::vector<uint8_t> stored(engine_field.stored_size);
    if (buffer != nullptr) {
      NativeToStored(engine_field, field.DataType(), static_cast<const uint8_t*>(buffer),
                     stored.data());
    }
    cursor_->SetFieldValue(static_cast<uint32_t>(field.FieldNo()), GetActiveBuffer(),
                           buffer != nullptr ? stored.data() : nullptr);
  }
  if (!Among(State(), {dsCalcFields, dsFilter, dsNewValue})) NotifyFieldChange(field);
}

bool TTESSILDataSet::GetIsIndexField(const TField& field) const {
  return field.FieldNo() > 0 && std::find(index_fields_.begin(), index_fields_.end(),
                                          field.FieldNo()) != index_fields_.end();
}

uint32_t TTESSILDataSet::BlobFieldNumber(const TField& field) const {
  if (field.FieldNo() <= 0) throw DatabaseError(kFieldNotFound, field.FieldName());
  return static_cast<uint32_t>(field.FieldNo());
}

std::vector<uint8_t> TTESSILDataSet::GetBlobFieldData(const TField& field) {
  uint8_t* record = GetActiveBuffer();
  if (record == nullptr || cursor_ == nullptr) return {};
  const uint32_t number = BlobFieldNumber(field);
  const int32_t size = cursor_->OpenBlob(number, record, false, TBlobOpenMode::kRead, false);
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max(size, 0)));
  try {
    const uint32_t read = cursor_->ReadBlob(number, record, false,
                                            static_cast<uint32_t>(bytes.size()), bytes.data(), 0);
    bytes.resize(read);
  } catch (...) {
    cursor_->CloseBlob(number, record, false);
    throw;
  }
  cursor_->CloseBlob(number, record, false);
  return bytes;
}

void TTESSILDataSet::SetBlobFieldData(TField& field, std::span<const uint8_t> value) {
  if (!Among(State(), {dsEdit, dsInsert})) throw EDatabaseError(kNotEditing);
  uint8_t* record = GetActiveBuffer();
  const uint32_t number = BlobFieldNumber(field);
  cursor_->OpenBlob(number, record, false, TBlobOpenMode::kReadWrite, true);
  try {
    cursor_->TruncateBlob(number, record, false, 0);
    if (!value.empty()) {
      cursor_->WriteBlob(number, record, false, static_cast<uint32_t>(value.size()), value.data(),
                         0);
    }
  } catch (...) {
    cursor_->CloseBlob(number, record, false);
    throw;
  }
  cursor_->CloseBlob(number, record, false);
  NotifyFieldChange(field);
}

}  // namespace tessil
