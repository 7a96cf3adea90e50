// Reading records through the cursor into the ring's buffers, record
// numbers, bookmarks and counts.
#include <cstring>
#include <string>

#include "components/tessil_data_set.h"
#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/tables/data_directory.h"

namespace tessil {
namespace {

constexpr uint32_t kFlagOffset = 4;  // within the record information

bool FilterRecordCounts() {
  return TDataEngine::Instance().settings.filter_record_counts;
}

}  // namespace

int32_t TTESSILDataSet::RecordNumberOf(const uint8_t* buffer) const {
  return LoadLE<int32_t>(buffer + record_info_offset_);
}

void TTESSILDataSet::SetRecordNumber(uint8_t* buffer, int32_t number) {
  StoreLE<int32_t>(buffer + record_info_offset_, number);
}

TGetResult TTESSILDataSet::GetRecord(uint8_t* buffer, TGetMode mode, bool check) {
  if (cursor_ == nullptr) return TGetResult::grError;
  uint16_t result = 0;
  switch (mode) {
    case TGetMode::gmCurrent:
      result = cursor_->GetCurrentRecord(buffer);
      break;
    case TGetMode::gmNext:
      result = cursor_->GetNextRecord(buffer);
      break;
    case TGetMode::gmPrior:
      result = cursor_->GetPriorRecord(buffer);
      break;
  }
  SetRecordNumber(buffer, cursor_->GetSequenceNumber());
  if (result == 0) {
    SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
    CalculateFields(buffer);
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
  std::memset(buffer, 0, buffer_size_);
  cursor_->InitRecord(buffer);
}

void TTESSILDataSet::InitRecord(uint8_t* buffer) {
  TTESSILBaseDataSet::InitRecord(buffer);
  SetRecordNumber(buffer, 0);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfInserted);
}

void TTESSILDataSet::ClearCalcFields(uint8_t* buffer) {
  std::memset(buffer + record_size_, 0, record_info_offset_ - record_size_);
}

void TTESSILDataSet::GetBookmarkData(const uint8_t* buffer, TBookmark& bookmark) const {
  bookmark.assign(buffer + bookmark_offset_, buffer + bookmark_offset_ + bookmark_size_);
}

void TTESSILDataSet::SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) {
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
  if (bookmark.size() != bookmark_size_) return;
  cursor_->GotoPosition(bookmark.data());
}

void TTESSILDataSet::InternalSetToRecord(uint8_t* buffer) {
  cursor_->GotoPosition(buffer + bookmark_offset_);
}

bool TTESSILDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (cursor_ == nullptr || bookmark.size() != bookmark_size_) return false;
  CursorPosChanged();
  return cursor_->GotoPosition(bookmark.data());
}

int TTESSILDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() || b.empty()) return TDataSet::CompareBookmarks(a, b);
  if (cursor_ == nullptr || a.size() != bookmark_size_ || b.size() != bookmark_size_) return 0;
  return cursor_->ComparePositions(a.data(), b.data());
}

void TTESSILDataSet::InternalRefresh() {
  cursor_->RefreshCursor();
}

int TTESSILDataSet::GetRecordCount() {
  CheckActive();
  const bool filtering = expression_filter_ != nullptr || callback_filter_ != nullptr;
  if (!FilterRecordCounts() && filtering) return cursor_->GetTableRecordCount();
  return GetTotalRecordCount();
}

int TTESSILDataSet::GetTotalRecordCount() {
  return cursor_->GetRecordCount();
}

bool TTESSILDataSet::IsSequenced() const {
  if (!FilterRecordCounts()) return cursor_ != nullptr;
  return cursor_ != nullptr && expression_filter_ == nullptr && callback_filter_ == nullptr;
}

int TTESSILDataSet::GetRecNo() const {
  const uint8_t* buffer = State() == TDataSetState::dsCalcFields ? CalcBuffer() : ActiveBuffer();
  return buffer != nullptr ? RecordNumberOf(buffer) : 0;
}

void TTESSILDataSet::SetRecNoValue(int recno) {
  CheckBrowseMode();
  if (recno == GetRecNo()) return;
  DoBeforeScroll();
  if (cursor_->GotoSequenceNumber(recno)) {
    CursorPosChanged();
    Resync();
  }
  DoAfterScroll();
}

}  // namespace tessil
