// TLocalCursor: moving through the visible set. In physical order the
// bitmap itself is walked (whole words at a time); in index order the
// entries whose records it leaves out are passed over without reading the
// records.
//
// The visible set may be due: a cursor before the first or after the last
// record whose one filter is a single key span of an index knows its count
// from the subtree counts alone, and builds the bitmaps when an operation
// first asks which records are visible (every move off an edge does), so
// that a count reads no leaf page.
#include "engine/cursors/local_cursor.h"

namespace tessil {

std::optional<uint32_t> TLocalCursor::CountFromIndexes() {
  // A cursor on a record must know at once whether the record stays.
  if (range_.active || !(AtBeginning() || AtEnd())) return std::nullopt;
  const TFilter* only = nullptr;
  for (const auto& filter : filters_) {
    if (!filter->Active()) continue;
    if (only != nullptr) return std::nullopt;
    only = filter.get();
  }
  TConditionIndexes indexes(*table_);
  TFilterAnalysis analysis(indexes, Fields());
  TFilterRecordHost host = RecordHost(indexes);
  TBitmapBuilder builder(analysis, indexes, *this, host, LocaleID());
  return builder.CountFromIndexes(*only);
}

const TRecordsBitmap& TLocalCursor::VisibleSet() {
  BuildDueBitmaps();
  return visible_;
}

void TLocalCursor::BuildDueBitmaps() {
  if (!bitmaps_due_) return;
  TReadBracket bracket(*this);
  // Synchronising may have built them already.
  if (bitmaps_due_) Retrying([&] { BuildVisibleSet(); });
}

uint32_t TLocalCursor::VisibleAtOrAfter(uint32_t from) {
  uint32_t slot = from == 0 ? 0 : from - 1;
  return VisibleSet().FindNext(slot) ? slot : 0;
}

uint32_t TLocalCursor::VisibleAtOrBefore(uint32_t from) {
  uint32_t slot = from + 1;
  return VisibleSet().FindPrior(slot) ? slot : 0;
}

bool TLocalCursor::SkipHiddenEntries(bool forward) {
  if (!visible_mode_) return true;
  while (!VisibleSet().Test(spot_.Record())) {
    if (!StepIndex(forward)) return false;
  }
  return true;
}

void TLocalCursor::MoveVisible(int32_t count) {
  const bool forward = count > 0;
  const uint32_t steps = uint32_t(forward ? int64_t(count) : -int64_t(count));
  const TRecordsBitmap& visible = VisibleSet();
  uint32_t slot = physical_;
  if (forward ? AtBeginning() : AtEnd()) slot = forward ? 0 : visible.Size() + 1;
  const bool found = forward ? visible.FindNext(slot, steps) : visible.FindPrior(slot, steps);
  if (found) {
    physical_ = slot;
    return SetFlags(false, false);
  }
  if (visible_count_ == 0) return SetNowhere();
  // Off the end: the place stays, on a visible record.
  if (!Visible(physical_))
    physical_ = forward ? VisibleAtOrBefore(visible.Size()) : VisibleAtOrAfter(1);
  SetFlags(!forward, forward);
}

}  // namespace tessil
