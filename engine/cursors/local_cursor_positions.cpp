// TLocalCursor: positions, sequence numbers and counts, switching the
// current index and going to another cursor's record.
#include <cstring>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/names.h"
#include "engine/cursors/local_cursor.h"

namespace tessil {

// In physical order the position is the slot number as four little-endian bytes, or 0 when the
// cursor stands nowhere. In index order it is the current key, or a key-sized run of zeros when
// there is no valid spot.
void TLocalCursor::GetPosition(uint8_t* position) const {
  const bool none = AtBeginning() && AtEnd();
  if (InNaturalOrder()) return StoreLE<uint32_t>(position, none ? 0 : physical_);
  if (none || !spot_.Valid()) {
    std::memset(position, 0, Keys().KeySize());
  } else {
    std::memcpy(position, spot_.key.data(), spot_.key.size());
  }
}

// Returns true when the cursor lands on exactly the saved position. With keep_flags it returns
// true whatever it lands on, and in physical order it leaves the flags as they were.
bool TLocalCursor::GotoPosition(const uint8_t* position, bool keep_flags) {
  TReadBracket bracket(*this);
  if (!InNaturalOrder()) {
    SeekKey(position, true, keep_flags);
    ReadCurrent(TReadDirection::kForward);
    // SkipForward passes a record that is not visible, so the cursor may end on a later key; the
    // memcmp below tells the two apart.
    SkipForward();
    const bool there = !AtBeginning() && !AtEnd() &&
                       std::memcmp(spot_.key.data(), position, spot_.key.size()) == 0;
    return keep_flags || there;
  }
  const uint32_t last = table_->DataFile().NextRecordNumber() - 1;
  const uint32_t wanted = LoadLE<uint32_t>(position);
  if (last == 0) {
    SetNowhere();
    return keep_flags;
  }
  // For example, saved slot 40 in a table whose last slot is 30 becomes 30, and saved slot 0
  // becomes 1.
  physical_ = std::clamp(wanted, 1u, last);
  if (visible_mode_) {
    // Takes the nearest visible slot at or after it, else the nearest one before it. With slots 3
    // and 9 visible, wanted 5 gives 9.
    const uint32_t nearest = VisibleAtOrAfter(physical_);
    physical_ = nearest != 0 ? nearest : VisibleAtOrBefore(physical_);
    if (physical_ == 0) {
      SetNowhere();
      return keep_flags;
    }
  }
  if (!keep_flags) SetFlags(false, false);
  ReadCurrent(TReadDirection::kForward);
  // Landing on a visible slot other than the saved one counts as a miss.
  return keep_flags || physical_ == wanted;
}

// In index order the result is the spot's ordinal counted from the range's first ordinal. With a
// range starting at ordinal 11, ordinal 13 gives 3. Physical order outside visible mode gives 0.
int32_t TLocalCursor::GetSequenceNumber() const {
  if (AtBeginning() || AtEnd()) return 0;
  // Among the visible records, which the bitmap counts without reading.
  if (InNaturalOrder()) return visible_mode_ ? int32_t(visible_.CountThrough(physical_)) : 0;
  if (!spot_.Valid()) return 0;
  return int32_t(int64_t(spot_.sequence) - FirstOrdinal() + 1);
}

int32_t TLocalCursor::GetPhysicalRecordNumber() const {
  return int32_t(CurrentRecordNumber());
}

int32_t TLocalCursor::GetRecordCount() {
  TReadBracket bracket(*this);
  if (visible_mode_) return int32_t(visible_count_);
  if (!range_.active) return int32_t(table_->DataFile().RecordCount());
  // A reversed range has last below first (ComputeRangeOrdinals sets 1 and 0), so the max keeps
  // the count from going negative.
  return int32_t(std::max<int64_t>(range_.last - range_.first + 1, 0));
}

int32_t TLocalCursor::GetTableRecordCount() {
  TReadBracket bracket(*this);
  return int32_t(table_->DataFile().RecordCount());
}

int32_t TLocalCursor::GetLastRecordNumber() {
  TReadBracket bracket(*this);
  return int32_t(table_->DataFile().NextRecordNumber() - 1);
}

int64_t TLocalCursor::GetTableSize() {
  if (!IsOpen()) return 0;
  TBlobFile* blobs = table_->BlobFile();
  return table_->DataFile().Size() + table_->IndexFile().Size() +
         (blobs != nullptr ? blobs->Size() : 0);
}

void TLocalCursor::SwitchIndex(std::string_view name) {
  if (!InNaturalOrder() && SameName(name, CurrentIndex().name)) return;
  const TIndexFile& index = table_->IndexFile();
  for (uint8_t number = 0; number < kIndexDefinitionCount; ++number) {
    if (index.IsDefined(number) && SameName(index.Definition(number).name, name)) {
      return SwitchIndexNumber(number);
    }
  }
  RaiseError(TESSIL_INVALIDINDEXNAME, {}, name);
}

void TLocalCursor::SwitchIndexNumber(uint8_t number) {
  if (number == IndexNumber()) return;
  if (number != kNaturalOrder && !table_->IndexFile().IsDefined(number)) {
    RaiseError(TESSIL_INVALIDINDEXNAME, {}, std::to_string(number));
  }
  TReadBracket bracket(*this);
  const bool at_beginning = AtBeginning();
  const bool at_end = AtEnd();
  // The record must be read before SelectIndex, because its key in the new index is built from
  // current_ below.
  if (!at_beginning && !at_end) ReadCurrent(TReadDirection::kNone);
  // Taken before the switch, while spot_ still belongs to the old index.
  const uint32_t record_number = CurrentRecordNumber();
  SelectIndex(number);
  // The range went with the old index.
  if (visible_mode_) Retrying([&] { RebuildVisibleSet(); });
  // A cursor before the first or after the last record stays at that edge of the new order, and
  // one standing nowhere stays nowhere.
  if (at_beginning || at_end) {
    // Before the first or after the last record of the new order.
    if (at_beginning && at_end) return SetNowhere();
    return at_end ? MoveToEnd() : MoveToBeginning();
  }
  // The record stood on, found again in the new order.
  if (InNaturalOrder()) {
    physical_ = record_number;
    return SetFlags(false, false);
  }
  SeekKey(Keys().BuildKey(current_.data()).data(), true);
}

void TLocalCursor::SyncToCursor(TDataCursor& other) {
  // A cursor on a table of another record shape holds no record of this
  // one, and its record would not fit this cursor's buffer.
  if (other.RecordSize() != RecordSize()) RaiseError(TESSIL_RECNOTFOUND);
  TReadBracket bracket(*this);
  std::vector<uint8_t> record(RecordSize());
  // A nonzero result means the other cursor has no record to give.
  if (other.GetCurrentRecord(record.data()) != 0) RaiseError(TESSIL_RECNOTFOUND);
  if (InNaturalOrder()) {
    physical_ = uint32_t(other.GetPhysicalRecordNumber());
    // A record this cursor's filters leave out is none of its records.
    if (!Visible(physical_)) RaiseError(TESSIL_RECNOTFOUND);
    SetFlags(false, false);
    return ReadCurrent(TReadDirection::kNone);
  }
  const TKeyBytes key = Keys().BuildKey(record.data());
  const bool found = SeekKey(key.data(), false);
  if (found) {
    ReadCurrent(TReadDirection::kForward);
    SkipForward();
  }
  // The seek and SkipForward may end on a later key. Only an equal key counts as the other
  // cursor's record.
  const bool same = found && !AtBeginning() && !AtEnd() &&
                    Keys().Compare(Keys().BuildKey(current_.data()).data(), key.data()) == 0;
  if (!same) RaiseError(TESSIL_RECNOTFOUND);
}

}  // namespace tessil
