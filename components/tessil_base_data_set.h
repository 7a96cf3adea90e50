// TTESSILBaseDataSet: the root of the engine's datasets: a dataset over an
// engine cursor. It knows how to describe the cursor's fields as field
// definitions; where a record buffer of the current state lies is each
// descendant's own.
#pragma once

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

 private:
  TDataCursor* cursor_ = nullptr;
};

}  // namespace tessil
