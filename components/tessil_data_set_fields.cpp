// Field values in the record buffers: data fields through the cursor's
// stored layout, calculated fields in the calculated-field area, BLOB values
// through the cursor's BLOB access.
#include <algorithm>
#include <cstring>

#include "components/tessil_data_set.h"
#include "consts/component_messages.h"
#include "engine/core/engine_error.h"
#include "framework/field.h"

namespace tessil {
namespace {

bool Among(TDataSetState state, std::initializer_list<TDataSetState> states) {
  return std::find(states.begin(), states.end(), state) != states.end();
}

using enum TDataSetState;

}  // namespace

// Picks the buffer that field reads and writes use for the current state. The key state uses the
// key buffer chosen by key_buffer_. The filter state uses whatever filter_buffer_ points at, which
// is a cursor record in FilterCallback. dsCurValue, dsInactive and dsOpening give null, and
// callers then report no data.
uint8_t* TTESSILDataSet::GetActiveBuffer() const {
  switch (State()) {
    case dsSetKey:
      return const_cast<uint8_t*>(key_buffers_[key_buffer_].data());
    case dsCalcFields:
      return CalcBuffer();
    case dsFilter:
      return filter_buffer_;
    case dsOldValue:
      // old_record_ is only valid between InternalEdit and a post or cancel, so an old value
      // outside an edit reads the active record instead.
      return old_record_valid_ ? const_cast<uint8_t*>(old_record_.data()) : ActiveBuffer();
    case dsCurValue:
    case dsInactive:
    case dsOpening:
      return nullptr;
    default:
      return ActiveBuffer();
  }
}

// Data fields (FieldNo above zero) are read through the cursor's layout. Calculated fields live
// after the first record_size_ bytes of the buffer. A null buffer argument only tests whether the
// value is present.
bool TTESSILDataSet::GetFieldData(const TField& field, void* buffer) {
  uint8_t* record = GetActiveBuffer();
  if (record == nullptr || cursor_ == nullptr) return false;
  if (field.FieldNo() > 0) return ReadDataField(field, record, buffer);
  // In any other state, such as dsFilter or dsSetKey, calculated fields read as null.
  if (!Among(State(), {dsBrowse, dsEdit, dsInsert, dsCalcFields, dsBlockRead})) return false;
  const uint8_t* slot = record + record_size_ + field.Offset();
  // A slot is a flag byte followed by DataSize bytes. For example, with record_size_ 100 and
  // Offset 10, the flag is byte 110 and a 4-byte value is bytes 111 to 114.
  if (slot[0] == 0) return false;
  if (buffer != nullptr) std::memcpy(buffer, slot + 1, static_cast<size_t>(field.DataSize()));
  return true;
}

void TTESSILDataSet::CheckSetFieldState(TField& field) const {
  if (!Among(State(),
             {dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsInternalCalc})) {
    throw EDatabaseError(kNotEditing);
  }
  // In the key state only fields of the current index may be set, but with no index fields every
  // non-calculated field passes.
  if (State() == dsSetKey &&
      (field.Calculated() || (!index_fields_.empty() && !GetIsIndexField(field)))) {
    throw DatabaseError(kFieldNotInCurrentIndex, field.FieldName());
  }
}

// The value bytes are zeroed before the copy, so a null leaves flag 0 and zero bytes in the slot.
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
    // Read-only fields may still be set in the key and filter states, where the buffer holds
    // search values rather than a stored record.
    if (field.ReadOnly() && State() != dsSetKey && State() != dsFilter) {
      throw DatabaseError(kFieldCannotBeModified, field.FieldName());
    }
    WriteDataField(field, GetActiveBuffer(), buffer);
  }
  // No change notice for calculation, filter or new-value writes.
  if (!Among(State(), {dsCalcFields, dsFilter, dsNewValue})) NotifyFieldChange(field);
}

bool TTESSILDataSet::GetIsIndexField(const TField& field) const {
  return field.FieldNo() > 0 && std::find(index_fields_.begin(), index_fields_.end(),
                                          field.FieldNo()) != index_fields_.end();
}

// With no buffer or no cursor this returns an empty vector, the same as an empty BLOB.
std::vector<uint8_t> TTESSILDataSet::GetBlobFieldData(const TField& field) {
  uint8_t* record = GetActiveBuffer();
  if (record == nullptr || cursor_ == nullptr) return {};
  return ReadBlobField(field, record);
}

void TTESSILDataSet::SetBlobFieldData(TField& field, std::span<const uint8_t> value) {
  // BLOBs can only be written while editing or inserting, which is narrower than the states
  // CheckSetFieldState allows.
  if (!Among(State(), {dsEdit, dsInsert})) throw EDatabaseError(kNotEditing);
  WriteBlobField(field, GetActiveBuffer(), value);
  NotifyFieldChange(field);
}

}  // namespace tessil
