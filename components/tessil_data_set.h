// TTESSILDataSet: the dataset over a whole engine cursor. The framework's
// ring of buffers holds records read through the cursor; navigation,
// editing, bookmarks, filters, ranges, Locate and Lookup are the cursor's.
//
// A record buffer (BufferSize bytes):
//   record in the cursor's stored layout (RecordSize) | calculated fields
//   (CalcFieldsSize: per field a presence byte and the native value) |
//   record number (4: the cursor's sequence number) | bookmark flag (1) |
//   zero (3) | bookmark (the cursor's position, PositionSize bytes).
//
// Life cycle: closed -> Open: CreateCursor (a descendant's: a table opened,
// a statement run) -> InternalOpen (field definitions from the cursor,
// fields bound, key and old-record buffers made, filters installed) ->
// open -> Close: filters dropped, buffers freed, DestroyCursor -> closed.
//
// Key buffers (RecordSize + 8 bytes each): the current key and the two
// ends of a range, each with a saved copy that the set-key state restores
// on Cancel.
//
// Cursor answers TESSIL_BOF and TESSIL_EOF become the framework's
// before-first and after-last results, TESSIL_NOCURRREC "not found" in
// Locate and FindRecord; other cursor errors pass through as the engine
// error. In physical order the dataset passes over the slots of deleted
// records, which the cursor reads there too.
//
// Counts: RecordCount is the cursor's count (the records it shows), except
// that with the engine's FilterRecordCounts off a cursor counting through
// its visible set (filters on, or physical order) answers the table's
// record count, which needs no counting. Misuse raises EDatabaseError with the texts of
// component_messages.h.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/tessil_base_data_set.h"
#include "engine/cursors/data_cursor.h"
#include "framework/update_error.h"

namespace tessil {

class TTESSILDataSet : public TTESSILBaseDataSet {
 public:
  using TProgressEvent = std::function<void(TTESSILDataSet& sender, uint16_t percent_done)>;
  using TLogEvent = std::function<void(TTESSILDataSet& sender, const std::string& message)>;
  using TDataLostEvent =
      std::function<void(TTESSILDataSet& sender, TDataLossCause cause, const std::string& context,
                         bool& stop_asking, bool& go_on)>;

  explicit TTESSILDataSet(TComponent* owner = nullptr);
  ~TTESSILDataSet() override;

  bool AutoDisplayLabels = false;
  bool CopyOnAppend = false;

  // --- filters (the cursor's) -------------------------------------------------------
  void SetFiltered(bool filtered) override;
  void SetFilterText(const std::string& text) override;
  void SetFilterOptions(const TDataSetFilterOptions& options) override;
  void SetOnFilterRecord(TFilterRecordEvent event) override;
  // The next (or, restarting, the first) record in the direction that
  // passes the filters, also while Filtered is off; false when none.
  bool FindRecord(bool restart, bool forward);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindNext() { return FindRecord(false, true); }

  // --- index and ranges ---------------------------------------------------------------
  // The index named `name` ("" the primary index) becomes the order; any
  // range is cancelled. Raises the cursor's 10022 for an unknown index.
  void SetIndexName(const std::string& name);
  // Restricts the dataset to the records whose leading index fields lie
  // between `start` and `end` (one value per field, from the first index
  // field; fewer values leave the rest open) and goes to the first.
  void SetRange(const std::vector<TVariant>& start, const std::vector<TVariant>& end);
  void CancelRange();
  // The set-key state: the fields of the current index are written into
  // the current key buffer (SetKey) or an end of the range; Post keeps
  // what was written, Cancel restores the buffer.
  void SetKey();
  void SetRangeStart();
  void SetRangeEnd();
  // Ends the set-key state and applies the range of the two range buffers.
  void ApplyRange();
  // Goes to the record with the current key buffer's key (GotoKey) or the
  // first at or after it (GotoNearest); GotoKey answers whether one matched.
  // Key values of more fields than the index has raise EDatabaseError.
  bool GotoKey();
  void GotoNearest();
  // SetKey, the values into the index fields in order, GotoKey.
  bool FindKey(const std::vector<TVariant>& values);

  // --- searching --------------------------------------------------------------------------
  bool Locate(std::string_view key_fields, const TVariant& values,
              const TLocateOptions& options = {}) override;
  TVariant Lookup(std::string_view key_fields, const TVariant& values,
                  std::string_view result_fields) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  // False without a cursor and in physical order without the visible set
  // (the cursor numbers no records there, whatever FilterRecordCounts
  // says). Otherwise true with the engine's FilterRecordCounts off; with
  // it on false in visible-set mode, where RecordCount counts the visible
  // records but the record numbers are places in the index.
  bool IsSequenced() const override;
  void Post() override;
  void Cancel() override;

  // --- for fields --------------------------------------------------------------------------
  bool GetFieldData(const TField& field, void* buffer) override;
  void SetFieldData(TField& field, const void* buffer) override;
  std::vector<uint8_t> GetBlobFieldData(const TField& field) override;
  void SetBlobFieldData(TField& field, std::span<const uint8_t> value) override;
  bool GetIsIndexField(const TField& field) const;

  // --- the provider interface ---------------------------------------------------------
  virtual bool PSIsSQLSupported() const { return true; }
  // The dataset reads a cursor, not SQL text of its own.
  virtual bool PSIsSQLBased() const { return false; }
  virtual std::string PSGetQuoteChar() const { return "\""; }
  // The cursor takes in what other users changed since it last looked;
  // the dataset reads its records again at its next move.
  virtual void PSReset();
  // `error` as an update error: an engine error's message with its code as
  // the error code, any other exception's text with code 0; the previous
  // error's code (0 without one) goes along. Requires a non-null `error`.
  virtual EUpdateError PSGetUpdateException(std::exception_ptr error,
                                            const EUpdateError* previous) const;

  // --- events the operations of a descendant call from the cursor's callbacks --------
  TProgressEvent OnVerifyProgress, OnRepairProgress, OnUpgradeProgress, OnIndexProgress;
  TProgressEvent OnCopyProgress, OnOptimizeProgress, OnAlterProgress, OnImportProgress;
  TProgressEvent OnExportProgress, OnLoadFromStreamProgress, OnSaveToStreamProgress;
  TLogEvent OnVerifyLog, OnRepairLog, OnUpgradeLog;
  TDataLostEvent OnDataLost;

 protected:
  // --- what descendants supply ------------------------------------------------------------
  // A descendant supplies one of these two. CreateCursor: the cursor to
  // open on, which the dataset owns. AcquireCursor: the cursor the dataset
  // reads; by default the one CreateCursor makes. A descendant whose cursor
  // belongs to something it keeps (a query's result) answers that cursor
  // instead, and the dataset never closes or frees it. No cursor raises
  // "Error creating table handle".
  virtual std::unique_ptr<TDataCursor> CreateCursor() { return nullptr; }
  virtual TDataCursor* AcquireCursor();
  // Closes and frees an owned cursor and forgets the cursor.
  virtual void DestroyCursor();
  virtual void AfterCursorOpen() {}
  virtual void ApplyDisplayLabels();
  virtual void ApplyFieldOrigins() {}
  virtual void ClearFieldDefs() { FieldDefs().Clear(); }
  virtual void SuspendFilters();
  virtual void ClearFilters();
  virtual void ResumeFilters();
  virtual int GetTotalRecordCount();
  // The cursor callbacks that call `progress` and `log` with this dataset.
  TCursorCallbacks EventCallbacks(const TProgressEvent& progress, const TLogEvent& log);

  // --- the framework's operations ---------------------------------------------------------
  std::unique_ptr<uint8_t[]> AllocRecordBuffer() override;
  bool IsCursorOpen() const override { return cursor_ != nullptr; }
  void OpenCursor() override;
  void CloseCursor() override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool check) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInitRecord(uint8_t* buffer) override;
  void InitRecord(uint8_t* buffer) override;
  void ClearCalcFields(uint8_t* buffer) override;
  void GetBookmarkData(const uint8_t* buffer, TBookmark& bookmark) const override;
  void SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) override;
  TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) const override;
  void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) override;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  void InternalSetToRecord(uint8_t* buffer) override;
  void InternalEdit() override;
  void InternalCancel() override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalRefresh() override;
  int GetRecordCount() override;
  int GetRecNo() const override;
  void SetRecNoValue(int recno) override;
  bool GetCanModify() const override { return can_modify_; }
  void DoBeforeInsert() override;
  void DoOnNewRecord() override;
  uint8_t* GetActiveBuffer() const override;

  // The current cursor's record number slot of `buffer`.
  int32_t RecordNumberOf(const uint8_t* buffer) const;

 private:
  enum TKeyBuffer : size_t {
    kCurrentKey,
    kRangeStart,
    kRangeEnd,
    kSavedCurrentKey,
    kSavedRangeStart,
    kSavedRangeEnd,
    kKeyBufferCount
  };

  // The cursor counts what it shows through its visible set (filters on,
  // or physical order): with FilterRecordCounts off the dataset reports
  // the table's count instead.
  bool CountsThroughVisibleSet() const;
  // The cursor's record for `mode` into `buffer`, passing over deleted
  // slots in physical order; the cursor's result code.
  uint16_t ReadFromCursor(uint8_t* buffer, TGetMode mode);
  void ComputeOffsets();
  // Room for the position of any index's key, so that a change of index
  // keeps the buffers.
  uint32_t BookmarkCapacity() const;
  void SetRecordNumber(uint8_t* buffer, int32_t number);
  void ReadIndexDescription();
  void InstallFilters();
  // InstallFilters; when it fails, `undo` restores the settings before the
  // change and their filters come back.
  void InstallFiltersOrUndo(const std::function<void()>& undo);
  void DropFilters();
  bool FilterCallback(const uint8_t* record, uint32_t size);
  void SetCalcFieldData(TField& field, const void* buffer);
  void CheckSetFieldState(TField& field) const;
  void EnterKeyState(TKeyBuffer buffer);
  void FillKeyBuffer(TKeyBuffer buffer, const std::vector<TVariant>& values);
  TRangeEnd RangeEndOf(TKeyBuffer buffer) const;
  // The index fields, from the first, that hold a value in `buffer`.
  uint32_t LeadingKeyFields(TKeyBuffer buffer) const;
  // The search Locate and Lookup share; true when the cursor found a record
  // (the cursor then stands on it, its record in the temporary buffer).
  bool LocateRecord(std::string_view key_fields, const TVariant& values,
                    const TLocateOptions& options);
  void FillLocateBuffer(const std::vector<TField*>& fields, const std::vector<TVariant>& values);

  std::unique_ptr<TDataCursor> owned_cursor_;
  TDataCursor* cursor_ = nullptr;
  uint32_t record_size_ = 0;
  uint32_t bookmark_size_ = 0;
  uint32_t bookmark_capacity_ = 0;
  uint32_t record_info_offset_ = 0;
  uint32_t bookmark_offset_ = 0;
  uint32_t buffer_size_ = 0;
  bool can_modify_ = false;
  uint8_t index_number_ = kNaturalOrder;
  std::vector<uint16_t> index_fields_;
  std::vector<uint8_t> old_record_;
  // The old-record buffer holds the record of the edit under way.
  bool old_record_valid_ = false;
  // CopyOnAppend: the record that was active when the insert began.
  TBookmark copy_source_;
  std::array<std::vector<uint8_t>, kKeyBufferCount> key_buffers_{};
  TKeyBuffer key_buffer_ = kCurrentKey;
  // How many leading index fields the current key state set.
  uint32_t key_fields_set_ = 0;
  std::array<uint32_t, kKeyBufferCount> key_field_counts_{};
  TFilter* expression_filter_ = nullptr;
  TFilter* callback_filter_ = nullptr;
  // The record a filter callback tests (the filter state's active buffer).
  uint8_t* filter_buffer_ = nullptr;
  bool filters_suspended_ = false;
  bool saved_filtered_ = false;
  std::string saved_filter_text_;
  TDataSetFilterOptions saved_filter_options_;
};

}  // namespace tessil
