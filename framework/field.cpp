/*
 * Implements the base field's dataset membership, binding, and the value routes shared by every
 * field class. The base typed accessors all raise the access error, so a subclass overrides only
 * the ones its type supports. Every value call reaches the dataset through GetData and SetData,
 * passing this field as the key. Each of those calls, and OldValue, throws the closed-dataset
 * error while the field has no dataset, so a field must be attached before its value is used.
 * Destruction detaches the field from both its lookup dataset and its owning dataset.
 */
#include "framework/field.h"

#include <limits>

#include "consts/component_messages.h"
#include "engine/core/engine_error.h"
#include "framework/data_set.h"
#include "framework/field_def.h"
#include "framework/framework_messages.h"

namespace tessil {

TField::TField(TComponent* owner, TFieldType type, int size)
    : TComponent(owner), data_type_(type), size_(size) {}

TField::~TField() {
  // This goes through the setter so the lookup dataset removes the field from its lookup list
  // before the pointer becomes invalid.
  SetLookupDataSet(nullptr);
  if (data_set_ != nullptr) data_set_->RemoveField(*this);
}

void TField::SetLookupDataSet(TDataSet* data_set) {
  // Setting the same dataset again returns early, so the field is never registered twice.
  if (data_set == lookup_data_set_) return;
  if (lookup_data_set_ != nullptr) lookup_data_set_->RemoveLookupField(*this);
  lookup_data_set_ = data_set;
  if (lookup_data_set_ != nullptr) lookup_data_set_->AddLookupField(*this);
}

void TField::SetDataSet(TDataSet* data_set) {
  if (data_set == data_set_) return;
  // Fields join and leave while a dataset is closed or opening (its
  // default fields).
  auto open = [](const TDataSet* set) {
    // A dataset in dsOpening counts as closed, which lets it attach its default fields during the
    // open.
    return set != nullptr && set->Active() && set->State() != TDataSetState::dsOpening;
  };
  // The check runs before anything changes, so when it throws, the field stays in its previous
  // dataset.
  if (open(data_set_) || open(data_set)) throw EDatabaseError(kDataSetOpen);
  if (data_set_ != nullptr) data_set_->RemoveField(*this);
  data_set_ = data_set;
  if (data_set_ != nullptr) data_set_->AddField(*this);
}

const std::string& TField::DisplayLabel() const {
  return display_label_.empty() ? field_name_ : display_label_;
}

bool TField::IsNull() const {
  // A nullptr buffer asks only whether a value exists, without copying any bytes.
  return !GetData(nullptr);
}

int32_t TField::AsInteger() const {
  const int64_t value = GetAsLargeInt();
  // The value is narrowed through the 64-bit route. For example, a LargeInt holding 3000000000
  // raises the out-of-range error instead of wrapping to a negative number.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    throw DatabaseError(kFieldOutOfRange, field_name_);
  }
  return static_cast<int32_t>(value);
}

TVariant TField::OldValue() const {
  if (data_set_ == nullptr) throw EDatabaseError(kDataSetClosed);
  // Reads the field's value as the dataset presents it in the dsOldValue state.
  return data_set_->FieldValueIn(*this, TDataSetState::dsOldValue);
}

void TField::SetValue(const TVariant& value) {
  // A null variant goes to Clear, which is SetData(nullptr), so a subclass's SetAsVariantValue
  // never receives a null.
  if (value.IsNull()) {
    Clear();
  } else {
    SetAsVariantValue(value);
  }
}

bool TField::GetData(void* buffer) const {
  if (data_set_ == nullptr) throw EDatabaseError(kDataSetClosed);
  return data_set_->GetFieldData(*this, buffer);
}

void TField::SetData(const void* buffer) {
  if (data_set_ == nullptr) throw EDatabaseError(kDataSetClosed);
  // The read-only flag blocks only record writes. In dsSetKey and dsFilter the write goes through
  // anyway.
  if (read_only_ && data_set_->State() != TDataSetState::dsSetKey &&
      data_set_->State() != TDataSetState::dsFilter) {
    throw DatabaseError(kFieldCannotBeModified, field_name_);
  }
  data_set_->SetFieldData(*this, buffer);
}

void TField::Bind(const TFieldDef& def) {
  // Example of the message: "Type mismatch for field 'Qty', expecting: Integer actual: String".
  if (!Accepts(def.data_type)) {
    throw EDatabaseError(DatabaseError(kFieldTypeMismatch, field_name_).Message() +
                         FieldTypeName(data_type_) + " actual: " + FieldTypeName(def.data_type));
  }
  // Only these three types compare sizes. For the others, including BCD, whose size is a scale,
  // any def.size is accepted.
  const bool sized = data_type_ == TFieldType::ftString || data_type_ == TFieldType::ftBytes ||
                     data_type_ == TFieldType::ftVarBytes;
  if (sized && size_ != def.size) {
    throw EDatabaseError(DatabaseError(kFieldSizeMismatch, field_name_).Message() +
                         std::to_string(size_) + " actual: " + std::to_string(def.size));
  }
  // The field number is set only after both checks pass, so a failed Bind leaves the earlier
  // binding in place.
  field_no_ = def.field_no;
}

void TField::AccessError(const char* type_name) const {
  throw EDatabaseError(DatabaseError(kFieldAccess, field_name_).Message() + type_name);
}

void TField::InvalidValue(const std::string& text) const {
  throw EDatabaseError(DatabaseError(kFieldInvalidValue, field_name_).Message() + "'" + text + "'");
}

int64_t TField::GetAsLargeInt() const {
  AccessError("Integer");
}
void TField::SetAsLargeIntValue(int64_t) {
  AccessError("Integer");
}
double TField::GetAsFloat() const {
  AccessError("Float");
}
void TField::SetAsFloatValue(double) {
  AccessError("Float");
}
bool TField::GetAsBoolean() const {
  AccessError("Boolean");
}
void TField::SetAsBooleanValue(bool) {
  AccessError("Boolean");
}
double TField::GetAsDateTime() const {
  AccessError("DateTime");
}
void TField::SetAsDateTimeValue(double) {
  AccessError("DateTime");
}
std::vector<uint8_t> TField::GetAsBytes() const {
  AccessError("Bytes");
}
void TField::SetAsBytesValue(const std::vector<uint8_t>&) {
  AccessError("Bytes");
}

std::string TField::GetText(bool) const {
  return IsNull() ? std::string() : GetAsString();
}

std::string TField::Text(bool display) const {
  std::string text = GetText(display);
  // The const_cast is there because handlers take a non-const sender. The handler changes `text`
  // in place, and that changed text is what gets returned.
  if (OnGetText) OnGetText(const_cast<TField&>(*this), text, display);
  return text;
}

}  // namespace tessil
