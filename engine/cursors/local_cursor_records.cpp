// TLocalCursor: reading records, the visibility test and skipping past
// records that went away, and how far the buffer layer may read ahead.
#include <algorithm>
#include <cstring>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/cursors/local_cursor.h"
#include "engine/storage/record_prefix.h"

namespace tessil {

uint32_t TLocalCursor::CurrentRecordNumber() const {
  if (AtBeginning() && AtEnd()) return 0;
  if (InNaturalOrder()) return physical_;
  return spot_.Valid() ? spot_.Record() : 0;
}

bool TLocalCursor::ReadSlot(uint32_t slot, TReadDirection direction, uint8_t* record) {
  TDataFile& data = table_->DataFile();
  // Past the end the cache would append a record instead.
  if (slot == 0 || slot >= data.NextRecordNumber()) return false;
  reading_ = direction;
  TBuffer* buffer = data.GetBuffer(this, 0, slot, direction != TReadDirection::kNone, direction);
  reading_ = TReadDirection::kNone;
  if (buffer == nullptr) return false;
  buffer->GetData(record);
  data.ReleaseBuffer(buffer);
  if (record[kRecordStatusOffset] != kRecordDeleted && !Options().no_free_chain) {
    StoreLE<uint32_t>(record + kRecordLinkOffset, slot);
  }
  return true;
}

void TLocalCursor::ReadCurrent(TReadDirection direction) {
  for (int attempt = 0;; ++attempt) {
    if ((AtBeginning() && AtEnd()) || (!InNaturalOrder() && !spot_.Valid())) {
      std::fill(current_.begin(), current_.end(), 0);
      return;
    }
    if (ReadSlot(CurrentRecordNumber(), direction, current_.data())) return;
    if (attempt == kMaxRestarts) RaiseError(TESSIL_INDEXCORRUPT);
    // An index entry from before a change, or damage: find the place again
    // before reading.
    SyncWithTable();
  }
}

bool TLocalCursor::CurrentVisible() {
  if (AtBeginning() && AtEnd()) return false;
  // The bitmaps leave deleted records out, unless they are behind.
  if (visible_mode_) {
    return Visible(CurrentRecordNumber()) && current_[kRecordStatusOffset] != kRecordDeleted;
  }
  // Physical order shows deleted slots too; callers skip them by their state.
  return InNaturalOrder() || current_[kRecordStatusOffset] != kRecordDeleted;
}

void TLocalCursor::SkipForward() {
  if (CurrentVisible()) return;
  while (!AtEnd()) {
    Move(1);
    if (AtEnd()) break;
    ReadCurrent(TReadDirection::kForward);
    if (CurrentVisible()) return;
  }
  // Nothing visible after it: the last visible one before it, at the end.
  while (!AtBeginning()) {
    Move(-1);
    if (AtBeginning()) break;
    ReadCurrent(TReadDirection::kBackward);
    if (CurrentVisible()) return SetFlags(false, true);
  }
  SetNowhere();
}

void TLocalCursor::SkipBackward() {
  if (CurrentVisible()) return;
  while (!AtBeginning()) {
    Move(-1);
    if (AtBeginning()) break;
    ReadCurrent(TReadDirection::kBackward);
    if (CurrentVisible()) return;
  }
  while (!AtEnd()) {
    Move(1);
    if (AtEnd()) break;
    ReadCurrent(TReadDirection::kForward);
    if (CurrentVisible()) return SetFlags(true, false);
  }
  SetNowhere();
}

uint16_t TLocalCursor::NextRecord() {
  if (AtBeginning()) {
    GoFirst();
  } else {
    Move(1);
  }
  if (AtEnd()) return TESSIL_EOF;
  ReadCurrent(TReadDirection::kForward);
  SkipForward();
  return AtEnd() ? TESSIL_EOF : 0;
}

uint16_t TLocalCursor::PriorRecord() {
  if (AtEnd()) {
    GoLast();
  } else {
    Move(-1);
  }
  if (AtBeginning()) return TESSIL_BOF;
  ReadCurrent(TReadDirection::kBackward);
  SkipBackward();
  return AtBeginning() ? TESSIL_BOF : 0;
}

uint16_t TLocalCursor::Deliver(uint16_t result, uint8_t* record) const {
  if (record == nullptr) return result;
  if (result == 0) {
    std::memcpy(record, current_.data(), current_.size());
  } else {
    std::memset(record, 0, RecordSize());
  }
  return result;
}

uint16_t TLocalCursor::GetNextRecord(uint8_t* record) {
  TReadBracket bracket(*this);
  return Deliver(NextRecord(), record);
}

uint16_t TLocalCursor::GetPriorRecord(uint8_t* record) {
  TReadBracket bracket(*this);
  return Deliver(PriorRecord(), record);
}

uint16_t TLocalCursor::GetCurrentRecord(uint8_t* record) {
  TReadBracket bracket(*this);
  if (!AtBeginning() && !AtEnd()) {
    between_ = false;
    ReadCurrent(TReadDirection::kNone);
    SkipForward();
  }
  if (AtBeginning() && AtEnd()) return Deliver(TESSIL_NOCURRREC, record);
  if (AtBeginning()) return Deliver(TESSIL_BOF, record);
  return Deliver(AtEnd() ? TESSIL_EOF : 0, record);
}

uint16_t TLocalCursor::ReadRecords(bool forward, uint32_t count, const TRecordVisitor& visit) {
  TReadBracket bracket(*this);
  uint16_t result = 0;
  for (uint32_t i = 0; i < count; ++i) {
    result = forward ? NextRecord() : PriorRecord();
    if (result != 0 || !visit(current_.data())) break;
  }
  return result;
}

uint32_t TLocalCursor::IndexReadAhead(uint32_t most) const {
  const std::vector<uint32_t>& records = spot_.leaf_records;
  if (records.empty()) RaiseError(TESSIL_INDEXCORRUPT);
  const bool forward = reading_ == TReadDirection::kForward;
  const uint32_t slot = std::min<uint32_t>(spot_.slot, uint32_t(records.size()) - 1);
  // Neighbouring entries whose records lie next to each other on disk.
  uint32_t count = 1;
  while (count < most) {
    const int64_t next = forward ? int64_t(slot) + count : int64_t(slot) - count;
    if (next < 0 || next >= int64_t(records.size())) break;
    const uint32_t previous = records[size_t(forward ? next - 1 : next + 1)];
    if (records[size_t(next)] != (forward ? previous + 1 : previous - 1)) break;
    ++count;
  }
  return count;
}

uint32_t TLocalCursor::RecordsToReadAhead(uint32_t most) {
  if (reading_ == TReadDirection::kNone) return 1;
  const bool forward = reading_ == TReadDirection::kForward;
  const uint32_t record = CurrentRecordNumber();
  // A miss just past the last read continues a sequential walk, whose reads
  // grow; anything else starts small, so that a cursor reading a few records
  // does not read (and decipher) a whole leaf's worth.
  most = std::max(most, 1u);
  read_ahead_window_ =
      record == next_sequential_ ? std::min(read_ahead_window_ * 2, most) : kFirstReadAhead;
  const uint32_t limit = std::min(read_ahead_window_, most);
  uint32_t count = 1;
  if (InNaturalOrder()) {
    // Every slot is visible: the records up to the end that way.
    const uint32_t last = table_->DataFile().NextRecordNumber() - 1;
    count = std::clamp(forward ? last - physical_ + 1 : physical_, 1u, limit);
  } else {
    count = IndexReadAhead(limit);
  }
  next_sequential_ = forward ? record + count : record - count;
  CountReadAhead(count);
  return count;
}

}  // namespace tessil
