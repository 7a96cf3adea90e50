/*
 * Keeps owned parameters in statement order, finds them by name and copies values between lists
 * matched by name.
 */
#include "framework/params.h"

#include <algorithm>

#include "engine/core/engine_error.h"
#include "engine/core/names.h"
#include "framework/framework_messages.h"

namespace tessil {

// Duplicate names are kept; the reference stays valid through later Adds because each parameter
// has its own allocation.
TParam& TParams::Add(std::string name, TFieldType type) {
  params_.push_back(std::make_unique<TParam>(std::move(name), type));
  return *params_.back();
}

TParam* TParams::FindParam(std::string_view name) const {
  auto it = std::find_if(params_.begin(), params_.end(),
                         [name](const auto& param) { return SameName(param->Name(), name); });
  return it == params_.end() ? nullptr : it->get();
}

TParam& TParams::ParamByName(std::string_view name) const {
  TParam* param = FindParam(name);
  if (param == nullptr) throw DatabaseError(kParamNotFound, name);
  return *param;
}

void TParams::AssignValues(const TParams& other) {
  for (const auto& param : params_) {
    const TParam* source = other.FindParam(param->Name());
    if (source == nullptr) continue;
    // The type goes first so SetValue infers none, and the bound flag goes last because SetValue
    // always binds.
    param->SetDataType(source->DataType());
    // A null source leaves this parameter's current value in place.
    if (!source->IsNull()) param->SetValue(source->Value());
    param->SetBound(source->Bound());
  }
}

}  // namespace tessil
