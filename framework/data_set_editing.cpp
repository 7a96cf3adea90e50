// Editing through the ring: Edit, Insert, Append, Post, Cancel and Delete,
// with their events and the error events that may retry a failed step.
#include <utility>

#include "engine/core/engine_error.h"
#include "framework/abort.h"
#include "framework/data_set.h"
#include "framework/field.h"
#include "framework/framework_messages.h"

namespace tessil {

// Links receive deCheckBrowseMode before the state is examined. An edit or insert is then posted
// if modified_ is set once deUpdateRecord has gone out, and cancelled otherwise, so a record never
// touched since Edit or Insert is simply dropped.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode);
  switch (state_) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      UpdateRecord();
      if (modified_) {
        Post();
      } else {
        Cancel();
      }
      break;
    case TDataSetState::dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

// Post depends on this throw to refuse a dataset that is not editing. In dsSetKey it only sends
// deUpdateRecord, and Post then returns at its state check.
void TDataSet::UpdateRecord() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert &&
      state_ != TDataSetState::dsSetKey) {
    throw EDatabaseError(kDataSetNotEditing);
  }
  DataEvent(TDataEvent::deUpdateRecord);
}

// The handler starts from daFail. daFail rethrows the original error and daAbort turns it into
// EAbort. Any other action runs the operation again, so the loop ends only when the operation
// succeeds or the handler picks fail or abort. Errors that are not EDatabaseError pass straight
// through.
void TDataSet::CheckOperation(const std::function<void()>& operation,
                              const TDataSetErrorEvent& event) {
  for (;;) {
    try {
      operation();
      return;
    } catch (const EDatabaseError& error) {
      TDataAction action = TDataAction::daFail;
      if (event) event(*this, error, action);
      if (action == TDataAction::daFail) throw;
      if (action == TDataAction::daAbort) throw EAbort();
    }
  }
}

void TDataSet::Edit() {
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  if (record_count_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  FireBefore(BeforeEdit);
  // The source cursor may sit on another buffered row after reading ahead, so it is moved onto the
  // active record before InternalEdit.
  UpdateCursorPos();
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  CalculateFields(ActiveBuffer());
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange);
  Fire(AfterEdit);
}

// The bfInserted flag is only a default. Insert on an empty dataset overrides it with bfBOF, and
// Append overrides it with bfEOF.
void TDataSet::InitRecord(uint8_t* buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfInserted);
}

void TDataSet::DoOnNewRecord() {
  FireBefore(OnNewRecord);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

// If OnNewRecord throws, the dataset goes back to browse and the ring is reread, so no half-made
// record stays buffered. modified_ is cleared afterwards, so values set in OnNewRecord alone leave
// the record unmodified, and CheckBrowseMode would cancel it.
void TDataSet::EndInsertAppend() {
  SetState(TDataSetState::dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    if (Active()) {
      UpdateCursorPos();
      SetState(TDataSetState::dsBrowse);
      Resync();
    }
    throw;
  }
  modified_ = false;
  DataEvent(TDataEvent::deDataSetChange);
  Fire(AfterInsert);
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // The bookmark is taken before the buffers shift, so it names the record the new one is inserted
  // before.
  const TBookmark before = GetBookmark();
  // The new record takes the active row; the records from there move down.
  MoveBuffer(record_count_, active_record_);
  // On an empty dataset ActiveBuffer is null and MoveBuffer(0, 0) does nothing, so buffer 0 is
  // used.
  uint8_t* buffer = ActiveBuffer() != nullptr ? ActiveBuffer() : buffers_[0].get();
  InitRecord(buffer);
  if (record_count_ == 0) {
    SetBookmarkFlag(buffer, TBookmarkFlag::bfBOF);
  } else {
    SetBookmarkData(buffer, before);
  }
  // When the ring is full the count stays. For example, with 3 buffers and the active row at 1,
  // MoveBuffer(3, 1) pushes the old bottom row into slot 3, which becomes the spare.
  if (record_count_ < buffer_count_) ++record_count_;
  bof_ = false;
  eof_ = false;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  uint8_t* buffer = buffers_[0].get();
  InitRecord(buffer);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfEOF);
  record_count_ = 1;
  bof_ = false;
  eof_ = false;
  // SetCurrentRecord sees bfEOF and calls InternalLast, so the prior records are read backward
  // from the end. Each read raises active_record_, which keeps the new record active at the
  // bottom.
  GetPriorRecords();
  InternalLast();
  InternalInsert();
  EndInsertAppend();
}

// Read-only, non-data and autoinc fields are skipped. The first null required field throws with
// its name.
void TDataSet::CheckRequiredFields() {
  for (TField* field : fields_) {
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == TFieldKind::fkData &&
        field->DataType() != TFieldType::ftAutoInc && field->IsNull()) {
      throw DatabaseError(kFieldRequired, field->FieldName());
    }
  }
}

void TDataSet::Post() {
  UpdateRecord();
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  FireBefore(BeforePost);
  // The required-field check runs inside CheckOperation, so OnPostError can also handle a missing
  // value and retry.
  CheckOperation(
      [this] {
        CheckRequiredFields();
        InternalPost();
      },
      OnPostError);
  SetState(TDataSetState::dsBrowse);
  Resync();
  Fire(AfterPost);
}

void TDataSet::Cancel() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  FireBefore(BeforeCancel);
  UpdateCursorPos();
  InternalCancel();
  SetState(TDataSetState::dsBrowse);
  Resync();
  Fire(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  // An inserted record that was never posted is cancelled instead of deleted.
  if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsSetKey) {
    Cancel();
    return;
  }
  if (record_count_ == 0) throw EDatabaseError(kDataSetEmpty);
  DataEvent(TDataEvent::deCheckBrowseMode);
  FireBefore(BeforeDelete);
  DoBeforeScroll();
  UpdateCursorPos();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  SetState(TDataSetState::dsBrowse);
  Resync();
  Fire(AfterDelete);
  DoAfterScroll();
}

}  // namespace tessil
