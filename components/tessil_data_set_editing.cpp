// Editing through the cursor: the record lock of an edit, posting as an
// insert or an update, cancelling, deleting, and the new record's contents.
#include <cstring>

#include "components/tessil_data_set.h"
#include "engine/core/data_engine.h"
#include "engine/tables/data_directory.h"

namespace tessil {

void TTESSILDataSet::InternalEdit() {
  uint8_t* buffer = ActiveBuffer();
  const uint16_t result = cursor_->GetCurrentRecord(buffer, true);
  if (result != 0) {
    TDataEngine::Instance().RaiseError(
        result, {.database = cursor_->Directory().DatabaseName(), .table = cursor_->TableName()});
  }
  std::memcpy(old_record_.data(), buffer, buffer_size_);
  old_record_valid_ = true;
}

void TTESSILDataSet::InternalCancel() {
  DetachBlobStreams();
  ForgetChangedBlobs();
  old_record_valid_ = false;
  if (State() == TDataSetState::dsEdit) cursor_->CancelEdit();
  cursor_->FreeBlobs(false);
}

void TTESSILDataSet::InternalPost() {
  DetachBlobStreams();
  if (State() == TDataSetState::dsEdit) {
    cursor_->ModifyRecord(ActiveBuffer());
  } else {
    cursor_->InsertRecord(ActiveBuffer());
  }
  // A failed post keeps the marks: the edit may be posted again.
  ForgetChangedBlobs();
  old_record_valid_ = false;
}

void TTESSILDataSet::InternalDelete() {
  InternalCancel();
  cursor_->DeleteRecord(ActiveBuffer());
}

void TTESSILDataSet::DoBeforeInsert() {
  copy_source_ = CopyOnAppend ? GetBookmark() : TBookmark();
  TTESSILBaseDataSet::DoBeforeInsert();
}

void TTESSILDataSet::DoOnNewRecord() {
  if (CopyOnAppend && !copy_source_.empty() && cursor_->GotoPosition(copy_source_.data())) {
    CursorPosChanged();
    uint8_t* buffer = ActiveBuffer();
    // The copy's BLOB values open for this buffer; without a record the
    // buffer is zeroed and gets its defaults back.
    if (cursor_->GetRecordForAppend(buffer) != 0) cursor_->InitRecord(buffer);
  }
  copy_source_.clear();
  TTESSILBaseDataSet::DoOnNewRecord();
}

void TTESSILDataSet::Post() {
  TTESSILBaseDataSet::Post();
  if (State() != TDataSetState::dsSetKey) return;
  key_field_counts_[key_buffer_] = LeadingKeyFields(key_buffer_);
  SetState(TDataSetState::dsBrowse);
}

void TTESSILDataSet::Cancel() {
  TTESSILBaseDataSet::Cancel();
  if (State() != TDataSetState::dsSetKey) return;
  // The key buffer gets back what it held when the key state began.
  const auto saved = static_cast<TKeyBuffer>(key_buffer_ + kSavedCurrentKey);
  key_buffers_[key_buffer_] = key_buffers_[saved];
  key_field_counts_[key_buffer_] = key_field_counts_[saved];
  SetState(TDataSetState::dsBrowse);
}

}  // namespace tessil
