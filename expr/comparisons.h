// The comparison rules of =, <>, <, >, <= and >=, which IN, BETWEEN and
// NULLIF use as well, and the partial comparison of prepared trees.
//
// NULL: = is true when both sides are NULL, false when one is; <> the
// opposite. <, >, <= and >= compare a NULL character value as the empty text
// and are false for a NULL of any other type. Character values compare under
// the locale (case-sensitive, whole texts); numbers by value across all
// numeric types; Booleans with Booleans and integers as zero or not (= and <>
// only); Date with Date or Timestamp, Time with Time, Timestamp with Date or
// Timestamp; Bytes and VarBytes byte by byte over the left value. Any other
// pair gives false.
#pragma once

#include <cstdint>

#include "expr/exp_token.h"

namespace tessil {

// `left` op `right` for op one of Equal ... LessEqual.
bool CompareValues(TExpOp op, const TExpToken& left, const TExpToken& right, uint32_t locale);

// A compare node (kind 3, = or <>) over its evaluated operands: a character
// left side compares the first `compare_length` characters (all when 0),
// without regard to case when `no_case` is set; any other left side by the
// rules above.
bool ComparePartial(const TExpToken& node, uint32_t locale);

}  // namespace tessil
