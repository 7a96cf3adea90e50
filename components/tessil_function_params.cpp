/*
 * Guards each change to a function's parameter list with RequireEngineInactive, which throws while
 * TDataEngine's instance is active, so declarations read at start cannot change under the running
 * engine.
 */
#include "components/tessil_function_params.h"

#include "consts/component_messages.h"
#include "engine/core/data_engine.h"

namespace tessil {

void RequireEngineInactive() {
  if (TDataEngine::Instance().Active()) throw EDatabaseError(kEngineActive);
}

void TTESSILFunctionParam::SetDataType(TFieldType type) {
  RequireEngineInactive();
  data_type_ = type;
}

void TTESSILFunctionParam::Assign(const TTESSILFunctionParam& other) {
  RequireEngineInactive();
  data_type_ = other.data_type_;
}

TTESSILFunctionParam& TTESSILFunctionParams::Add(TFieldType type) {
  RequireEngineInactive();
  params_.push_back(std::make_unique<TTESSILFunctionParam>());
  params_.back()->SetDataType(type);
  return *params_.back();
}

void TTESSILFunctionParams::Delete(size_t index) {
  RequireEngineInactive();
  // at() throws before erase is reached, so a bad index leaves the list as it was.
  params_.at(index);  // out_of_range for no such parameter
  params_.erase(params_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TTESSILFunctionParams::Clear() {
  RequireEngineInactive();
  params_.clear();
}

void TTESSILFunctionParams::Assign(const TTESSILFunctionParams& other) {
  RequireEngineInactive();
  // Without this return, clear would empty the source before it is copied.
  if (&other == this) return;
  params_.clear();
  // Each copy goes through Add and the element's Assign, so only data types are copied and the
  // inactive check repeats per parameter.
  for (const auto& param : other.params_)
    Add().Assign(*param);
}

}  // namespace tessil
