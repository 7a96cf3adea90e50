// TTESSILFunctionParams: the parameter types of one custom SQL function, in
// the order its calls give the arguments. Each TTESSILFunctionParam holds one
// field type.
//
// Every change (a setter, Assign, adding or removing a parameter) requires
// the engine to be inactive, since the engine reads the declarations when
// it starts; while it runs the change raises EDatabaseError "Cannot perform
// this operation when the engine is active".
#pragma once

#include <memory>
#include <vector>

#include "framework/db_types.h"

namespace tessil {

class TTESSILFunctionParam {
 public:
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType type);
  void Assign(const TTESSILFunctionParam& other);

 private:
  TFieldType data_type_ = TFieldType::ftUnknown;
};

class TTESSILFunctionParams {
 public:
  TTESSILFunctionParams() = default;
  TTESSILFunctionParams(const TTESSILFunctionParams&) = delete;
  TTESSILFunctionParams& operator=(const TTESSILFunctionParams&) = delete;

  size_t Count() const { return params_.size(); }
  TTESSILFunctionParam& operator[](size_t index) const { return *params_.at(index); }
  TTESSILFunctionParam& Add(TFieldType type = TFieldType::ftUnknown);
  void Delete(size_t index);
  void Clear();
  // Copies the parameters of `other`.
  void Assign(const TTESSILFunctionParams& other);

 private:
  std::vector<std::unique_ptr<TTESSILFunctionParam>> params_;
};

// Raises "Cannot perform this operation when the engine is active" while
// the engine runs.
void RequireEngineInactive();

}  // namespace tessil
