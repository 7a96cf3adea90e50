// TFieldDef: what a dataset's source says about one of its columns: name,
// type, size (the length of a String or Bytes field, the scale of a BCD
// field), whether it must have a value, and its number in the source.
#pragma once

#include <string>

#include "framework/db_types.h"

namespace tessil {

struct TFieldDef {
  std::string name;
  TFieldType data_type = TFieldType::ftUnknown;
  int size = 0;
  bool required = false;
  // The column's number in the source, 1-based.
  int field_no = 0;
  // The source's own description and origin texts of the column.
  std::string description{};
  std::string origin{};
};

}  // namespace tessil
