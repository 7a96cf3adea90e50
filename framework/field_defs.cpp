/*
 * Keeps column names unique regardless of letter case, with Add checking each new name through
 * Find.
 */
#include "framework/field_defs.h"

#include <algorithm>

#include "engine/core/engine_error.h"
#include "engine/core/names.h"
#include "framework/framework_messages.h"

namespace tessil {

void TFieldDefs::Add(TFieldDef def) {
  // For example, adding "Name" after "NAME" raises the error, and the list is left unchanged.
  if (Find(def.name) != nullptr) throw DatabaseError(kDuplicateFieldName, def.name);
  defs_.push_back(std::move(def));
}

const TFieldDef* TFieldDefs::Find(std::string_view name) const {
  auto it = std::find_if(defs_.begin(), defs_.end(),
                         [name](const TFieldDef& def) { return SameName(def.name, name); });
  // The returned pointer points into the vector, so a later Add or Clear can invalidate it.
  return it == defs_.end() ? nullptr : &*it;
}

}  // namespace tessil
