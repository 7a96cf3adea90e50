/*
 * Turns a column definition into the matching field class for a dataset that has no persistent
 * fields. NewField chooses the class from the definition's type and passes def.size only to the
 * classes whose buffer or format depends on it. CreateDefaultField then copies over the name and
 * the required flag. The new field belongs to `owner` and has no dataset yet, so the caller must
 * attach it with SetDataSet before any value access.
 */
#include "framework/field_factory.h"

#include "framework/auto_inc_field.h"
#include "framework/bcd_field.h"
#include "framework/blob_field.h"
#include "framework/boolean_field.h"
#include "framework/currency_field.h"
#include "framework/date_field.h"
#include "framework/field_def.h"
#include "framework/graphic_field.h"
#include "framework/largeint_field.h"
#include "framework/memo_field.h"
#include "framework/smallint_field.h"
#include "framework/string_field.h"
#include "framework/time_field.h"
#include "framework/var_bytes_field.h"
#include "framework/word_field.h"

namespace tessil {
namespace {

TField* NewField(TComponent* owner, const TFieldDef& def) {
  switch (def.data_type) {
    case TFieldType::ftString:
    // The fixed-char, wide-string and GUID column types all become string fields, each sized by
    // def.size.
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftGuid:
      return new TStringField(owner, def.size);
    case TFieldType::ftSmallint:
      return new TSmallintField(owner);
    case TFieldType::ftInteger:
      return new TIntegerField(owner);
    case TFieldType::ftWord:
      return new TWordField(owner);
    case TFieldType::ftAutoInc:
      return new TAutoIncField(owner);
    case TFieldType::ftLargeint:
      return new TLargeintField(owner);
    case TFieldType::ftBoolean:
      return new TBooleanField(owner);
    case TFieldType::ftFloat:
      return new TFloatField(owner);
    case TFieldType::ftCurrency:
      return new TCurrencyField(owner);
    case TFieldType::ftBCD:
      // For BCD columns, the size passed along is the scale.
      return new TBCDField(owner, def.size);
    case TFieldType::ftDate:
      return new TDateField(owner);
    case TFieldType::ftTime:
      return new TTimeField(owner);
    case TFieldType::ftDateTime:
      return new TDateTimeField(owner);
    case TFieldType::ftBytes:
      return new TBytesField(owner, def.size);
    case TFieldType::ftVarBytes:
      return new TVarBytesField(owner, def.size);
    case TFieldType::ftBlob:
      return new TBlobField(owner);
    case TFieldType::ftMemo:
      return new TMemoField(owner);
    case TFieldType::ftGraphic:
      return new TGraphicField(owner);
    case TFieldType::ftUnknown:
      break;
  }
  // ftUnknown, or any value the switch does not list, produces no field.
  return nullptr;
}

}  // namespace

TField* CreateDefaultField(TComponent* owner, const TFieldDef& def) {
  TField* field = NewField(owner, def);
  if (field == nullptr) return nullptr;
  // Only the name and the required flag are copied. DisplayLabel falls back to this name, and
  // FieldNo stays 0 until Bind.
  field->SetFieldName(def.name);
  field->SetRequired(def.required);
  return field;
}

}  // namespace tessil
