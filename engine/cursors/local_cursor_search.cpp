// TLocalCursor: searching the current index for a key, whole or by a
// leading part, and for the key of a record.
#include "consts/error_codes.h"
#include "engine/cursors/local_cursor.h"

namespace tessil {

bool TLocalCursor::SeekInRange(const uint8_t* key, TIndexSpot& spot, bool& exact) {
  exact = false;
  if (RangeEmpty()) {
    spot = {};
    return false;
  }
  if (range_.active && !range_.start.empty() && Keys().Compare(key, range_.start.data()) < 0) {
    return walker_->AtSequence(uint32_t(range_.first), spot);
  }
  const bool found = walker_->Seek(key, spot, exact);
  if (found && (!range_.active || spot.sequence <= range_.last)) return true;
  exact = false;
  if (range_.active) walker_->AtSequence(uint32_t(range_.last), spot);
  return false;
}

void TLocalCursor::KeepFlags(bool at_beginning, bool at_end) {
  if (AtBeginning() && AtEnd()) return;
  const bool first = spot_.sequence == FirstOrdinal();
  const bool last = spot_.sequence == LastOrdinal();
  SetFlags(at_beginning && first, (at_end && last) || AtEnd());
}

bool TLocalCursor::SeekKey(const uint8_t* key, bool nearest, bool keep_flags) {
  TReadBracket bracket(*this);
  const bool at_beginning = AtBeginning();
  const bool at_end = AtEnd();
  TIndexSpot& spot = sought_;
  bool exact = false;
  const bool inside = Retrying([&] { return SeekInRange(key, spot, exact); });
  if (!spot.Valid()) {
    SetNowhere();
    return false;
  }
  const bool found = inside && exact;
  if (!found && !nearest) return false;
  StandOn(std::move(spot));
  if (!inside) SetFlags(false, true);
  if (keep_flags) KeepFlags(at_beginning, at_end);
  return found;
}

void TLocalCursor::ReadFound() {
  if (AtBeginning() && AtEnd()) return;
  if (!AtEnd()) {
    // A search lands anywhere: its record alone is read. Reading on from it
    // reads ahead from the first miss, as any walk does.
    ReadCurrent(TReadDirection::kNone);
    SkipForward();
    if (!AtEnd()) return;
  }
  // Past the end: the cursor shows the last record, with the end flag.
  GoLast();
  if (AtBeginning() && AtEnd()) return;
  ReadCurrent(TReadDirection::kBackward);
  SkipBackward();
  if (!AtBeginning()) SetFlags(false, true);
}

TLocalCursor::TPlace TLocalCursor::SavePlace() const {
  return {spot_, between_, physical_, AtBeginning(), AtEnd(), current_, repositions_};
}

void TLocalCursor::RestorePlace(TPlace place) {
  spot_ = std::move(place.spot);
  between_ = place.between;
  physical_ = place.physical;
  SetFlags(place.at_beginning, place.at_end);
  current_ = std::move(place.record);
  // A change was taken in since the place was saved: its sequence number,
  // which the range's bounds are checked against, is from before it.
  if (place.repositions != repositions_) Retrying([&] { Reposition(); });
}

bool TLocalCursor::SearchLeadingPart(TKeyBytes& key, uint32_t length, bool nearest) {
  Keys().PadKeyLow(key.data(), length);
  TPlace before = nearest ? TPlace{} : SavePlace();
  SeekKey(key.data(), true);
  const bool found =
      !AtBeginning() && !AtEnd() && Keys().Compare(spot_.key.data(), key.data(), length) == 0;
  if (!found && !nearest) RestorePlace(std::move(before));
  return found;
}

bool TLocalCursor::FindKey(const TKeySearch& search, uint8_t* result) {
  if (search.key == nullptr && search.record == nullptr) return false;
  TReadBracket bracket(*this);
  const TCursorKeys& keys = Keys();
  TKeyBytes key = search.key != nullptr ? TKeyBytes(search.key, search.key + keys.KeySize())
                                        : keys.BuildKey(search.record);
  uint32_t fields = search.field_count;
  const bool leading = (fields >= 1 && fields < keys.FieldCount()) || !keys.Unique() ||
                       (fields == 0 && search.partial_length > 0);
  if (!keys.Unique() && fields == 0 && search.partial_length == 0) fields = keys.FieldCount();
  const uint32_t length =
      leading ? keys.CompareLength(fields, search.partial_length) : keys.KeySize();
  const bool found = leading ? SearchLeadingPart(key, length, search.nearest)
                             : SeekKey(key.data(), search.nearest);
  ReadFound();
  bool confirmed = found;
  if (found && !search.nearest) {
    confirmed = !AtBeginning() && !AtEnd() &&
                keys.Compare(keys.BuildKey(current_.data()).data(), key.data(), length) == 0;
  }
  if (result != nullptr) Deliver(AtBeginning() && AtEnd() ? TESSIL_NOCURRREC : 0, result);
  return confirmed;
}

bool TLocalCursor::FindRecordKey(const uint8_t* record, uint8_t* result) {
  TReadBracket bracket(*this);
  const TCursorKeys& keys = Keys();
  TKeyBytes key = keys.BuildKey(record);
  // Any record with the same field values matches, whatever its RecordID.
  const uint32_t length = keys.Unique() ? keys.KeySize() : keys.KeySize() - kRecordIDKeyTieSize;
  keys.PadKeyLow(key.data(), length);
  TIndexSpot spot;
  bool exact = false;
  const bool inside = Retrying([&] { return SeekInRange(key.data(), spot, exact); });
  if (!inside || keys.Compare(spot.key.data(), key.data(), length) != 0) return false;
  StandOn(std::move(spot));
  ReadCurrent(TReadDirection::kNone);
  SkipForward();
  // Skipping may have passed on to a record with another key.
  if (AtBeginning() || AtEnd() || keys.Compare(spot_.key.data(), key.data(), length) != 0) {
    return false;
  }
  Deliver(0, result);
  return true;
}

bool TLocalCursor::FindNearestRecord(const uint8_t* record, uint32_t field_count) {
  TReadBracket bracket(*this);
  const TCursorKeys& keys = Keys();
  TKeyBytes key = keys.BuildKey(record);
  bool found = false;
  if (field_count >= 1 && field_count < keys.FieldCount()) {
    found = SearchLeadingPart(key, keys.CompareLength(field_count), true);
  } else {
    found = SeekKey(key.data(), true);
  }
  ReadFound();
  return found;
}

}  // namespace tessil
