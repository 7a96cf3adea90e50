#include "components/tessil_blob_stream.h"

#include <algorithm>
#include <limits>

#include "components/tessil_base_data_set.h"
#include "consts/component_messages.h"
#include "engine/core/engine_error.h"
#include "engine/cursors/data_cursor.h"
#include "framework/field.h"

namespace tessil {
namespace {

constexpr int64_t kLargestPosition = std::numeric_limits<int32_t>::max();

bool IsTemporaryState(TDataSetState state) {
  return state == TDataSetState::dsFilter || state == TDataSetState::dsOldValue;
}

bool IsEditingState(TDataSetState state) {
  return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert ||
         state == TDataSetState::dsSetKey;
}

TTESSILBaseDataSet& EngineDataSetOf(TField& field) {
  auto* data_set = dynamic_cast<TTESSILBaseDataSet*>(field.DataSet());
  if (data_set == nullptr) throw DatabaseError(kNotEngineDataSet, field.FieldName());
  return *data_set;
}

// How the cursor opens the value for a stream asked to `mode` in `state`.
// Raises for a write that the field or the state refuses, unless the
// dataset `reads_outside_edits` (the stream then only reads).
TBlobOpenMode CursorOpenMode(const TField& field, bool reads_outside_edits, TBlobStreamMode mode,
                             TDataSetState state) {
  if (mode == TBlobStreamMode::bmRead) return TBlobOpenMode::kRead;
  if (field.ReadOnly()) throw DatabaseError(kFieldCannotBeModified, field.FieldName());
  if (IsEditingState(state)) return TBlobOpenMode::kReadWrite;
  if (!reads_outside_edits) throw EDatabaseError(kNotEditing);
  return TBlobOpenMode::kRead;
}

// A count the cursor's 32-bit BLOB operations take; larger ones reach past
// any value's end.
uint32_t CursorCount(int64_t count) {
  return static_cast<uint32_t>(std::min<int64_t>(count, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

TTESSILBlobStream::TTESSILBlobStream(TField& field, TBlobStreamMode mode)
    : field_(field), data_set_(&EngineDataSetOf(field)) {
  Open(mode);
}

void TTESSILBlobStream::Open(TBlobStreamMode mode) {
  record_ = data_set_->GetActiveBuffer();
  cursor_ = data_set_->Cursor();
  if (record_ == nullptr || cursor_ == nullptr) return;
  field_number_ = data_set_->FieldNumber(field_);
  const TDataSetState state = data_set_->State();
  temporary_ = IsTemporaryState(state);
  if (temporary_ || !data_set_->BlobModified(field_number_)) {
    const TBlobOpenMode open_mode =
        CursorOpenMode(field_, data_set_->ReadsBlobsOutsideEdits(), mode, state);
    writable_ = open_mode == TBlobOpenMode::kReadWrite;
    // A value opened in an edit goes when the edit ends, also one opened
    // for reading that a later stream of the edit changes.
    cursor_->OpenBlob(field_number_, record_, false, open_mode, IsEditingState(state));
    opened_value_ = true;
  } else {
    // The value a stream of this edit changed: open for writing already.
    writable_ = mode != TBlobStreamMode::bmRead;
  }
  opened_ = true;
  if (mode == TBlobStreamMode::bmWrite && writable_) {
    try {
      SetSize(0);
    } catch (...) {
      Detach();
      throw;
    }
  }
  data_set_->AttachBlobStream(this);
}

TTESSILBlobStream::~TTESSILBlobStream() {
  if (!opened_) return;
  data_set_->DetachBlobStream(this);
  try {
    if (modified_) data_set_->MarkBlobModified(field_number_);
    CloseValue();
  } catch (...) {
    // The cursor no longer holds the value (its record was left): there
    // is nothing to close, and a destructor must not raise.
  }
  if (modified_) data_set_->NotifyBlobChange(field_);
}

void TTESSILBlobStream::CloseValue() {
  if (opened_value_ && (temporary_ || !data_set_->BlobModified(field_number_))) {
    cursor_->CloseBlob(field_number_, record_, false);
  }
}

void TTESSILBlobStream::Detach() {
  if (!opened_) return;
  opened_ = false;
  try {
    if (!modified_) CloseValue();
  } catch (...) {
    // As in the destructor: a value no longer held needs no closing.
  }
}

int64_t TTESSILBlobStream::Read(void* buffer, int64_t count) {
  if (!opened_ || count <= 0) return 0;
  const uint32_t read = cursor_->ReadBlob(field_number_, record_, false, CursorCount(count),
                                          static_cast<uint8_t*>(buffer), position_);
  position_ += read;
  return read;
}

int64_t TTESSILBlobStream::Write(const void* buffer, int64_t count) {
  if (!opened_ || !writable_ || count <= 0) return 0;
  cursor_->WriteBlob(field_number_, record_, false, CursorCount(count),
                     static_cast<const uint8_t*>(buffer), position_);
  position_ += static_cast<uint32_t>(count);
  modified_ = true;
  return count;
}

int64_t TTESSILBlobStream::Seek(int64_t offset, TStreamOrigin origin) {
  if (!opened_) return 0;
  const int64_t base = origin == TStreamOrigin::soBeginning ? 0
                       : origin == TStreamOrigin::soCurrent ? int64_t{position_}
                                                            : Size();
  const int64_t target = base + offset;
  if (target < 0 || target > kLargestPosition) throw EDatabaseError(kBlobStreamPosition);
  position_ = static_cast<uint32_t>(target);
  return target;
}

void TTESSILBlobStream::SetSize(int64_t size) {
  if (!opened_ || !writable_) return;
  if (size < 0 || size > kLargestPosition) throw EDatabaseError(kBlobStreamPosition);
  const auto new_size = static_cast<uint32_t>(size);
  if (size > Size()) {
    cursor_->WriteBlob(field_number_, record_, false, 0, nullptr, new_size);
  } else {
    cursor_->TruncateBlob(field_number_, record_, false, new_size);
  }
  modified_ = true;
}

int64_t TTESSILBlobStream::Size() {
  if (!opened_) return 0;
  return cursor_->GetBlobSize(field_number_, record_, false);
}

}  // namespace tessil
