/*
 * Owns the custom function declarations and moves the generation after each membership change, so
 * items that cached a name lookup search again on their next use.
 */
#include "components/tessil_functions.h"

#include <algorithm>

#include "engine/core/names.h"

namespace tessil {

TTESSILFunction& TTESSILFunctions::Add() {
  RequireEngineInactive();
  functions_.push_back(std::make_unique<TTESSILFunction>(this));
  Changed();
  return *functions_.back();
}

void TTESSILFunctions::Delete(size_t index) {
  RequireEngineInactive();
  functions_.at(index);  // out_of_range for no such function
  functions_.erase(functions_.begin() + static_cast<std::ptrdiff_t>(index));
  Changed();
}

void TTESSILFunctions::Clear() {
  RequireEngineInactive();
  functions_.clear();
  Changed();
}

void TTESSILFunctions::Assign(const TTESSILFunctions& other) {
  RequireEngineInactive();
  if (&other == this) return;
  functions_.clear();
  for (const auto& function : other.functions_) {
    // New items get this collection as owner, so their names resolve among the copies; each item's
    // Assign also moves the generation.
    functions_.push_back(std::make_unique<TTESSILFunction>(this));
    functions_.back()->Assign(*function);
  }
  Changed();
}

TTESSILFunction* TTESSILFunctions::FindFunction(std::string_view name) const {
  auto it = std::find_if(functions_.begin(), functions_.end(), [name](const auto& function) {
    // Each item's own name is compared, not Name(), since Name() itself resolves through this
    // search.
    return SameName(function->OwnName(), name);
  });
  return it == functions_.end() ? nullptr : it->get();
}

}  // namespace tessil
