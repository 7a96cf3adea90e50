// TLocalCursor: the two ends, moving by records in physical and index
// order, and going to a sequence number.
#include <cstdlib>
#include <utility>

#include "engine/cursors/local_cursor.h"

namespace tessil {

void TLocalCursor::StandOn(TIndexSpot&& spot) {
  std::swap(spot_, spot);
  between_ = false;
  SetFlags(false, false);
}

void TLocalCursor::SetNowhere() {
  spot_ = {};
  between_ = false;
  physical_ = 0;
  SetFlags(true, true);
}

void TLocalCursor::GoToEdge(bool last) {
  if (InNaturalOrder()) {
    const uint32_t slots = table_->DataFile().NextRecordNumber() - 1;
    const uint32_t edge = visible_mode_ ? (last ? VisibleAtOrBefore(slots) : VisibleAtOrAfter(1))
                                        : (last ? slots : std::min(slots, 1u));
    if (edge == 0) return SetNowhere();
    physical_ = edge;
    return SetFlags(false, false);
  }
  if (RangeEmpty()) return SetNowhere();
  if (UsesKeyList()) {
    if (key_list_.empty() || !StandOnListed(last ? key_list_.size() - 1 : 0)) SetNowhere();
    return;
  }
  TIndexSpot spot;
  const bool found = Retrying([&] {
    if (range_.active)
      return walker_->AtSequence(uint32_t(last ? range_.last : range_.first), spot);
    return last ? walker_->Last(spot) : walker_->First(spot);
  });
  if (!found) return SetNowhere();
  StandOn(std::move(spot));
  if (!SkipHiddenEntries(!last)) SetNowhere();
}

void TLocalCursor::GoFirst() {
  GoToEdge(false);
}

void TLocalCursor::GoLast() {
  GoToEdge(true);
}

bool TLocalCursor::RangeAllows(const TIndexSpot& spot, bool forward) const {
  if (!range_.active) return true;
  return forward ? spot.sequence < range_.last : spot.sequence > range_.first;
}

bool TLocalCursor::StepOnce(bool forward) {
  // In a gap too: a step back reads the spot's leaf.
  if (!walker_->Refresh(spot_)) {
    // The leaf changed under the cursor without the counters telling.
    Reposition();
    if (AtBeginning() && AtEnd()) return false;
    if (AtEnd()) {
      // In the gap after the last entry: a step back lands on it.
      SetFlags(false, false);
      return !forward;
    }
  }
  if (between_) {
    between_ = false;
    // In the gap before the spot's entry: a step forward lands on it.
    if (forward) return true;
  }
  return RangeAllows(spot_, forward) && walker_->Step(spot_, forward);
}

bool TLocalCursor::StepIndex(bool forward) {
  return Retrying([&] { return StepOnce(forward); });
}

void TLocalCursor::MoveIndex(int32_t count) {
  if (UsesKeyList()) return MoveInKeyList(count);
  const bool forward = count > 0;
  // Past an edge not found yet there is nothing to step to.
  if (!spot_.Valid() && (forward ? AtEnd() : AtBeginning())) return;
  uint32_t steps = uint32_t(std::abs(int64_t(count)));
  if (forward ? AtBeginning() : AtEnd()) {
    // Before the first (after the last) record: the first step lands on it.
    forward ? GoFirst() : GoLast();
    if (AtBeginning() && AtEnd()) return;
    --steps;
  }
  bool moved = false;
  for (; steps > 0; --steps) {
    if (!StepIndex(forward) || !SkipHiddenEntries(forward)) {
      // The cursor stays on the last entry it reached.
      return SetFlags(!forward, forward);
    }
    moved = true;
  }
  if (moved) SetFlags(false, false);
}

void TLocalCursor::MoveNatural(int32_t count) {
  const uint32_t last = table_->DataFile().NextRecordNumber() - 1;
  if (last == 0) return SetNowhere();
  const bool forward = count > 0;
  if (visible_mode_) return MoveVisible(count);
  int64_t from = physical_;
  if (forward ? AtBeginning() : AtEnd()) from = forward ? 0 : int64_t(last) + 1;
  const int64_t target = from + count;
  if (target >= 1 && target <= int64_t(last)) {
    physical_ = uint32_t(target);
    return SetFlags(false, false);
  }
  // Off the end: the place stays, within the records there are.
  if (physical_ == 0 || physical_ > last) physical_ = forward ? last : 1;
  SetFlags(!forward, forward);
}

void TLocalCursor::Move(int32_t count) {
  if (count == 0) return;
  InNaturalOrder() ? MoveNatural(count) : MoveIndex(count);
}

void TLocalCursor::MoveBy(int32_t count) {
  TReadBracket bracket(*this);
  Move(count);
}

void TLocalCursor::MoveToBeginning() {
  TReadBracket bracket(*this);
  GoFirst();
  if (!AtEnd()) SetFlags(true, false);
}

void TLocalCursor::MoveToEnd() {
  TReadBracket bracket(*this);
  GoLast();
  if (!AtBeginning()) SetFlags(false, true);
}

bool TLocalCursor::GotoSequenceNumber(int32_t sequence) {
  TReadBracket bracket(*this);
  const int64_t last = !InNaturalOrder() ? LastOrdinal() - FirstOrdinal() + 1
                       : visible_mode_   ? int64_t(visible_count_)
                                         : int64_t(table_->DataFile().NextRecordNumber()) - 1;
  if (sequence < 1 || sequence > last) {
    sequence < 1 ? MoveToBeginning() : MoveToEnd();
    return false;
  }
  if (InNaturalOrder()) {
    uint32_t slot = 0;
    if (visible_mode_ && !VisibleSet().FindNext(slot, uint32_t(sequence))) {
      MoveToEnd();
      return false;
    }
    physical_ = visible_mode_ ? slot : uint32_t(sequence);
    SetFlags(false, false);
  } else {
    TIndexSpot spot;
    const uint32_t ordinal = uint32_t(FirstOrdinal() + sequence - 1);
    if (!Retrying([&] { return walker_->AtSequence(ordinal, spot); })) {
      MoveToEnd();
      return false;
    }
    StandOn(std::move(spot));
  }
  ReadCurrent(TReadDirection::kForward);
  SkipForward();
  if (AtBeginning() || AtEnd()) return false;
  if (InNaturalOrder() && !visible_mode_) return physical_ == uint32_t(sequence);
  return GetSequenceNumber() == sequence;
}

}  // namespace tessil
