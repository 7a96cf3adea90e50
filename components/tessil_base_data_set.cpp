#include "components/tessil_base_data_set.h"

#include "components/field_type_mapping.h"

namespace tessil {

void TTESSILBaseDataSet::AddFieldDef(const TFieldDefinition& field, int field_no) {
  TFieldDef def;
  def.name = field.name;
  def.data_type = FieldTypeOf(field.data_type, field.sub_type);
  def.size = FieldSizeOf(field);
  def.required = field.required && def.data_type != TFieldType::ftAutoInc;
  def.field_no = field_no;
  def.description = field.description;
  FieldDefs().Add(std::move(def));
}

}  // namespace tessil
