/*
 * Checks that the default, minimum and maximum texts of each real field convert to the field's
 * type, by storing each text into one scratch record. It raises an error for the first field whose
 * texts do not convert.
 */
#include "engine/cursors/field_constants.h"

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/cursors/record_rules.h"
#include "expr/text_forms.h"

namespace tessil {
namespace {

bool HasTextForm(const TFieldDefinition& field) {
  return field.data_type != kTypeBytes && field.data_type != kTypeVarBytes && !field.IsBlob();
}

bool IsConstantOf(const TFieldDefinition& field, std::string_view text, uint8_t* scratch,
                  uint32_t locale) {
  // An empty text passes on every field, even one without a text form.
  if (text.empty()) return true;
  if (!HasTextForm(field)) return false;
  try {
    StoreFieldText(field, scratch, text, locale);
  } catch (const EConvertError&) {
    // Only a conversion error marks the text as not a constant; any other exception propagates.
    return false;
  }
  return true;
}

}  // namespace

void CheckFieldConstants(const std::vector<TFieldDefinition>& fields, uint32_t record_size,
                         uint32_t locale, std::string_view table_name) {
  // One zeroed record of the table's record size is reused for every store, and its contents after
  // each store are ignored.
  std::vector<uint8_t> scratch(record_size);
  for (const TFieldDefinition& field : fields) {
    if (field.IsPseudoField()) continue;
    if (IsConstantOf(field, field.default_value, scratch.data(), locale) &&
        IsConstantOf(field, field.minimum_value, scratch.data(), locale) &&
        IsConstantOf(field, field.maximum_value, scratch.data(), locale)) {
      continue;
    }
    TDataEngine::Instance().RaiseError(TESSIL_INVALIDVCHKSTRUCT,
                                       {.table = table_name, .field = field.name});
  }
}

}  // namespace tessil
