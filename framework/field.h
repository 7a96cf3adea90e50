// TField: one column of a dataset as data-aware code sees it: a name, a
// type, typed accessors of the value in the dataset's active record, display
// texts and events.
//
// A field is either persistent (made by its owner, such as a form, before
// the dataset opens, and bound to the column of the same name at open) or
// a default field (made by the dataset from its field definitions at open
// and freed at close). Data fields read and write through the dataset's
// GetFieldData / SetFieldData in the field's native format; calculated
// fields live in the dataset's calculated-field area at `Offset`.
//
// A lookup field (fkLookup) is a calculated field whose value the dataset
// finds itself: LookupResultField of the record of LookupDataSet whose
// LookupKeyFields hold the values of this dataset's KeyFields (lists of
// names separated by ";", of one length). It is null while no record
// matches, a key value is null or the lookup dataset is closed. A lookup
// dataset that goes is forgotten by the fields that named it.
//
// Native formats (what DataSize bytes hold): String: the text and a zero
// byte; SmallInt, Integer, Word, AutoInc, LargeInt: the integer of that
// width; Boolean: a 16-bit 0 or 1; Float, Currency: a double; BCD: the
// 34-byte BCD form; Date: a day number (int32); Time: milliseconds of the
// day (int32); DateTime: milliseconds as a double; Bytes: the bytes;
// VarBytes: a 16-bit length and the bytes. BLOB fields have no native
// buffer: their bytes come whole through the dataset.
//
// Accessors a type has no meaning for raise EDatabaseError "Cannot access
// field '%s' as type ...". Binding raises "Field '%s' not found", "Type
// mismatch for field ..." and "Size mismatch for field ...".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/component.h"
#include "framework/db_types.h"
#include "framework/variant.h"

namespace tessil {

class TDataSet;
struct TFieldDef;

class TField : public TComponent {
 public:
  using TFieldNotifyEvent = std::function<void(TField& sender)>;
  // Called with the text the field would show; may replace it.
  using TFieldGetTextEvent = std::function<void(TField& sender, std::string& text, bool display)>;

  TField(TComponent* owner, TFieldType type, int size = 0);
  // Leaves its dataset's field list.
  ~TField() override;

  // --- identity ----------------------------------------------------------------------------
  TDataSet* DataSet() const { return data_set_; }
  // Joins `data_set`'s fields (leaving the previous dataset's). Raises
  // "Cannot perform this operation on an open dataset" when either is open.
  void SetDataSet(TDataSet* data_set);
  const std::string& FieldName() const { return field_name_; }
  void SetFieldName(std::string name) { field_name_ = std::move(name); }
  // The field name while none is set.
  const std::string& DisplayLabel() const;
  void SetDisplayLabel(std::string label) { display_label_ = std::move(label); }
  const std::string& Origin() const { return origin_; }
  void SetOrigin(std::string origin) { origin_ = std::move(origin); }
  TFieldType DataType() const { return data_type_; }
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; }
  // The bound column's number in the source; 0 for calculated fields and
  // unbound ones.
  int FieldNo() const { return field_no_; }
  TFieldKind FieldKind() const { return field_kind_; }
  void SetFieldKind(TFieldKind kind) { field_kind_ = kind; }
  bool Calculated() const { return field_kind_ != TFieldKind::fkData; }
  TDataSet* LookupDataSet() const { return lookup_data_set_; }
  void SetLookupDataSet(TDataSet* data_set);
  const std::string& KeyFields() const { return key_fields_; }
  void SetKeyFields(std::string names) { key_fields_ = std::move(names); }
  const std::string& LookupKeyFields() const { return lookup_key_fields_; }
  void SetLookupKeyFields(std::string names) { lookup_key_fields_ = std::move(names); }
  const std::string& LookupResultField() const { return lookup_result_field_; }
  void SetLookupResultField(std::string name) { lookup_result_field_ = std::move(name); }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  bool Required() const { return required_; }
  void SetRequired(bool required) { required_ = required; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  virtual bool IsBlob() const { return false; }
  // Bytes of the native format (0 for BLOB fields).
  virtual int DataSize() const = 0;
  // The offset of a calculated field's slot in the calculated-field area.
  int Offset() const { return offset_; }

  // --- the value in the active record --------------------------------------------------
  virtual bool IsNull() const;
  void Clear() { SetData(nullptr); }
  std::string AsString() const { return GetAsString(); }
  void SetAsString(const std::string& value) { SetAsStringValue(value); }
  int32_t AsInteger() const;
  void SetAsInteger(int32_t value) { SetAsLargeInt(value); }
  int64_t AsLargeInt() const { return GetAsLargeInt(); }
  void SetAsLargeInt(int64_t value) { SetAsLargeIntValue(value); }
  double AsFloat() const { return GetAsFloat(); }
  void SetAsFloat(double value) { SetAsFloatValue(value); }
  double AsCurrency() const { return GetAsFloat(); }
  void SetAsCurrency(double value) { SetAsFloatValue(value); }
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool value) { SetAsBooleanValue(value); }
  // Dates and times as their native numbers widened: milliseconds since the
  // start of day 0 (a Date counts whole days, a Time milliseconds of a day).
  double AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(double value) { SetAsDateTimeValue(value); }
  std::vector<uint8_t> AsBytes() const { return GetAsBytes(); }
  void SetAsBytes(const std::vector<uint8_t>& value) { SetAsBytesValue(value); }
  // Null for no value.
  TVariant Value() const { return IsNull() ? TVariant::Null() : GetAsVariant(); }
  // The value before the current edit began.
  TVariant OldValue() const;
  void SetValue(const TVariant& value);
  // The text a grid shows, and the text an editor starts from; OnGetText
  // may replace either.
  std::string DisplayText() const { return Text(true); }
  std::string Text() const { return Text(false); }

  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;
  TFieldGetTextEvent OnGetText;

  // --- for the dataset -------------------------------------------------------------------
  // Reads the native value into `buffer` (DataSize bytes, or none to ask
  // only whether there is a value); true when there is one.
  bool GetData(void* buffer) const;
  // Writes a native value, or null with nullptr. Raises "Field '%s' cannot
  // be modified" for a read-only field outside the set-key state.
  void SetData(const void* buffer);
  // Binds a data field to `def`, or raises the binding errors.
  void Bind(const TFieldDef& def);
  void Unbind() { field_no_ = 0; }
  void SetOffset(int offset) { offset_ = offset; }
  // Runs OnValidate, then (the dataset calls this after a change) OnChange.
  void Validate() {
    if (OnValidate) OnValidate(*this);
  }
  void Change() {
    if (OnChange) OnChange(*this);
  }
  // True when this field's class can hold a column of type `type`.
  virtual bool Accepts(TFieldType type) const { return type == data_type_; }

 protected:
  virtual std::string GetAsString() const = 0;
  virtual void SetAsStringValue(const std::string& value) = 0;
  virtual int64_t GetAsLargeInt() const;
  virtual void SetAsLargeIntValue(int64_t value);
  virtual double GetAsFloat() const;
  virtual void SetAsFloatValue(double value);
  virtual bool GetAsBoolean() const;
  virtual void SetAsBooleanValue(bool value);
  virtual double GetAsDateTime() const;
  virtual void SetAsDateTimeValue(double value);
  virtual std::vector<uint8_t> GetAsBytes() const;
  virtual void SetAsBytesValue(const std::vector<uint8_t>& value);
  virtual TVariant GetAsVariant() const = 0;
  virtual void SetAsVariantValue(const TVariant& value) = 0;
  // The text for a grid (`display`) or an editor; the value's text here.
  virtual std::string GetText(bool display) const;

  [[noreturn]] void AccessError(const char* type_name) const;
  [[noreturn]] void InvalidValue(const std::string& text) const;
  std::string Text(bool display) const;

  // The native value as a T, nothing when null.
  template <typename T>
  bool ReadNative(T& value) const {
    return GetData(&value);
  }
  template <typename T>
  void WriteNative(const T& value) {
    SetData(&value);
  }

 private:
  TDataSet* data_set_ = nullptr;
  std::string field_name_;
  std::string display_label_;
  std::string origin_;
  TFieldType data_type_;
  int size_;
  int field_no_ = 0;
  int offset_ = 0;
  TFieldKind field_kind_ = TFieldKind::fkData;
  TDataSet* lookup_data_set_ = nullptr;
  std::string key_fields_;
  std::string lookup_key_fields_;
  std::string lookup_result_field_;
  bool read_only_ = false;
  bool required_ = false;
  bool visible_ = true;
};

}  // namespace tessil
