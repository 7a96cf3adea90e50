// TTESSILFunction: the declaration of one custom SQL function: its name, its
// result type and its parameter types. The engine component's Functions
// collection (TTESSILFunctions) holds them; the engine reads them when it
// starts and calls OnCustomFunction for every call of the function.
//
// Name resolution: an item that has a name and belongs to a collection
// stands for the first item of the collection with that name (letter case
// aside): Name and ResultType read and write that item. The item found is
// remembered until the collection changes.
//
// Every setter and Assign requires the engine to be inactive ("Cannot
// perform this operation when the engine is active").
#pragma once

#include <cstdint>
#include <string>

#include "components/tessil_function_params.h"
#include "framework/db_types.h"

namespace tessil {

class TTESSILFunctions;

class TTESSILFunction {
 public:
  // `collection` may be null for a declaration outside any collection.
  explicit TTESSILFunction(TTESSILFunctions* collection = nullptr) : collection_(collection) {}
  TTESSILFunction(const TTESSILFunction&) = delete;
  TTESSILFunction& operator=(const TTESSILFunction&) = delete;

  // Raise EDatabaseError "Function '%s' not found" when the collection
  // holds no item of this item's name.
  const std::string& Name() const;
  void SetName(const std::string& name);
  // This item's own name, without the resolution.
  const std::string& OwnName() const { return name_; }
  TFieldType ResultType() const;
  void SetResultType(TFieldType type);
  // The name, or the collection's default text when there is none.
  std::string DisplayName() const;

  TTESSILFunctionParams& Params() { return params_; }
  const TTESSILFunctionParams& Params() const { return params_; }
  void SetParams(const TTESSILFunctionParams& params) { params_.Assign(params); }

  // Copies the result type, the name and the parameters of `other`.
  void Assign(const TTESSILFunction& other);

 private:
  // The item this one stands for (see the name resolution above).
  TTESSILFunction& Resolved() const;

  TTESSILFunctions* collection_;
  std::string name_;
  TFieldType result_type_ = TFieldType::ftUnknown;
  TTESSILFunctionParams params_;
  mutable TTESSILFunction* resolved_ = nullptr;
  mutable uint64_t resolved_generation_ = 0;
};

}  // namespace tessil
