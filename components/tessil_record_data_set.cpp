/*
 * Implements a dataset over a single caller-owned record buffer: field reads come from it, and
 * writes go straight into it through the cursor's field helpers. SetRecord supplies the cursor,
 * the record and its before-edit image, and InternalInitFieldDefs builds definitions from the
 * cursor's non-pseudo fields. A three-way place (before, on, after) simulates navigation over the
 * one record. Edit snapshots the record so Cancel can restore it.
 */
#include "components/tessil_record_data_set.h"

#include <cstring>

#include "consts/component_messages.h"
#include "engine/core/engine_error.h"
#include "engine/cursors/data_cursor.h"
#include "framework/field.h"

namespace tessil {
namespace {

// A ring buffer holds only the bookmark flag: the record is the caller's.
constexpr size_t kRingBufferSize = 1;

}  // namespace

void TTESSILRecordDataSet::SetRecord(TDataCursor& cursor, int32_t record_number, uint8_t* record,
                                     const uint8_t* old_record) {
  SetCursor(&cursor);
  record_number_ = record_number;
  record_ = record;
  old_record_ = old_record;
  // Being on the record lets a current fetch succeed right after SetRecord.
  place_ = TPlace::kOn;
}

void TTESSILRecordDataSet::OpenCursor() {
  if (record_ == nullptr || Cursor() == nullptr) throw EDatabaseError(kTableHandleError);
}

void TTESSILRecordDataSet::InternalInitFieldDefs() {
  ClearFieldDefs();
  const std::vector<TFieldDefinition>& fields = Cursor()->Fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    // Field numbers are 1-based positions in the full cursor list, so pseudo fields leave gaps:
    // for A, pseudo, B, A gets 1 and B gets 3.
    if (!fields[i].IsPseudoField()) AddFieldDef(fields[i], static_cast<int>(i) + 1);
  }
}

void TTESSILRecordDataSet::InternalOpen() {
  FieldDefs().SetUpdated(false);
  UpdateFieldDefs();
  CreateFields();
  BindFields(true);
}

void TTESSILRecordDataSet::InternalClose() {
  BindFields(false);
  DestroyDefaultFields();
}

uint8_t* TTESSILRecordDataSet::GetActiveBuffer() const {
  // Without a before-edit image, the old-value state reads the live record.
  if (State() == TDataSetState::dsOldValue && old_record_ != nullptr) {
    return const_cast<uint8_t*>(old_record_);
  }
  return record_;
}

std::unique_ptr<uint8_t[]> TTESSILRecordDataSet::AllocRecordBuffer() {
  // One byte is enough: buffer[0] holds the bookmark flag and nothing else.
  return std::make_unique<uint8_t[]>(kRingBufferSize);
}

TGetResult TTESSILRecordDataSet::GetRecord(uint8_t* buffer, TGetMode mode, bool) {
  switch (mode) {
    case TGetMode::gmNext:
      // Next from on or after runs off the end and reports EOF; only from before does it land on
      // the record.
      if (place_ != TPlace::kBefore) {
        place_ = TPlace::kAfter;
        return TGetResult::grEOF;
      }
      break;
    case TGetMode::gmPrior:
      if (place_ != TPlace::kAfter) {
        place_ = TPlace::kBefore;
        return TGetResult::grBOF;
      }
      break;
    case TGetMode::gmCurrent:
      // A current fetch fails unless the dataset is already on the record.
      if (place_ != TPlace::kOn) return TGetResult::grError;
      break;
  }
  place_ = TPlace::kOn;
  SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
  return TGetResult::grOK;
}

void TTESSILRecordDataSet::GetBookmarkData(const uint8_t*, TBookmark& bookmark) const {
  // The bookmark is the raw bytes of the record number, four for an int32_t; every buffer gives
  // the same one.
  bookmark.assign(sizeof record_number_, 0);
  std::memcpy(bookmark.data(), &record_number_, sizeof record_number_);
}

TBookmarkFlag TTESSILRecordDataSet::GetBookmarkFlag(const uint8_t* buffer) const {
  return static_cast<TBookmarkFlag>(buffer[0]);
}

void TTESSILRecordDataSet::SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) {
  buffer[0] = static_cast<uint8_t>(flag);
}

void TTESSILRecordDataSet::InternalEdit() {
  // Snapshots RecordSize bytes so Cancel can undo writes made during the edit.
  edit_copy_.assign(record_, record_ + Cursor()->RecordSize());
}

void TTESSILRecordDataSet::InternalCancel() {
  DetachBlobStreams();
  ForgetChangedBlobs();
  // The restore is skipped when the snapshot does not match the cursor's record size, as for a
  // Cancel with no Edit before it.
  if (edit_copy_.size() == Cursor()->RecordSize()) {
    std::memcpy(record_, edit_copy_.data(), edit_copy_.size());
  }
  edit_copy_.clear();
}

void TTESSILRecordDataSet::InternalPost() {
  // Field writes already sit in the record, so posting only settles blob state.
  DetachBlobStreams();
  ForgetChangedBlobs();
}

void TTESSILRecordDataSet::InternalDelete() {
  throw EDatabaseError("The record of an edit cannot be deleted through it");
}

bool TTESSILRecordDataSet::GetFieldData(const TField& field, void* buffer) {
  const uint8_t* record = GetActiveBuffer();
  if (record == nullptr || field.FieldNo() <= 0) return false;
  return ReadDataField(field, record, buffer);
}

void TTESSILRecordDataSet::SetFieldData(TField& field, const void* buffer) {
  const TDataSetState state = State();
  if (state == TDataSetState::dsOldValue) return;
  if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert &&
      state != TDataSetState::dsSetKey) {
    throw EDatabaseError(kNotEditing);
  }
  WriteDataField(field, record_, buffer);
  NotifyFieldChange(field);
}

std::vector<uint8_t> TTESSILRecordDataSet::GetBlobFieldData(const TField& field) {
  if (record_ == nullptr) return {};
  return ReadBlobField(field, record_);
}

void TTESSILRecordDataSet::SetBlobFieldData(TField& field, std::span<const uint8_t> value) {
  // Unlike SetFieldData, this refuses dsSetKey.
  if (State() != TDataSetState::dsEdit && State() != TDataSetState::dsInsert) {
    throw EDatabaseError(kNotEditing);
  }
  WriteBlobField(field, record_, value);
  NotifyFieldChange(field);
}

}  // namespace tessil
