/*
 * Decides whether a changed field or index definition makes stored records or keys invalid, by
 * comparing the old and new definitions member by member. IndexDefinitionChanged first compares
 * the index's own settings. It then walks each key position, looks the key field up by number in
 * both field lists, and hands the pair to FieldDefinitionChanged, so a changed key field counts as
 * a changed index.
 */
#include "engine/cursors/definition_changes.h"

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/names.h"

namespace tessil {
namespace {

// Linear search by field number that returns the first match or nullptr. The pointer points into
// `fields`, so it stays valid only while that vector is unchanged.
const TFieldDefinition* FieldNumbered(const std::vector<TFieldDefinition>& fields,
                                      uint16_t number) {
  for (const TFieldDefinition& field : fields) {
    if (field.field_number == number) return &field;
  }
  return nullptr;
}

bool KeyFieldChanged(uint16_t number, const std::vector<TFieldDefinition>& old_fields,
                     const std::vector<TFieldDefinition>& new_fields) {
  // The RecordID and record hash pseudo fields are not looked up in the field lists and always
  // count as unchanged.
  if (number == kRecordIDFieldNumber || number == kRecordHashFieldNumber) return false;
  const TFieldDefinition* new_field = FieldNumbered(new_fields, number);
  // A key field number that is absent from the new fields is raised as out of range, with the
  // number as the field.
  if (new_field == nullptr)
    TDataEngine::Instance().RaiseError(TESSIL_OUTOFRANGE, {.field = std::to_string(number)});
  const TFieldDefinition* old_field = FieldNumbered(old_fields, number);
  // A field present only in the new list counts as changed, because keys built before could not
  // hold it.
  return old_field == nullptr || FieldDefinitionChanged(*old_field, *new_field);
}

}  // namespace

bool FieldDefinitionChanged(const TFieldDefinition& old_field, const TFieldDefinition& new_field) {
  // Only a plain field (sub_type 0) turning AutoInc counts here; dropping AutoInc or any other
  // sub-type change does not.
  const bool becomes_autoinc = old_field.sub_type == 0 && new_field.sub_type == kSubTypeAutoInc;
  return old_field.field_number != new_field.field_number ||
         old_field.data_type != new_field.data_type ||
         old_field.stored_size != new_field.stored_size ||
         old_field.stored_scale != new_field.stored_scale ||
         old_field.required != new_field.required || old_field.char_case != new_field.char_case ||
         old_field.compression_level != new_field.compression_level || becomes_autoinc ||
         !SameName(old_field.default_value, new_field.default_value) ||
         !SameName(old_field.minimum_value, new_field.minimum_value) ||
         !SameName(old_field.maximum_value, new_field.maximum_value);
}

bool IndexDefinitionChanged(const TIndexDefinition& old_index, const TIndexDefinition& new_index,
                            const std::vector<TFieldDefinition>& old_fields,
                            const std::vector<TFieldDefinition>& new_fields) {
  // Comparing the field counts here also ensures that the loop below can index old_index.fields at
  // every position of new_index.fields.
  if (old_index.key_size != new_index.key_size ||
      old_index.fields.size() != new_index.fields.size() ||
      old_index.case_insensitive != new_index.case_insensitive ||
      old_index.unique != new_index.unique || old_index.compression != new_index.compression) {
    return true;
  }
  for (size_t i = 0; i < new_index.fields.size(); ++i) {
    // A descending vector shorter than the field list counts the missing positions as ascending,
    // so {true} and {true, false} compare equal for two fields.
    const bool old_descending = i < old_index.descending.size() && old_index.descending[i];
    const bool new_descending = i < new_index.descending.size() && new_index.descending[i];
    if (old_index.fields[i] != new_index.fields[i] || old_descending != new_descending ||
        KeyFieldChanged(new_index.fields[i], old_fields, new_fields)) {
      return true;
    }
  }
  return false;
}

}  // namespace tessil
