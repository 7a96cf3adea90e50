// TFieldDefs: the field definitions of a dataset, in column order. The
// dataset fills them when it opens (or when asked before); `Updated` says
// whether they describe the current source.
#pragma once

#include <string_view>
#include <vector>

#include "framework/field_def.h"

namespace tessil {

class TFieldDefs {
 public:
  size_t Count() const { return defs_.size(); }
  const TFieldDef& operator[](size_t index) const { return defs_.at(index); }
  const std::vector<TFieldDef>& Items() const { return defs_; }

  // Adds `def`; raises EDatabaseError "Duplicate field name '%s'" when a
  // definition of that name (letter case aside) exists.
  void Add(TFieldDef def);
  void Clear() { defs_.clear(); }
  // The definition named `name` (letter case aside); nullptr when none.
  const TFieldDef* Find(std::string_view name) const;

  bool Updated() const { return updated_; }
  void SetUpdated(bool updated) { updated_ = updated; }

 private:
  std::vector<TFieldDef> defs_;
  bool updated_ = false;
};

}  // namespace tessil
