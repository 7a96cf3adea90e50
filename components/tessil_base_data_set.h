// TTESSILBaseDataSet: the root of the engine's datasets: a dataset over an
// engine cursor. It describes the cursor's fields as field definitions and
// reads and writes data fields and BLOB values of a record buffer in the
// cursor's stored layout; where the record buffer of the current state
// lies is each descendant's own (GetActiveBuffer).
#pragma once

#include <span>
#include <vector>

#include "engine/storage/field_definition.h"
#include "framework/data_set.h"

namespace tessil {

class TDataCursor;

class TTESSILBaseDataSet : public TDataSet {
 public:
  explicit TTESSILBaseDataSet(TComponent* owner = nullptr) : TDataSet(owner) {}

  // The cursor the dataset reads; nullptr while it has none.
  TDataCursor* Cursor() const { return cursor_; }

 protected:
  // The record buffer that belongs to the current state, or nullptr.
  virtual uint8_t* GetActiveBuffer() const = 0;
  // Adds the field definition of engine field `field` (number `field_no`);
  // an auto-increment field is never required.
  virtual void AddFieldDef(const TFieldDefinition& field, int field_no);
  void SetCursor(TDataCursor* cursor) { cursor_ = cursor; }

  // Data field `field` of `record`: its native value into `buffer` (when
  // given); false when it is null.
  bool ReadDataField(const TField& field, const uint8_t* record, void* buffer) const;
  // Stores a native value (null with nullptr) into `record` through the
  // cursor, after the field's OnValidate.
  void WriteDataField(TField& field, uint8_t* record, const void* buffer) const;
  // A BLOB field's whole value in `record`, read through the cursor's BLOB
  // access; and its replacement, posted with the record.
  std::vector<uint8_t> ReadBlobField(const TField& field, uint8_t* record) const;
  void WriteBlobField(const TField& field, uint8_t* record, std::span<const uint8_t> value) const;

 private:
  const TFieldDefinition& EngineField(const TField& field) const;
  // The cursor's number of `field`; "Field '%s' not found" for a field not
  // bound to a column.
  uint32_t FieldNumber(const TField& field) const;

  TDataCursor* cursor_ = nullptr;
};

}  // namespace tessil
