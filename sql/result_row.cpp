/*
 * Writes evaluated expression values into a result record buffer. StoreResultValue handles NULL
 * and BLOB fields through the cursor and passes every other field to StoreFieldValue.
 * StoreFieldValue takes the first path that fits: character values into string fields, raw bytes
 * when the types match, or otherwise a conversion through a constant token typed like the field.
 */
#include "sql/result_row.h"

#include "consts/data_types.h"
#include "engine/storage/record_values.h"
#include "expr/node_values.h"
#include "expr/value_conversion.h"

namespace tessil {

void StoreResultValue(TDataCursor& cursor, uint32_t position, uint8_t* record,
                      const TExpToken& value) {
  const TFieldDefinition& field = cursor.Field(position);
  if (value.is_null) return SetFieldNull(field, record);
  if (field.IsBlob()) {
    const std::string_view text = TextOf(value);
    // Empty text leaves the BLOB unopened.
    if (text.empty()) return;
    cursor.OpenBlob(position, record, false, TBlobOpenMode::kReadWrite, true);
    cursor.WriteBlob(position, record, false, uint32_t(text.size()),
                     reinterpret_cast<const uint8_t*>(text.data()), 0);
    return;
  }
  StoreFieldValue(field, record, value, cursor.LocaleID());
}

bool StoreFieldValue(const TFieldDefinition& field, uint8_t* record, const TExpToken& value,
                     uint32_t locale) {
  if (value.is_null) {
    SetFieldNull(field, record);
    return true;
  }
  if (field.data_type == kTypeString && ClassOf(value.data_type) == TValueClass::Character) {
    SetStringField(field, record, TextOf(value), locale);
    return true;
  }
  // Raw bytes are copied only when the value holds at least the field's stored size, and exactly
  // that many bytes are copied.
  if (value.data_type == field.data_type && value.size >= field.stored_size) {
    SetFieldBytes(field, record, std::span<const uint8_t>(value.Data(), field.stored_size));
    return true;
  }
  // AssignValue converts into the field's type, size and scale. A value with no form in that type
  // comes back NULL, which makes the field NULL and the answer false.
  TExpToken typed(TExpKind::Constant, TExpOp::None);
  typed.data_type = field.data_type;
  typed.sub_type = field.sub_type;
  typed.size = field.stored_size;
  typed.scale = field.stored_scale;
  AssignValue(typed, value);
  if (typed.is_null) {
    SetFieldNull(field, record);
    return false;
  }
  if (field.data_type == kTypeString) {
    SetStringField(field, record, TextOf(typed), locale);
    return true;
  }
  // Makes sure Data() has stored_size bytes to copy.
  typed.Reserve(field.stored_size);
  SetFieldBytes(field, record, std::span<const uint8_t>(typed.Data(), field.stored_size));
  return true;
}

}  // namespace tessil
