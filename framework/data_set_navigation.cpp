// The ring of record buffers: filling it from the source, moving through it,
// and bookmarks.
#include <algorithm>
#include <utility>

#include "engine/core/engine_error.h"
#include "framework/data_set.h"
#include "framework/framework_messages.h"

namespace tessil {

// This is null whenever the ring holds no records.
uint8_t* TDataSet::ActiveBuffer() const {
  if (record_count_ == 0 || buffers_.empty()) return nullptr;
  return buffers_[static_cast<size_t>(active_record_)].get();
}

bool TDataSet::IsEmpty() const {
  return record_count_ == 0 && state_ != TDataSetState::dsInsert;
}

// An index outside the buffered records is ignored.
void TDataSet::SetActiveRecord(int index) {
  if (index >= 0 && index < record_count_) active_record_ = index;
}

// buffers_ holds count + 1 entries, including the spare.
void TDataSet::SetBufferCount(int count) {
  if (count == buffer_count_) return;
  // One buffer more than the count: GetNextRecord reads into the spare one.
  while (static_cast<int>(buffers_.size()) < count + 1)
    buffers_.push_back(AllocRecordBuffer());
  if (record_count_ > count) {
    // Keep the active record: drop records before it first, then after it.
    const int drop_front = std::min(active_record_, record_count_ - count);
    for (int i = 0; i < drop_front; ++i)
      MoveBuffer(0, record_count_ - 1);
    active_record_ -= drop_front;
    record_count_ = count;
    CursorPosChanged();
  }
  buffers_.resize(static_cast<size_t>(count) + 1);
  buffer_count_ = count;
  // While browsing, a grown ring is filled forward first, then backward.
  if (state_ == TDataSetState::dsBrowse && record_count_ > 0) {
    GetNextRecords();
    GetPriorRecords();
    DataEvent(TDataEvent::deDataSetChange);
  }
}

// The ring rotates: the buffer at `from` lands at `to`, and the buffers between shift one step
// toward `from`. For example, MoveBuffer(0, 3) turns [a,b,c,d] into [b,c,d,a].
void TDataSet::MoveBuffer(int from, int to) {
  if (from == to) return;
  auto moved = std::move(buffers_[static_cast<size_t>(from)]);
  if (from < to) {
    for (int i = from; i < to; ++i)
      buffers_[static_cast<size_t>(i)] = std::move(buffers_[static_cast<size_t>(i) + 1]);
  } else {
    for (int i = from; i > to; --i)
      buffers_[static_cast<size_t>(i)] = std::move(buffers_[static_cast<size_t>(i) - 1]);
  }
  buffers_[static_cast<size_t>(to)] = std::move(moved);
}

// The buffers stay allocated and only the counters are reset. current_record_ = -1 makes the next
// SetCurrentRecord always reposition the cursor.
void TDataSet::ClearBuffers() {
  record_count_ = 0;
  active_record_ = 0;
  current_record_ = -1;
  bof_ = true;
  eof_ = true;
}

void TDataSet::ActivateBuffers() {
  record_count_ = 1;
  active_record_ = 0;
  current_record_ = 0;
  bof_ = false;
  eof_ = false;
}

// Real records are found by their buffer data, while BOF and EOF buffers send the cursor to the
// matching end.
void TDataSet::SetCurrentRecord(int index) {
  if (current_record_ == index) return;
  uint8_t* buffer = buffers_[static_cast<size_t>(index)].get();
  switch (GetBookmarkFlag(buffer)) {
    case TBookmarkFlag::bfCurrent:
    case TBookmarkFlag::bfInserted:
      InternalSetToRecord(buffer);
      break;
    case TBookmarkFlag::bfBOF:
      InternalFirst();
      break;
    case TBookmarkFlag::bfEOF:
      InternalLast();
      break;
  }
  current_record_ = index;
}

void TDataSet::UpdateCursorPos() {
  if (record_count_ > 0) SetCurrentRecord(active_record_);
}

// The cursor is placed on the last buffered record, then the next record is read into the spare at
// index record_count_. With a full ring of 3 and active 1, old slot 0 becomes the spare and active
// drops to 0, so it keeps pointing at the same record.
bool TDataSet::GetNextRecord() {
  if (record_count_ > 0) SetCurrentRecord(record_count_ - 1);
  uint8_t* spare = buffers_[static_cast<size_t>(record_count_)].get();
  if (GetRecord(spare, TGetMode::gmNext, true) != TGetResult::grOK) {
    CursorPosChanged();
    return false;
  }
  if (record_count_ == 0) {
    ActivateBuffers();
  } else if (record_count_ < buffer_count_) {
    ++record_count_;
  } else {
    // The ring is full: the first buffer becomes the spare.
    MoveBuffer(0, record_count_);
    if (active_record_ > 0) --active_record_;
  }
  current_record_ = record_count_ - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (record_count_ > 0) SetCurrentRecord(0);
  uint8_t* spare = buffers_[static_cast<size_t>(record_count_)].get();
  if (GetRecord(spare, TGetMode::gmPrior, true) != TGetResult::grOK) {
    CursorPosChanged();
    return false;
  }
  if (record_count_ == 0) {
    ActivateBuffers();
  } else {
    // The new record goes to the front and active shifts with its record. When the ring is full
    // the last record falls into the spare slot; if that was the active one, active stays on the
    // new last row.
    MoveBuffer(record_count_, 0);
    if (record_count_ < buffer_count_) {
      ++record_count_;
      ++active_record_;
    } else if (active_record_ < record_count_ - 1) {
      ++active_record_;
    }
  }
  current_record_ = 0;
  return true;
}

void TDataSet::GetNextRecords() {
  while (record_count_ < buffer_count_ && GetNextRecord()) {
  }
}

void TDataSet::GetPriorRecords() {
  while (record_count_ < buffer_count_ && GetPriorRecord()) {
  }
}

// The ring is rebuilt around the cursor, trying the current record, then the next, then the prior.
// If none is found the ring stays empty.
void TDataSet::Resync() {
  const int keep_before = active_record_;
  ClearBuffers();
  uint8_t* first = buffers_[0].get();
  bool found = GetRecord(first, TGetMode::gmCurrent, false) == TGetResult::grOK;
  if (!found) found = GetRecord(first, TGetMode::gmNext, false) == TGetResult::grOK;
  if (!found) found = GetRecord(first, TGetMode::gmPrior, false) == TGetResult::grOK;
  if (found) {
    ActivateBuffers();
    // The active record keeps its row in the ring where it can.
    for (int i = 0; i < keep_before && GetPriorRecord(); ++i) {
    }
    GetNextRecords();
    GetPriorRecords();
  }
  DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  InternalFirst();
  GetNextRecord();
  GetNextRecords();
  bof_ = true;
  eof_ = record_count_ == 0;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  InternalLast();
  GetPriorRecord();
  GetPriorRecords();
  eof_ = true;
  bof_ = record_count_ == 0;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterScroll();
}

// The result is the signed number of rows moved. Trace: 3 records, active 1, distance 5 and no
// further source records gives one step to row 2, then GetNextRecord fails, eof_ is set and the
// result is 1.
int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  if ((distance > 0 && eof_) || (distance < 0 && bof_) || distance == 0) return 0;
  DoBeforeScroll();
  bof_ = false;
  eof_ = false;
  int moved = 0;
  for (; distance > 0; --distance, ++moved) {
    if (active_record_ < record_count_ - 1) {
      ++active_record_;
    } else if (GetNextRecord()) {
      active_record_ = record_count_ - 1;
    } else {
      eof_ = true;
      break;
    }
  }
  for (; distance < 0; ++distance, --moved) {
    if (active_record_ > 0) {
      --active_record_;
    } else if (GetPriorRecord()) {
      active_record_ = 0;
    } else {
      bof_ = true;
      break;
    }
  }
  DataEvent(TDataEvent::deDataSetScroll, moved);
  DoAfterScroll();
  return moved;
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  FireBefore(BeforeRefresh);
  UpdateCursorPos();
  InternalRefresh();
  Resync();
  Fire(AfterRefresh);
}

// Inserted, BOF and EOF buffers yield an empty bookmark.
TBookmark TDataSet::GetBookmark() const {
  TBookmark bookmark;
  const uint8_t* buffer = ActiveBuffer();
  if (buffer != nullptr && GetBookmarkFlag(buffer) == TBookmarkFlag::bfCurrent) {
    GetBookmarkData(buffer, bookmark);
  }
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark);
  Resync();
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) {
  return !bookmark.empty();
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // An empty bookmark sorts after any non-empty one, and two empty bookmarks compare equal.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  return a == b ? 0 : (a < b ? -1 : 1);
}

}  // namespace tessil
