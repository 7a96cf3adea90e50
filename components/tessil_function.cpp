/*
 * Holds one function declaration whose Name and ResultType go through Resolved(), so a named item
 * in a collection reads and writes the collection's first item of that name, while DisplayName and
 * Assign use the item's own fields.
 */
#include "components/tessil_function.h"

#include "components/tessil_functions.h"
#include "consts/component_messages.h"
#include "engine/core/engine_error.h"

namespace tessil {

TTESSILFunction& TTESSILFunction::Resolved() const {
  auto* self = const_cast<TTESSILFunction*>(this);
  // An item outside any collection, or one still unnamed, stands for itself, which is how a fresh
  // item from Add gets its first name.
  if (collection_ == nullptr || name_.empty()) return *self;
  // The cached target is reused only while the collection's generation is unchanged; Add, Delete,
  // Clear, Assign and renames move it and force a new search.
  if (resolved_ == nullptr || resolved_generation_ != collection_->Generation()) {
    resolved_ = collection_->FindFunction(name_);
    resolved_generation_ = collection_->Generation();
  }
  if (resolved_ == nullptr) throw DatabaseError(kFunctionNotFound, name_);
  return *resolved_;
}

const std::string& TTESSILFunction::Name() const {
  return Resolved().name_;
}

void TTESSILFunction::SetName(const std::string& name) {
  RequireEngineInactive();
  TTESSILFunction& target = Resolved();
  if (target.name_ == name) return;
  target.name_ = name;
  // A rename moves the generation so other items re-resolve; a result type change leaves names
  // alone and does not.
  if (collection_ != nullptr) collection_->Changed();
}

TFieldType TTESSILFunction::ResultType() const {
  return Resolved().result_type_;
}

void TTESSILFunction::SetResultType(TFieldType type) {
  RequireEngineInactive();
  Resolved().result_type_ = type;
}

std::string TTESSILFunction::DisplayName() const {
  return name_.empty() ? "TTESSILFunction" : name_;
}

void TTESSILFunction::Assign(const TTESSILFunction& other) {
  RequireEngineInactive();
  if (&other == this) return;
  result_type_ = other.result_type_;
  name_ = other.name_;
  params_.Assign(other.params_);
  if (collection_ != nullptr) collection_->Changed();
}

}  // namespace tessil
