#include "engine/cursors/filters/key_span.h"

namespace tessil {
namespace {

// The presence byte alone compares at the null edge.
constexpr uint32_t kPresenceLength = 1;

// One end of the span in index order: `low` true for the index's low end.
// In value order that end is the lower bound, unless the field descends.
TKeyBytes EndKey(const TCursorKeys& keys, TBoundKind kind, bool low, const TKeyValues& values) {
  const bool value_lower = low != values.descending;
  TKeyBytes key;
  uint32_t meaningful = values.meaningful;
  // An included end takes in every key equal over the compared part; a
  // left-out one is filled the other way, past them all.
  bool fill_low = low;
  switch (kind) {
    case TBoundKind::kOpen:
      return low ? keys.LowestKey() : keys.HighestKey();
    case TBoundKind::kNullEdge:
      // Lower: the non-null values begin; upper: the nulls end.
      key = value_lower ? *values.present : *values.null;
      meaningful = kPresenceLength;
      break;
    case TBoundKind::kIncluded:
      key = value_lower ? *values.lower : *values.upper;
      break;
    case TBoundKind::kExcluded:
      key = value_lower ? *values.lower : *values.upper;
      fill_low = !low;
      break;
  }
  fill_low ? keys.PadKeyLow(key.data(), meaningful) : keys.PadKeyHigh(key.data(), meaningful);
  return key;
}

}  // namespace

TValueBounds ComparisonBounds(TExpOp op, bool null_constant, bool text) {
  using enum TBoundKind;
  const TValueBounds nothing{.empty = true};
  if (null_constant) {
    switch (op) {
      case TExpOp::Equal:
        return {kOpen, kNullEdge};
      case TExpOp::NotEqual:
        return {kNullEdge, kOpen};
      case TExpOp::Greater:
        return text ? TValueBounds{kNullEdge, kOpen} : nothing;
      case TExpOp::GreaterEqual:
        return text ? TValueBounds{kOpen, kOpen} : nothing;
      case TExpOp::LessEqual:
        return text ? TValueBounds{kOpen, kNullEdge} : nothing;
      default:
        return nothing;
    }
  }
  // Below a value lie the nulls of a String (the empty text), not of
  // another type.
  const TBoundKind below = text ? kOpen : kNullEdge;
  switch (op) {
    case TExpOp::Equal:
      return {kIncluded, kIncluded};
    case TExpOp::Greater:
      return {kExcluded, kOpen};
    case TExpOp::GreaterEqual:
      return {kIncluded, kOpen};
    case TExpOp::Less:
      return {below, kExcluded};
    case TExpOp::LessEqual:
      return {below, kIncluded};
    default:
      return nothing;
  }
}

TKeySpan MakeKeySpan(const TCursorKeys& keys, const TValueBounds& bounds,
                     const TKeyValues& values) {
  TKeySpan span;
  if (bounds.empty) {
    span.empty = true;
    return span;
  }
  const TBoundKind low_kind = values.descending ? bounds.upper : bounds.lower;
  const TBoundKind high_kind = values.descending ? bounds.lower : bounds.upper;
  span.low = EndKey(keys, low_kind, true, values);
  span.high = EndKey(keys, high_kind, false, values);
  span.low_excluded = low_kind == TBoundKind::kExcluded;
  span.high_excluded = high_kind == TBoundKind::kExcluded;
  const int order = keys.Compare(span.low.data(), span.high.data());
  span.empty = order > 0 || (order == 0 && (span.low_excluded || span.high_excluded));
  return span;
}

bool TKeySpan::AboveLow(const TCursorKeys& keys, const uint8_t* key) const {
  const int order = keys.Compare(key, low.data());
  return low_excluded ? order > 0 : order >= 0;
}

bool TKeySpan::BelowHigh(const TCursorKeys& keys, const uint8_t* key) const {
  const int order = keys.Compare(key, high.data());
  return high_excluded ? order < 0 : order <= 0;
}

}  // namespace tessil
