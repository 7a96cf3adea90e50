/*
 * Reads and writes a BLOB field's bytes whole through the dataset, not through a native record
 * buffer, and lets a plain BLOB field accept memo and graphic columns too.
 */
#include "framework/blob_field.h"

#include "engine/core/engine_error.h"
#include "framework/data_set.h"
#include "consts/component_messages.h"
#include "framework/framework_messages.h"

namespace tessil {

bool TBlobField::Accepts(TFieldType type) const {
  // Any BLOB column reads as bytes.
  if (DataType() == TFieldType::ftBlob) {
    return type == TFieldType::ftBlob || type == TFieldType::ftMemo ||
           type == TFieldType::ftGraphic;
  }
  return TField::Accepts(type);
}

std::vector<uint8_t> TBlobField::GetAsBytes() const {
  // With no dataset there is no record to read, so this raises the closed-dataset error instead of
  // returning empty bytes.
  if (DataSet() == nullptr) throw EDatabaseError(kDataSetClosed);
  return DataSet()->GetBlobFieldData(*this);
}

void TBlobField::SetAsBytesValue(const std::vector<uint8_t>& value) {
  if (DataSet() == nullptr) throw EDatabaseError(kDataSetClosed);
  // A missing dataset is reported before a read-only field.
  if (ReadOnly()) throw DatabaseError(kFieldCannotBeModified, FieldName());
  DataSet()->SetBlobFieldData(*this, value);
}

std::string TBlobField::GetText(bool display) const {
  if (!display) return GetAsString();
  // The display form shows only a marker, in lower case when the bytes are empty.
  return IsNull() ? "(blob)" : "(BLOB)";
}

}  // namespace tessil
