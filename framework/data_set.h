// TDataSet: a navigable set of records with fields, the base every data
// source derives from. The base owns the state machine, the ring of record
// buffers, the fields, calculated fields, bookmarks and the events; a
// descendant supplies the records through the protected Internal* and
// Get*/Set* operations.
//
// States: inactive -> Open -> browse. From browse: Edit -> edit, Insert or
// Append -> insert, a descendant's key editing -> set-key; Post or Cancel
// returns to browse. The calc-fields, filter, new-value, old-value and
// internal-calc states are entered for the length of one call (computing
// calculated fields, testing a record against a filter, ...) and then the
// previous state comes back. Close -> inactive from any state (a pending
// edit is cancelled first).
//
// The ring: `buffers_` holds BufferCount record buffers plus one spare;
// the first `record_count_` hold consecutive records of the source, in
// order, with the active record at `active_record_`. The data links of the
// dataset's data sources set BufferCount (the most rows any of them shows).
// The source's own position (its cursor) stands on the record of buffer
// `current_record_`, or nowhere known (-1); SetCurrentRecord moves it there
// through the buffer's bookmark before the ring reads further.
//
// Invariants:
//  1. 0 <= record_count_ <= buffer_count_; active_record_ < record_count_
//     whenever record_count_ > 0.
//  2. In the edit and insert states the active buffer holds the record
//     being changed; an inserted buffer has the bookmark flag bfInserted.
//  3. Fields are bound exactly while the dataset is open.
//
// Misuse raises EDatabaseError with the texts of framework_messages.h;
// whatever a descendant raises passes through unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/component.h"
#include "framework/db_types.h"
#include "framework/field_defs.h"
#include "framework/variant.h"

namespace tessil {

class EDatabaseError;
class TDataSource;
class TField;

class TDataSet : public TComponent {
 public:
  using TDataSetNotifyEvent = std::function<void(TDataSet& sender)>;
  using TDataSetErrorEvent =
      std::function<void(TDataSet& sender, const EDatabaseError& error, TDataAction& action)>;
  using TFilterRecordEvent = std::function<void(TDataSet& sender, bool& accept)>;

  explicit TDataSet(TComponent* owner = nullptr);
  // Descendants close themselves in their destructors; this detaches the
  // persistent fields and the data sources that are still attached.
  ~TDataSet() override;

  // --- opening and closing ---------------------------------------------------------
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }
  bool Modified() const { return modified_; }

  // --- fields ---------------------------------------------------------------------------
  TFieldDefs& FieldDefs() { return field_defs_; }
  // Fills the field definitions from the source without opening it.
  void UpdateFieldDefs();
  size_t FieldCount() const { return fields_.size(); }
  TField& Fields(size_t index) const { return *fields_.at(index); }
  // nullptr / "Field '%s' not found" when no field has that name (letter
  // case aside).
  TField* FindField(std::string_view name) const;
  TField& FieldByName(std::string_view name) const;
  // The values of the fields named in `names` (separated by ";"), an array
  // for several.
  TVariant FieldValues(std::string_view names) const;
  int CalcFieldsSize() const { return calc_fields_size_; }

  // --- navigation ------------------------------------------------------------------------
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves by `distance` records; returns how far it moved.
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const;
  int RecordCount() { return GetRecordCount(); }
  int RecNo() const { return GetRecNo(); }
  void SetRecNo(int recno) { SetRecNoValue(recno); }
  // RecNo numbers the records 1 to RecordCount in order and SetRecNo goes
  // to any of them; when false, a data link finds records by moving.
  virtual bool IsSequenced() const { return true; }
  // Reads every record of the ring again from the source.
  void Refresh();

  // --- editing -----------------------------------------------------------------------------
  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  // Posts or cancels (as Modified says) a pending edit; ends the set-key
  // state. Raises "Cannot perform this operation on a closed dataset".
  void CheckBrowseMode();
  bool CanModify() const { return GetCanModify(); }
  // Asks the data links to write their controls' values into the fields.
  void UpdateRecord();

  // --- bookmarks ---------------------------------------------------------------------------
  // The active record's bookmark; empty when there is none.
  TBookmark GetBookmark() const;
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& bookmark);
  // -1, 0 or 1; an empty bookmark sorts after every other.
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);

  // --- searching ---------------------------------------------------------------------------
  // The first record whose fields named in `key_fields` (separated by ";")
  // hold `values` (an array for several fields) becomes the active one; false,
  // the position kept, when there is none. This generic form reads every
  // record; descendants answer from their source.
  virtual bool Locate(std::string_view key_fields, const TVariant& values,
                      const TLocateOptions& options = {});
  // The values of `result_fields` in the first record Locate would find,
  // without moving; unassigned when there is none.
  virtual TVariant Lookup(std::string_view key_fields, const TVariant& values,
                          std::string_view result_fields);
  // The fields named in `names`, separated by ";". Raises "Field '%s' not
  // found".
  std::vector<TField*> GetFieldList(std::string_view names) const;

  // --- filters -------------------------------------------------------------------------------
  const std::string& Filter() const { return filter_text_; }
  virtual void SetFilterText(const std::string& text) { filter_text_ = text; }
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool filtered) { filtered_ = filtered; }
  const TDataSetFilterOptions& FilterOptions() const { return filter_options_; }
  virtual void SetFilterOptions(const TDataSetFilterOptions& options) { filter_options_ = options; }
  const TFilterRecordEvent& OnFilterRecord() const { return on_filter_record_; }
  virtual void SetOnFilterRecord(TFilterRecordEvent event) { on_filter_record_ = std::move(event); }

  // --- data links ----------------------------------------------------------------------------
  void DisableControls() { ++disable_count_; }
  void EnableControls();
  bool ControlsDisabled() const { return disable_count_ > 0; }
  int BufferCount() const { return buffer_count_; }
  int ActiveRecord() const { return active_record_; }
  // For data links that show several rows: makes buffer `index` of the ring
  // the active one for reading fields (no event). Requires index <
  // record_count.
  void SetActiveRecord(int index);
  int BufferedRecordCount() const { return record_count_; }

  // --- events ---------------------------------------------------------------------------------
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;
  bool AutoCalcFields = true;

  // --- for fields and data sources ------------------------------------------------------------
  // Reads `field`'s native value from the active buffer of the state into
  // `buffer` (when given); true when there is a value.
  virtual bool GetFieldData(const TField& field, void* buffer) = 0;
  // Writes a native value (null with nullptr) into the active buffer.
  virtual void SetFieldData(TField& field, const void* buffer) = 0;
  // A BLOB field's bytes in the active record; empty for none.
  virtual std::vector<uint8_t> GetBlobFieldData(const TField& field) = 0;
  virtual void SetBlobFieldData(TField& field, std::span<const uint8_t> value) = 0;
  void AddField(TField& field);
  void RemoveField(TField& field);
  void AddDataSource(TDataSource& source);
  void RemoveDataSource(TDataSource& source);
  // Lookup fields of other datasets that look up in this one.
  void AddLookupField(TField& field);
  void RemoveLookupField(TField& field);
  // Recomputes BufferCount from the data links (at least 1).
  void UpdateBufferCount();
  // `field`'s value as the buffer of `state` holds it (the old-value state:
  // the record before the edit).
  TVariant FieldValueIn(const TField& field, TDataSetState state);
  // The buffer a field reads in the calc-fields state.
  uint8_t* CalcBuffer() const { return calc_buffer_; }

 protected:
  // --- what a descendant supplies -----------------------------------------------------------
  virtual std::unique_ptr<uint8_t[]> AllocRecordBuffer() = 0;
  virtual bool IsCursorOpen() const = 0;
  // Makes the source's cursor (raising when it cannot).
  virtual void OpenCursor() = 0;
  virtual void CloseCursor() = 0;
  // After OpenCursor: field definitions, fields bound, buffers ready.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool check) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalInitRecord(uint8_t* buffer) = 0;
  virtual void InitRecord(uint8_t* buffer);
  virtual void ClearCalcFields(uint8_t* buffer) = 0;
  virtual void GetBookmarkData(const uint8_t* buffer, TBookmark& bookmark) const = 0;
  virtual void SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) const = 0;
  virtual void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) = 0;
  virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
  virtual void InternalSetToRecord(uint8_t* buffer) = 0;
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalCancel() {}
  virtual void InternalPost() = 0;
  virtual void InternalDelete() = 0;
  virtual void InternalRefresh() = 0;
  virtual int GetRecordCount() = 0;
  virtual int GetRecNo() const { return -1; }
  virtual void SetRecNoValue(int) {}
  virtual bool GetCanModify() const { return true; }
  // Cancels a pending edit before closing; descendants add their own.
  virtual void DoBeforeClose();
  virtual void DoOnNewRecord();
  virtual void DoBeforeInsert() { FireBefore(BeforeInsert); }

  // --- what the base offers descendants -------------------------------------------------------
  void SetState(TDataSetState state);
  // Enters `state` for the length of a call; the previous state comes back
  // through RestoreState.
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState state);
  // The buffer of the active record; nullptr when the ring is empty.
  uint8_t* ActiveBuffer() const;
  bool DefaultFields() const { return default_fields_; }
  // Runs OnCalcFields for `buffer` in the calc-fields state.
  void CalculateFields(uint8_t* buffer);
  // The field-change notification: marks the record modified, runs the
  // field's OnChange and tells the data links.
  void NotifyFieldChange(TField& field);
  void DataEvent(TDataEvent event, intptr_t info = 0);
  // Reads the ring again around the source's current record.
  void Resync();
  void CursorPosChanged() { current_record_ = -1; }
  // Puts the source on the active record.
  void UpdateCursorPos();
  void CheckActive() const;
  void CheckInactive() const;
  void CheckCanModify() const;
  // Gives BeforeScroll and AfterScroll to descendants' own moves.
  void DoBeforeScroll() { FireBefore(BeforeScroll); }
  void DoAfterScroll() { Fire(AfterScroll); }
  void Fire(const TDataSetNotifyEvent& event) {
    if (event) event(*this);
  }
  // For an event ahead of a step: a handler that closed the dataset ends
  // the step with an error, since there is no cursor left to take it.
  void FireBefore(const TDataSetNotifyEvent& event);
  // Runs `step` with `flag` set, cleared again however the step ends.
  static void RunFlagged(bool& flag, const std::function<void()>& step);
  // Makes default fields from the definitions; binds every data field.
  void CreateFields();
  void BindFields(bool bind);
  void DestroyDefaultFields();
  // A scratch record buffer of the dataset's size.
  uint8_t* TempBuffer() const { return temp_buffer_.get(); }

 private:
  void OpenDataSet();
  void CloseDataSet();
  void SetBufferCount(int count);
  void ClearBuffers();
  void ActivateBuffers();
  bool GetNextRecord();
  bool GetPriorRecord();
  void GetNextRecords();
  void GetPriorRecords();
  void SetCurrentRecord(int index);
  // Moves the buffer at `from` to `to`, shifting those between.
  void MoveBuffer(int from, int to);
  void BeginInsertAppend();
  void EndInsertAppend();
  // Runs `operation`, handing a database error to `event`, which may retry
  // it, abort silently or let it fail.
  void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& event);
  void AssignCalcOffsets();
  // --- lookup fields (data_set_lookup.cpp) ---
  // Raises "Lookup information for field '%s' is incomplete" and "Circular
  // data links are not allowed" for a lookup field that cannot be resolved.
  void CheckLookupFields() const;
  void CalculateLookupFields();
  void CheckRequiredFields();
  bool MatchesRecord(const std::vector<TField*>& fields, const std::vector<TVariant>& values,
                     const TLocateOptions& options) const;

  TFieldDefs field_defs_;
  std::vector<TField*> fields_;
  std::vector<TDataSource*> data_sources_;
  std::vector<TField*> lookup_clients_;
  std::vector<std::unique_ptr<uint8_t[]>> buffers_;
  std::unique_ptr<uint8_t[]> temp_buffer_;
  uint8_t* calc_buffer_ = nullptr;
  int buffer_count_ = 0;
  int record_count_ = 0;
  int active_record_ = 0;
  int current_record_ = -1;
  int calc_fields_size_ = 0;
  int disable_count_ = 0;
  TDataSetState state_ = TDataSetState::dsInactive;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool opening_ = false;  // while BeforeOpen runs
  bool closing_ = false;  // while the handlers ahead of a close run
  bool default_fields_ = false;
  bool filtered_ = false;
  std::string filter_text_;
  TDataSetFilterOptions filter_options_;
  TFilterRecordEvent on_filter_record_;
};

}  // namespace tessil
