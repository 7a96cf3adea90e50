// TLocalCursor: moving through the visible set. In physical order the
// bitmap itself is walked (whole words at a time); in index order the
// entries whose records it leaves out are passed over without reading the
// records.
#include "engine/cursors/local_cursor.h"

namespace tessil {

uint32_t TLocalCursor::VisibleAtOrAfter(uint32_t from) const {
  uint32_t slot = from == 0 ? 0 : from - 1;
  return visible_.FindNext(slot) ? slot : 0;
}

uint32_t TLocalCursor::VisibleAtOrBefore(uint32_t from) const {
  uint32_t slot = from + 1;
  return visible_.FindPrior(slot) ? slot : 0;
}

bool TLocalCursor::SkipHiddenEntries(bool forward) {
  if (!visible_mode_) return true;
  while (!visible_.Test(spot_.Record())) {
    if (!StepIndex(forward)) return false;
  }
  return true;
}

void TLocalCursor::MoveVisible(int32_t count) {
  const bool forward = count > 0;
  const uint32_t steps = uint32_t(forward ? int64_t(count) : -int64_t(count));
  uint32_t slot = physical_;
  if (forward ? AtBeginning() : AtEnd()) slot = forward ? 0 : visible_.Size() + 1;
  const bool found = forward ? visible_.FindNext(slot, steps) : visible_.FindPrior(slot, steps);
  if (found) {
    physical_ = slot;
    return SetFlags(false, false);
  }
  if (visible_count_ == 0) return SetNowhere();
  // Off the end: the place stays, on a visible record.
  if (!Visible(physical_))
    physical_ = forward ? VisibleAtOrBefore(visible_.Size()) : VisibleAtOrAfter(1);
  SetFlags(!forward, forward);
}

}  // namespace tessil
