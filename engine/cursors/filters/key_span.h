// TKeySpan: the keys of one index that a condition on the index's first
// field selects, as a low and a high key in index order, each included or
// left out.
//
// A condition is described in value order (nulls first, as the comparison
// rules put them): a lower and an upper bound, each open, a value (included
// or not), or the edge between the nulls and the values. The span turns
// that round for a descending field and fills the key bytes after the
// compared part so that every key equal over that part lies inside an
// included end and outside a left-out one. (Stepping the value to its
// neighbour instead would not work for text under a locale, whose keys
// compare only up to the end of their text.)
#pragma once

#include <cstdint>

#include "engine/cursors/cursor_keys.h"
#include "expr/exp_token.h"

namespace tessil {

enum class TBoundKind : uint8_t {
  kOpen,      // no bound: from the first (to the last) key, nulls included
  kNullEdge,  // lower: the first non-null value; upper: the last null
  kIncluded,  // the value, included
  kExcluded,  // the value, left out
};

struct TValueBounds {
  TBoundKind lower = TBoundKind::kOpen;
  TBoundKind upper = TBoundKind::kOpen;
  bool empty = false;  // selects nothing
};

// The keys the bounds take their first key field's part from (whole keys,
// the bytes after that part of no meaning): the lower and the upper value,
// a NULL and any value that is not NULL; and how many leading bytes of a
// value key a condition compares (the presence byte counted).
struct TKeyValues {
  const TKeyBytes* lower = nullptr;
  const TKeyBytes* upper = nullptr;
  const TKeyBytes* null = nullptr;
  const TKeyBytes* present = nullptr;
  uint32_t meaningful = 0;
  bool descending = false;
};

struct TKeySpan {
  TKeyBytes low;
  TKeyBytes high;
  bool low_excluded = false;   // only keys above `low`
  bool high_excluded = false;  // only keys below `high`
  bool empty = false;

  // Whether `key` lies inside: not below (above) an included end, above
  // (below) a left-out one.
  bool AboveLow(const TCursorKeys& keys, const uint8_t* key) const;
  bool BelowHigh(const TCursorKeys& keys, const uint8_t* key) const;
};

// The bounds of `column op constant` (op one of = < > <= >=) by the
// comparison rules. With `text` (a String column and a String constant) a
// NULL orders as the empty text; otherwise a NULL on either side orders as
// nothing, and only = and <> compare it.
TValueBounds ComparisonBounds(TExpOp op, bool null_constant, bool text);

// The span of `bounds`; empty when the bounds select nothing or the low key
// sorts after the high one.
TKeySpan MakeKeySpan(const TCursorKeys& keys, const TValueBounds& bounds, const TKeyValues& values);

}  // namespace tessil
