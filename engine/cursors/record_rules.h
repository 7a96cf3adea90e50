// TRecordRules: what a table's field definitions ask of every record it
// stores: default values of a new record, the auto-increment value, and the
// required, minimum and maximum checks before an insert or a change.
//
// Default and limit texts are read in the canonical text forms; the clock
// words (CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP) and CURRENT_GUID,
// in any letter case, give the value of the moment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/data_file.h"

namespace tessil {

// An Integer field whose values the table gives out.
bool IsAutoIncrement(const TFieldDefinition& field);

// Stores the value `text` stands for in `field` of `record` (Strings under
// `locale`), as a default or a limit is read; nothing for the types without
// a text form (Bytes, VarBytes, BLOB). Raises EConvertError for a text of
// another type.
void StoreFieldText(const TFieldDefinition& field, uint8_t* record, std::string_view text,
                    uint32_t locale);

class TRecordRules {
 public:
  // The rules of the open `data`; `display_name` names the table in errors.
  TRecordRules(const TDataFile& data, std::string display_name);

  // Fills in the default value of every field that has one (BLOB fields
  // aside). A default that does not read as its field's type raises
  // EConvertError.
  void FillDefaults(uint8_t* record) const;
  // Gives a NULL auto-increment field `last` + 1, unless `keep_given`.
  // Raises 9731 (TESSIL_MAXVALERR) naming the field when `last` is the
  // largest Integer already.
  void GiveAutoIncrement(uint8_t* record, int32_t last, bool keep_given) const;
  // The auto-increment field's value in `record`; none without such a
  // field or when it is NULL.
  std::optional<int64_t> AutoIncrementValue(const uint8_t* record) const;
  // Raises `data`'s last auto-increment value to the record's, after an
  // insert or a change, so that no later insert repeats it.
  void RaiseLastAutoIncrement(const uint8_t* record, TDataFile& data) const;
  // In field order: 9732 (TESSIL_REQDERR) for a required field without a
  // value, 9730 (TESSIL_MINVALERR) for a value below the field's minimum,
  // 9731 (TESSIL_MAXVALERR) above its maximum; each names the field.
  void Check(const uint8_t* record) const;
  // StoreFieldText under the table's locale.
  void StoreText(const TFieldDefinition& field, uint8_t* record, std::string_view text) const {
    StoreFieldText(field, record, text, data_.LocaleID());
  }

 private:
  // -1, 0 or 1 as the field's value in `record` sorts against `limit`.
  int CompareWithLimit(const TFieldDefinition& field, const uint8_t* record,
                       std::string_view limit) const;
  const TFieldDefinition* AutoIncrementField() const;

  const TDataFile& data_;
  std::string display_name_;
};

}  // namespace tessil
