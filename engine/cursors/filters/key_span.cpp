#include "engine/cursors/filters/key_span.h"

#include <optional>

namespace tessil {
namespace {

// The presence byte alone compares at the null edge.
constexpr uint32_t kPresenceLength = 1;

// One end of the span in index order: `low` true for the index's low end.
// In value order that end is the lower bound, unless the field descends.
// None when nothing lies past an excluded value.
std::optional<TKeyBytes> EndKey(const TCursorKeys& keys, TBoundKind kind, bool low,
                                const TKeyValues& values) {
  const bool value_lower = low != values.descending;
  TKeyBytes key;
  uint32_t meaningful = values.meaningful;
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
      // Past the value in index order, toward the span's other end; the
      // key stays put at the first (last) value there is.
      low ? keys.NextKey(key.data(), meaningful) : keys.PriorKey(key.data(), meaningful);
      if (keys.Compare(key.data(), (value_lower ? values.lower : values.upper)->data(),
                       meaningful) == 0) {
        return std::nullopt;
      }
      break;
  }
  low ? keys.PadKeyLow(key.data(), meaningful) : keys.PadKeyHigh(key.data(), meaningful);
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
  std::optional<TKeyBytes> low = EndKey(keys, low_kind, true, values);
  std::optional<TKeyBytes> high = EndKey(keys, high_kind, false, values);
  span.empty = !low || !high || keys.Compare(low->data(), high->data()) > 0;
  if (span.empty) return span;
  span.low = std::move(*low);
  span.high = std::move(*high);
  return span;
}

}  // namespace tessil
