// Reading records through the cursor into the ring's buffers, record
// numbers, bookmarks and counts.
#include <cstring>
#include <string>

#include "components/tessil_data_set.h"
#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/storage/record_prefix.h"
#include "engine/tables/data_directory.h"

namespace tessil {
namespace {

// Offset of the bookmark flag byte past record_info_offset_. The first four bytes there hold the
// int32 record number, so the flag sits right after it.
constexpr uint32_t kFlagOffset = 4;  // within the record information

// Read from the engine's settings on every call, so a change made through the engine component
// applies to the next count without reopening.
bool FilterRecordCounts() {
  return TDataEngine::Instance().settings.filter_record_counts;
}

}  // namespace

// The record number is stored little-endian at the start of the record information area, after the
// calculated fields. GetRecNo reads it from the active or calc buffer.
int32_t TTESSILDataSet::RecordNumberOf(const uint8_t* buffer) const {
  return LoadLE<int32_t>(buffer + record_info_offset_);
}

void TTESSILDataSet::SetRecordNumber(uint8_t* buffer, int32_t number) {
  StoreLE<int32_t>(buffer + record_info_offset_, number);
}

// Reads one record in the given direction; any mode other than current or next reads the prior
// record. Answers the cursor's status code, 0 on success.
uint16_t TTESSILDataSet::ReadFromCursor(uint8_t* buffer, TGetMode mode) {
  const auto read = [&] {
    switch (mode) {
      case TGetMode::gmCurrent:
        return cursor_->GetCurrentRecord(buffer);
      case TGetMode::gmNext:
        return cursor_->GetNextRecord(buffer);
      case TGetMode::gmPrior:
        break;
    }
    return cursor_->GetPriorRecord(buffer);
  };
  uint16_t result = read();
  // Physical order passes over the slots of deleted records, which the
  // dataset never shows.
  if (!cursor_->InNaturalOrder()) return result;
  // In natural order a deleted slot is skipped by reading again in the same direction. Example:
  // gmNext lands on a deleted slot and loops once more, giving the following live record or EOF.
  // gmCurrent has nothing to step to, so a deleted current record reports TESSIL_NOCURRREC.
  while (result == 0 && buffer[kRecordStatusOffset] == kRecordDeleted) {
    if (mode == TGetMode::gmCurrent) return TESSIL_NOCURRREC;
    result = read();
  }
  return result;
}

// Fills the buffer with a record and its trailing information: record number, current flag,
// calculated fields and the cursor position used as bookmark. BOF and EOF are ordinary results;
// other codes raise through the engine only when check is set.
TGetResult TTESSILDataSet::GetRecord(uint8_t* buffer, TGetMode mode, bool check) {
  if (cursor_ == nullptr) return TGetResult::grError;
  const uint16_t result = ReadFromCursor(buffer, mode);
  // The cursor's sequence number becomes the record number GetRecNo reports for this buffer.
  SetRecordNumber(buffer, cursor_->GetSequenceNumber());
  if (result == 0) {
    SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
    CalculateFields(buffer);
    // The position is stored at bookmark_offset_, so GetBookmarkData and InternalSetToRecord can
    // bring the cursor back to this record later.
    cursor_->GetPosition(buffer + bookmark_offset_);
    return TGetResult::grOK;
  }
  if (result == TESSIL_BOF) return TGetResult::grBOF;
  if (result == TESSIL_EOF) return TGetResult::grEOF;
  if (check) {
    TDataEngine::Instance().RaiseError(
        result, {.database = cursor_->Directory().DatabaseName(), .table = cursor_->TableName()});
  }
  return TGetResult::grError;
}

void TTESSILDataSet::InternalFirst() {
  cursor_->MoveToBeginning();
}

void TTESSILDataSet::InternalLast() {
  cursor_->MoveToEnd();
}

void TTESSILDataSet::InternalInitRecord(uint8_t* buffer) {
  // Zeroes the whole buffer, calculated fields and record information included, before the cursor
  // fills in its record defaults.
  std::memset(buffer, 0, buffer_size_);
  cursor_->InitRecord(buffer);
}

void TTESSILDataSet::InitRecord(uint8_t* buffer) {
  TTESSILBaseDataSet::InitRecord(buffer);
  // A new record has no sequence number yet, so it reports 0 and is flagged as inserted.
  SetRecordNumber(buffer, 0);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfInserted);
}

void TTESSILDataSet::ClearCalcFields(uint8_t* buffer) {
  // Calculated fields lie between the end of the record data and the record information, so only
  // that range is cleared.
  std::memset(buffer + record_size_, 0, record_info_offset_ - record_size_);
}

void TTESSILDataSet::GetBookmarkData(const uint8_t* buffer, TBookmark& bookmark) const {
  bookmark.assign(buffer + bookmark_offset_, buffer + bookmark_offset_ + bookmark_size_);
}

void TTESSILDataSet::SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) {
  // A shorter bookmark leaves the rest of the slot zeroed, and a longer one is cut to
  // bookmark_size_, so the write stays inside the slot.
  std::memset(buffer + bookmark_offset_, 0, bookmark_size_);
  std::memcpy(buffer + bookmark_offset_, bookmark.data(),
              std::min<size_t>(bookmark.size(), bookmark_size_));
}

TBookmarkFlag TTESSILDataSet::GetBookmarkFlag(const uint8_t* buffer) const {
  return static_cast<TBookmarkFlag>(buffer[record_info_offset_ + kFlagOffset]);
}

void TTESSILDataSet::SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) {
  buffer[record_info_offset_ + kFlagOffset] = static_cast<uint8_t>(flag);
}

void TTESSILDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  // A bookmark of any other size is ignored rather than handed to the cursor, which reads
  // bookmark_size_ bytes from it.
  if (bookmark.size() != bookmark_size_) return;
  cursor_->GotoPosition(bookmark.data());
}

void TTESSILDataSet::InternalSetToRecord(uint8_t* buffer) {
  cursor_->GotoPosition(buffer + bookmark_offset_);
}

bool TTESSILDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (cursor_ == nullptr || bookmark.size() != bookmark_size_) return false;
  // Marks the cursor position as changed, since GotoPosition moves the cursor while it checks the
  // bookmark.
  CursorPosChanged();
  return cursor_->GotoPosition(bookmark.data());
}

int TTESSILDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Empty bookmarks are left to the base comparison; with a closed cursor or a mis-sized bookmark
  // the two compare as equal (0).
  if (a.empty() || b.empty()) return TDataSet::CompareBookmarks(a, b);
  if (cursor_ == nullptr || a.size() != bookmark_size_ || b.size() != bookmark_size_) return 0;
  return cursor_->ComparePositions(a.data(), b.data());
}

void TTESSILDataSet::InternalRefresh() {
  cursor_->RefreshCursor();
}

bool TTESSILDataSet::CountsThroughVisibleSet() const {
  return cursor_->InVisibleSetMode() || cursor_->InNaturalOrder();
}

int TTESSILDataSet::GetRecordCount() {
  CheckActive();
  // Without filtered counts, a cursor in visible-set mode or natural order answers with the
  // table's count; otherwise the cursor's own count, the same as GetTotalRecordCount.
  if (!FilterRecordCounts() && CountsThroughVisibleSet()) return cursor_->GetTableRecordCount();
  return GetTotalRecordCount();
}

int TTESSILDataSet::GetTotalRecordCount() {
  return cursor_->GetRecordCount();
}

bool TTESSILDataSet::IsSequenced() const {
  if (cursor_ == nullptr) return false;
  // Natural order outside visible-set mode is not sequenced. Otherwise the dataset is sequenced
  // unless filtered counts are on and the cursor counts through its visible set.
  if (cursor_->InNaturalOrder() && !cursor_->InVisibleSetMode()) return false;
  return !FilterRecordCounts() || !CountsThroughVisibleSet();
}

int TTESSILDataSet::GetRecNo() const {
  // In the calc-fields state the number comes from the calc buffer being filled; with no buffer at
  // all the answer is 0.
  const uint8_t* buffer = State() == TDataSetState::dsCalcFields ? CalcBuffer() : ActiveBuffer();
  return buffer != nullptr ? RecordNumberOf(buffer) : 0;
}

void TTESSILDataSet::SetRecNoValue(int recno) {
  CheckBrowseMode();
  // Asking for the current number does nothing, not even the scroll events.
  if (recno == GetRecNo()) return;
  DoBeforeScroll();
  // When the cursor cannot reach the number, no resync happens, but both scroll events still run.
  if (cursor_->GotoSequenceNumber(recno)) {
    CursorPosChanged();
    Resync();
  }
  DoAfterScroll();
}

}  // namespace tessil
