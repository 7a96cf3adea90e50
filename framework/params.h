// TParams: the parameters of a statement, in the order the statement names
// them (a name may come more than once).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "framework/param.h"

namespace tessil {

class TParams {
 public:
  size_t Count() const { return params_.size(); }
  TParam& operator[](size_t index) const { return *params_.at(index); }
  TParam& Add(std::string name, TFieldType type = TFieldType::ftUnknown);
  void Clear() { params_.clear(); }
  // The first parameter of that name (letter case aside); nullptr.
  TParam* FindParam(std::string_view name) const;
  // As FindParam; raises EDatabaseError "Parameter '%s' not found".
  TParam& ParamByName(std::string_view name) const;
  // Every parameter of `other`'s names takes its type, value and bound flag.
  void AssignValues(const TParams& other);

 private:
  std::vector<std::unique_ptr<TParam>> params_;
};

}  // namespace tessil
