// The default field of each column type, as a dataset makes it when it has
// no persistent fields.
#pragma once

#include "framework/field.h"

namespace tessil {

struct TFieldDef;

// A new field for `def`, owned by `owner`, named after the column; nullptr
// for a type no field class holds (ftUnknown).
TField* CreateDefaultField(TComponent* owner, const TFieldDef& def);

}  // namespace tessil
