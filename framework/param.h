// TParam: one named parameter of a statement: its type, its value (null
// until one is given) and whether it is bound (given by the caller rather
// than taken from a master dataset).
#pragma once

#include <string>

#include "framework/db_types.h"
#include "framework/variant.h"

namespace tessil {

class TParam {
 public:
  TParam(std::string name, TFieldType type) : name_(std::move(name)), data_type_(type) {}

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType type) { data_type_ = type; }
  bool Bound() const { return bound_; }
  void SetBound(bool bound) { bound_ = bound; }

  const TVariant& Value() const { return value_; }
  // Gives the parameter a value and binds it. A value of an unknown type
  // takes its kind's type (ftString for text ...).
  void SetValue(const TVariant& value);
  bool IsNull() const { return value_.IsNull(); }
  void Clear() { value_ = TVariant::Null(); }
  std::string AsString() const { return value_.AsString(); }
  void SetAsString(const std::string& value) { SetTyped(value, TFieldType::ftString); }
  int64_t AsInteger() const { return value_.AsInteger(); }
  void SetAsInteger(int64_t value) { SetTyped(value, TFieldType::ftInteger); }
  double AsFloat() const { return value_.AsFloat(); }
  void SetAsFloat(double value) { SetTyped(value, TFieldType::ftFloat); }
  bool AsBoolean() const { return value_.AsBoolean(); }
  void SetAsBoolean(bool value) { SetTyped(value, TFieldType::ftBoolean); }

 private:
  void SetTyped(const TVariant& value, TFieldType type);

  std::string name_;
  TFieldType data_type_;
  TVariant value_ = TVariant::Null();
  bool bound_ = false;
};

}  // namespace tessil
