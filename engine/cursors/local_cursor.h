// TLocalCursor: the cursor of a local session, which reads the table's files
// itself through the shared open table (TDataTable) of its folder.
//
// What it owns: a use of the shared table and of its folder while open (so
// that closing the database elsewhere leaves both in place), the current-record
// buffer, the keys and tree walker of the current index, its place (a leaf
// entry in index order, a physical record number in natural order), the
// range, and the change counters of the table's files as it last saw them.
//
// Places: on a record (both flags clear); in the gap just before the spot's
// entry (`between_`: the record it stood on went away, so the next record
// forward is that entry and the next backward the one before it); before the
// first record (beginning flag); after the last (end flag); nowhere (both
// flags: nothing to show). Every move fetches the live leaf page by number
// and checks that it still holds the spot's key before stepping from it.
//
// Read bracket: every operation runs inside one (nested brackets cost
// nothing). With StrictChangeDetection it takes the table's read lock, which
// re-reads the headers; without it, it takes no lock, and the first cache
// miss of the operation takes the read lock and notices other processes'
// changes. Either way, change counters other than the remembered ones make
// the cursor synchronise: find its place again from the key (or physical
// number) it stood on, and only then remember the new counters, so that a
// synchronisation that fails is tried again by the next operation. A change
// noticed in the middle of an operation (a fetch that fails, TTableChanged)
// does the same and the step is redone; a place saved before it (to go back
// to when a search finds nothing) is found again too. An exclusive or
// read-only-on-disk table needs no bracket.
//
// Invariants:
//  1. Open exactly while table_ is set; then current_ is RecordSize() bytes.
//  2. In index order, spot_ is valid whenever a flag is clear; with the
//     beginning (end) flag set it is the first (last) entry of the range,
//     or, with filters active, none: the edge is found at the next move.
//  3. With an active range the spot's sequence number lies between the
//     range's first and last ordinals, which count from 1 in the whole index.
//  4. bracket_depth_ is 0 between public operations; table_bracket_ is set
//     exactly while the outermost bracket holds one of the table's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/buffers/buffered_file.h"
#include "engine/cursors/blob_buffer_list.h"
#include "engine/cursors/data_cursor.h"
#include "engine/cursors/filters/bitmap_builder.h"
#include "engine/cursors/filters/filter_record_host.h"
#include "engine/cursors/filters/records_bitmap.h"
#include "engine/cursors/index_walker.h"
#include "engine/cursors/record_editor.h"
#include "engine/tables/data_table.h"

namespace tessil {

class TLocalCursor final : public TDataCursor, private TRollbackWatcher, private TRecordScanner {
 public:
  // The records the first read of a walk brings in; each read that goes on
  // where the last one ended takes twice as many, up to the cache's limit.
  static constexpr uint32_t kFirstReadAhead = 32;

  explicit TLocalCursor(TDataDirectory& directory);
  // Closes the cursor; a failure to close is dropped.
  ~TLocalCursor() override;

  void OpenCursor() override;
  void CloseCursor() override;

  uint32_t SecondaryIndexCount() const override;
  const TIndexDefinition& IndexDescription(uint8_t number) const override;
  std::string TableDescription() const override;
  uint32_t LocaleID() const override;
  TTableDefinition TableDefinition() const override;

  void SwitchIndex(std::string_view name) override;
  void SwitchIndexNumber(uint8_t number) override;

  void MoveToBeginning() override;
  void MoveToEnd() override;
  void MoveBy(int32_t count) override;
  uint16_t GetNextRecord(uint8_t* record) override;
  uint16_t GetPriorRecord(uint8_t* record) override;
  uint16_t GetCurrentRecord(uint8_t* record) override;
  uint16_t ReadRecords(bool forward, uint32_t count, const TRecordVisitor& visit) override;
  bool GotoSequenceNumber(int32_t sequence) override;
  void SyncToCursor(TDataCursor& other) override;
  void RefreshCursor() override;

  void GetPosition(uint8_t* position) const override;
  bool GotoPosition(const uint8_t* position, bool keep_flags = false) override;
  int32_t GetSequenceNumber() const override;
  int32_t GetPhysicalRecordNumber() const override;
  int32_t GetRecordCount() override;
  int32_t GetTableRecordCount() override;
  int32_t GetLastRecordNumber() override;
  int64_t GetTableSize() override;

  bool FindKey(const TKeySearch& search, uint8_t* result = nullptr) override;
  bool FindRecordKey(const uint8_t* record, uint8_t* result) override;
  bool FindNearestRecord(const uint8_t* record, uint32_t field_count) override;
  void SetRange(const TRangeEnd& start, const TRangeEnd& end) override;
  void CancelRange() override;
  bool RangeActive() const override { return range_.active; }
  bool Locate(const TLocateRequest& request, uint8_t* result = nullptr) override;

  using TDataCursor::AddFilter;
  TFilter* AddFilter(TExpToken* condition, bool owned, const TFilterOptions& options) override;
  TFilter* AddFilter(TFilterCallback callback, const TFilterOptions& options) override;
  void DropFilter(TFilter* filter = nullptr) override;
  void ActivateFilter(TFilter* filter = nullptr) override;
  void DeactivateFilter(TFilter* filter = nullptr) override;
  void RefreshFilter(TFilter* filter) override;
  double GetFilterTime() const override { return filter_time_; }
  bool InVisibleSetMode() const override { return visible_mode_; }
  TTextIndexParameters GetTextIndexParameters() override;

  uint32_t RecordsToReadAhead(uint32_t most) override;

  int32_t OpenBlob(uint32_t field, uint8_t* record, bool by_number, TBlobOpenMode mode,
                   bool free_with_edit) override;
  void CloseBlob(uint32_t field, uint8_t* record, bool by_number) override;
  void FreeBlobs(bool all) override;
  uint32_t ReadBlob(uint32_t field, const uint8_t* record, bool by_number, uint32_t count,
                    uint8_t* destination, uint32_t offset) override;
  void WriteBlob(uint32_t field, uint8_t* record, bool by_number, uint32_t count,
                 const uint8_t* source, uint32_t offset) override;
  void TruncateBlob(uint32_t field, uint8_t* record, bool by_number, uint32_t size) override;
  int32_t GetBlobSize(uint32_t field, const uint8_t* record, bool by_number) override;

  void WriteBuffers(bool force, const TBufferFiles& files = {}) override;
  void FlushOSBuffers() override;
  uint16_t GetCurrentRecord(uint8_t* record, bool lock) override;
  uint16_t GetRecordForAppend(uint8_t* record) override;
  void InitRecord(uint8_t* record) override;
  void InsertRecord(uint8_t* record, const TInsertOptions& options = {}) override;
  void ModifyRecord(uint8_t* record, const TModifyOptions& options = {}) override;
  void DeleteRecord(const uint8_t* record, bool resync = true) override;
  void CancelEdit() override;
  void LockRecord(uint32_t record = 0) override;
  void UnlockRecord(uint32_t record) override;
  void LockTable() override;
  void UnlockTable() override;
  bool LockSemaphore(int32_t number) override;
  bool UnlockSemaphore(int32_t number) override;

  void CreateTable(TTableDefinition definition, const TTextIndexSettings& text = {},
                   bool overwrite = false) override;
  void DropTable() override;
  void RenameTableTo(const std::string& new_name) override;
  void CopyTableTo(const std::string& target_database, const std::string& target_table,
                   bool copy_indexes) override;
  void AlterTable(TTableDefinition definition, const TTextIndexSettings& text = {},
                  bool no_backup = false) override;
  void AddPrimaryIndex(TIndexDefinition definition, bool drop_duplicates = false) override;
  void AddSecondaryIndex(TIndexDefinition definition, bool drop_duplicates = false) override;
  void DeleteIndex(const std::string& name) override;
  void DeleteAllIndexes() override;

  int64_t ImportFromText(const std::string& file_name,
                         const TTextTransferOptions& options) override;
  int64_t ExportToText(const std::string& file_name, const TTextTransferOptions& options) override;
  std::vector<uint8_t> SaveToStream(bool with_identity, bool progress) override;
  void LoadFromStream(std::span<const uint8_t> stream, bool with_identity, bool progress) override;

  void EmptyTableData() override;
  bool VerifyTable(const TVerifyOptions& options) override;
  uint32_t OptimizeTable(const std::string& index_name, bool no_backup) override;
  void UpgradeTable() override;

  // --- local only -----------------------------------------------------------------------
  // The read bracket (see the design note); brackets nest.
  void BeginRead();
  void EndRead();
  // Takes in a change of the table: remembers the counters anew, recomputes
  // the range and finds the current place again.
  void SyncWithTable();
  // Moves to the entry with `key` (true), or, when there is none and
  // `nearest`, to the entry after it (the last one, with the end flag, when
  // there is none after it); without `nearest` a missing key moves nothing.
  // `keep_flags` keeps a beginning (end) flag when the entry reached is the
  // first (last) one.
  bool SeekKey(const uint8_t* key, bool nearest, bool keep_flags = false);
  TDataTable& Table() const { return *table_; }

 private:
  // Runs a read bracket for the length of a scope.
  class TReadBracket {
   public:
    explicit TReadBracket(TLocalCursor& cursor) : cursor_(cursor) { cursor_.BeginRead(); }
    ~TReadBracket() { cursor_.EndRead(); }
    TReadBracket(const TReadBracket&) = delete;
    TReadBracket& operator=(const TReadBracket&) = delete;

   private:
    TLocalCursor& cursor_;
  };

  struct TRange {
    bool active = false;
    TKeyBytes start;  // empty for an open start
    TKeyBytes end;    // empty for an open end
    // 1-based ordinals in the whole index of the range's first and last
    // entry; first > last for an empty range.
    int64_t first = 1;
    int64_t last = 0;
  };

  // --- table operations (local_cursor_tables.cpp) ---
  // Raises 11013 for a new table name that is not kept as it is given (a
  // folder part, blanks at either end, a data extension, too long).
  void RequireBareName(const std::string& name) const;

  // --- copying for an append (local_cursor_append.cpp) ---
  // Opens a new value of `field` for `record` holding `source`'s value.
  void CopyBlobForAppend(const TFieldDefinition& field, uint8_t* source, uint8_t* record);

  // --- editing (local_cursor_editing.cpp) ---
  // An insert, change or delete without the engine's edit callbacks;
  // each returns the physical number of the record it wrote.
  int64_t PostInsert(uint8_t* record, const TInsertOptions& options);
  int64_t PostChange(uint8_t* record, const TModifyOptions& options);
  int64_t PostDelete(const uint8_t* record, bool resync);

  // --- core (local_cursor.cpp) ---
  void OpenTable();
  void LoadFields();
  void SelectIndex(uint8_t number);
  bool NeedsBracket() const;
  // The change counters of the table's three files.
  struct TChangeCounts {
    uint32_t data = 0;
    uint32_t index = 0;
    uint32_t blob = 0;
    bool operator==(const TChangeCounts&) const = default;
  };
  TChangeCounts TableChangeCounts() const;
  void RememberChangeCounts();
  bool ChangeCountsMoved() const;
  // Finds the current place again after a change (see the design note); a
  // cursor in the gap before an entry stays in a gap.
  void Reposition();
  // Runs `operation` again after a change noticed in its middle.
  template <typename Operation>
  auto Retrying(Operation operation);

  // --- records (local_cursor_records.cpp) ---
  uint32_t CurrentRecordNumber() const;
  // Reads record slot `slot` into `record` (RecordSize() bytes), reading
  // ahead in `direction`; false, nothing read, for a slot outside the file
  // or when the caches went meanwhile (the slot may hold another record by
  // then).
  bool ReadSlot(uint32_t slot, TReadDirection direction, uint8_t* record);
  // Reads the current record into current_ (zeros when there is none),
  // reading ahead in `direction`.
  void ReadCurrent(TReadDirection direction);
  bool CurrentVisible();
  // Moves on (backward) while the current record is not visible, turning
  // round at the end; both flags set when nothing is visible.
  void SkipForward();
  void SkipBackward();
  uint16_t NextRecord();
  uint16_t PriorRecord();
  // `result`, with the current record copied to `record` (when given) for
  // 0 and zeros there otherwise.
  uint16_t Deliver(uint16_t result, uint8_t* record) const;
  uint32_t IndexReadAhead(uint32_t most) const;

  // --- navigation (local_cursor_navigation.cpp) ---
  // Stands on the first (last) record of the order and range, or nowhere.
  void GoToEdge(bool last);
  void GoFirst();
  void GoLast();
  // One step in index order; false (nothing moved) at the end of the index
  // or the range.
  bool StepIndex(bool forward);
  bool StepOnce(bool forward);
  void Move(int32_t count);
  void MoveNatural(int32_t count);
  // MoveNatural in visible-set mode: by visible records.
  void MoveVisible(int32_t count);
  void MoveIndex(int32_t count);
  // Stands on spot `spot` with both flags clear; `spot` is left holding the
  // spot stood on before, whose buffers a later search can reuse.
  void StandOn(TIndexSpot&& spot);
  void SetNowhere();
  bool RangeAllows(const TIndexSpot& spot, bool forward) const;

  // --- search (local_cursor_search.cpp) ---
  // Where the cursor stands, to go back to when a search finds nothing.
  struct TPlace {
    TIndexSpot spot;
    bool between = false;
    uint32_t physical = 0;
    bool at_beginning = true;
    bool at_end = true;
    std::vector<uint8_t> record;
    uint32_t repositions = 0;  // repositions_ when saved
  };
  TPlace SavePlace() const;
  // Goes back to `place`, found again when the cursor repositioned since it
  // was saved: its leaf and sequence number are from before a change.
  void RestorePlace(TPlace place);
  // Where the entry at or after `key` lies within the range; false when
  // none does (`spot` then the range's last entry, invalid for an empty one).
  bool SeekInRange(const uint8_t* key, TIndexSpot& spot, bool& exact);
  void KeepFlags(bool at_beginning, bool at_end);
  bool SearchLeadingPart(TKeyBytes& key, uint32_t length, bool nearest);
  // After a search: the current record read, or the last one when the
  // search ran past the end.
  void ReadFound();

  // --- ranges (local_cursor_ranges.cpp) ---
  TKeyBytes RangeKey(const TRangeEnd& end, bool high) const;
  void ComputeRangeOrdinals();
  bool RangeEmpty() const { return range_.active && range_.first > range_.last; }
  int64_t FirstOrdinal() const { return range_.active ? range_.first : 1; }
  int64_t LastOrdinal() const;

  // --- filters (local_cursor_filters.cpp, local_cursor_visible.cpp) ---
  TFilter* InsertFilter(std::unique_ptr<TFilter> filter);
  // Annotates `filter`'s condition, reordering its AND chains first.
  void Analyse(TFilter& filter);
  // Makes `filter` (all filters when none) active or inactive and takes in
  // the change; a failure leaves the filters and the visible set as they
  // were.
  void SetActivity(TFilter* filter, bool active);
  // The filter's place in the list; 10050 for one that is not there.
  size_t FilterPlace(const TFilter* filter) const;
  // Takes in a change of the filters: the visible-set mode, the bitmaps and
  // the place.
  void FiltersChanged();
  // Builds every active filter's bitmap and the visible set anew, or leaves
  // visible-set mode when no filter is active. A cursor before the first or
  // after the last record whose one filter is a key span of an index, over
  // the whole table, takes only the count from the subtree counts: the
  // bitmaps are due, built by the first operation that needs them.
  void RebuildVisibleSet();
  void BuildVisibleSet();
  // The visible count when the subtree counts alone tell it (see above).
  std::optional<uint32_t> CountFromIndexes();
  // The visible set, built first when it is due.
  const TRecordsBitmap& VisibleSet();
  void BuildDueBitmaps();
  // The bitmaps of the active filters in list order, and into
  // `range_records` those of the range; nothing of the cursor changes.
  std::vector<TRecordsBitmap> BuildFilterBitmaps(TRecordsBitmap& range_records);
  TRecordsBitmap RangeBitmap(TConditionIndexes& indexes) const;
  void CombineVisibleSet();
  bool Visible(uint32_t slot) { return !visible_mode_ || VisibleSet().Test(slot); }
  // Whether `record`, just written to `slot`, passes `filter`.
  bool Passes(TFilter& filter, const uint8_t* record, uint32_t slot, TEvaluationHost& host);
  void LeaveVisibleSetMode();
  // Out of visible-set mode, the bitmaps dropped; the count is left.
  void DropVisibleSet();
  // The evaluation host of filters over this cursor's records.
  TFilterRecordHost RecordHost(TConditionIndexes& indexes);
  // What a filter's bitmap starts from: the range's records, or every slot.
  TRecordsBitmap Candidates(const TRecordsBitmap& range_records) const;
  bool InsideRange(const uint8_t* record) const;
  // Keeps the bitmaps right after this cursor wrote `record` to `slot`
  // (null: deleted the record there).
  void NoteWritten(uint32_t slot, const uint8_t* record);
  void Scan(TRecordsBitmap& bitmap, bool restricted, const TKeep& keep) override;
  // In the middle of a long scan: gives the table's read lock back and takes
  // it again, so that writers waiting for it can write.
  void LetWritersIn();
  std::string WholeBlob(const TFieldDefinition& field, const uint8_t* record);
  // In visible-set mode: the nearest visible record at or after (before)
  // slot `from` in physical order; 0 for none.
  uint32_t VisibleAtOrAfter(uint32_t from);
  uint32_t VisibleAtOrBefore(uint32_t from);
  // In index order: steps on past entries whose records are not visible;
  // false when none is left that way.
  bool SkipHiddenEntries(bool forward);
  // --- the key list (local_cursor_key_list.cpp) ---
  struct TListedKey {
    TKeyBytes key;
    uint32_t slot = 0;
  };
  bool ListedBefore(const TListedKey& a, const TListedKey& b) const;
  // After this cursor wrote `record` to `slot` (null: deleted it): its key
  // leaves the list and, while the record is visible, comes in at its place.
  void ListWritten(uint32_t slot, const uint8_t* record);
  // Whether index-order moves go by the key list, built now if it is due.
  bool UsesKeyList();
  void BuildKeyList();
  void DropKeyList();
  // Stands on the entry of the list's key at `place`; false when the index
  // holds no such key.
  bool StandOnListed(size_t place);
  // Moves by `count` visible records through the list; off an end the
  // cursor stays on the first (last) one with that end's flag.
  void MoveInKeyList(int64_t count);

  // --- locate (local_cursor_locate.cpp) ---
  // The first index, primary first, whose leading fields are `request`'s.
  int FittingIndex(const TLocateRequest& request) const;
  bool LocateByIndex(uint8_t index, const TLocateRequest& request);
  // The slot of the first record whose key in `walker`'s index matches
  // `key` over `length` bytes, read into `record`; 0 when there is none.
  uint32_t FirstRecordWithKey(TIndexWalker& walker, const TCursorKeys& keys, const uint8_t* key,
                              uint32_t length, uint8_t* record);
  bool LocateByScan(const TLocateRequest& request);

  // --- editing (local_cursor_editing.cpp, local_cursor_locks.cpp) ---
  // Runs `edit` inside the write bracket, taking in other users' changes
  // first; ends the bracket on every path.
  void InWriteBracket(const std::function<void()>& edit);
  void RequireWritable() const;
  // Record locks are taken unless nobody else can reach the table.
  bool LocksRecords() const { return NeedsBracket(); }
  // Locks `slot`, then takes in a change the lock revealed; a failure of
  // either leaves the slot unlocked.
  void LockSlot(uint32_t slot);
  void UnlockSlot(uint32_t slot);
  // UnlockSlot, a refusal dropped.
  void UnlockQuietly(uint32_t slot);
  // Raises 8708 unless `stored` is live with `expected`'s RecordHash.
  void RequireUnchanged(const uint8_t* expected, const uint8_t* stored) const;
  // The current record's slot for an edit; 8709 before the first or after
  // the last record.
  uint32_t CurrentSlot() const;
  // Ends the open edit when it is of `slot`, and with `unlock` gives back
  // the edit lock held on `slot` (a refusal dropped).
  void EndEdit(uint32_t slot, bool unlock);
  // Stands on `record`, just written to `slot`, at its key (see
  // local_cursor_written.cpp); never raises.
  void StandOnWritten(uint32_t slot, const uint8_t* record);
  void FindWritten(uint32_t slot, const uint8_t* record);
  void HoldWritten(uint32_t slot, const uint8_t* record);
  // The record a new insert stores: the caller's fields with the table's
  // rules applied (auto-increment, checks, RecordID).
  void PrepareInsert(uint8_t* record, const TInsertOptions& options);

  // --- table operations (local_cursor_tables.cpp, local_cursor_indexes.cpp) ---
  // Commits an active transaction of the folder, unless the cursor serves a
  // result table.
  void CommitBeforeTableOperation();
  // 10253 unless the cursor is exclusive (and open, with `open`), 11013
  // when it is read-only.
  void RequireExclusiveWritable(bool open = false) const;
  // Opens the table for an operation that needs the files but not the
  // password prompt twice: reading the header asks for an encrypted table's
  // password.
  void ReadTableHeader();
  // Installs `definition` in index slot `slot` and fills it; the table keeps
  // what it had when the build stops or fails.
  void BuildIndex(uint8_t slot, const TIndexDefinition& definition, bool drop_duplicates);
  // Takes `indexes` away, one after the other, in one write.
  void RemoveIndexes(const std::vector<uint8_t>& indexes);
  // After an index change: stands before the first record of index
  // `number` (the primary index when it is gone).
  void RestartOnIndex(uint8_t number);

  // Sets a BLOB field's slot; NULL unless `has_value`.
  static void SetBlobSlot(const TFieldDefinition& field, uint8_t* record, int32_t location,
                          uint32_t change_number, bool has_value);
  TBlobFile& BlobFileOf(const TFieldDefinition& field) const;
  // The open value of `field` whose handle `record` carries for it; nullptr
  // (FindBuffer) or 10030 (OpenBuffer) otherwise.
  TBlobBuffer* FindBuffer(const TFieldDefinition& field, const uint8_t* record) const;
  TBlobBuffer& OpenBuffer(const TFieldDefinition& field, const uint8_t* record) const;
  void LoadBlob(TBlobBuffer& buffer, const uint8_t* record);
  // The value at `stored`; std::nullopt when its chain has another owner.
  std::optional<std::vector<uint8_t>> ReadStoredBlob(const TFieldDefinition& field,
                                                     TBlobReference stored);
  // The field's reference in the stored record at `record_number`; 8708
  // unless that is still `record` (same RecordID, not deleted).
  TBlobReference StoredReference(const TFieldDefinition& field, uint32_t record_number,
                                 const uint8_t* record);
  // The changed open values of `record` by handle; unchanged ones are put
  // back to their stored references. 10030 for an unknown handle.
  TBlobValues PendingBlobs(uint8_t* record) const;
  // Gives each BLOB field that `record` leaves as the edit `read` it the
  // reference `stored` holds now; raises 8708 for a field that both the
  // caller and, since `read`, another user changed.
  void KeepOthersBlobChanges(uint8_t* record, const uint8_t* read, const uint8_t* stored) const;
  // Hands the record `posted` in `slot` back in the caller's `record`,
  // whose values still open keep their handles there.
  void ReturnPosted(const std::vector<uint8_t>& posted, uint8_t* record, uint32_t slot);
  // Frees the values of record `record_number` (0: a record not yet
  // stored) opened for the edit and those closed since.
  void EndBlobEdit(uint32_t record_number);
  // Frees the unchanged values whose change number a rollback undid.
  void BlobChangesRolledBack(uint32_t last_kept, uint32_t last_undone) override;

  TDataTable* table_ = nullptr;
  std::vector<uint8_t> current_;
  std::unique_ptr<TIndexWalker> walker_;
  TIndexSpot spot_;
  // What SeekKey found; a member so that every key search (one after each
  // insert and change) reuses its key and leaf buffers.
  TIndexSpot sought_;
  bool between_ = false;
  uint32_t physical_ = 0;
  TRange range_;
  // The direction of the record read in progress, and what read-ahead
  // knows of the reads before it: how many records the last one took and
  // where the next one would start if the walk goes on.
  TReadDirection reading_ = TReadDirection::kNone;
  uint32_t read_ahead_window_ = kFirstReadAhead;
  uint32_t next_sequential_ = 0;
  TChangeCounts seen_changes_;
  int bracket_depth_ = 0;
  bool table_bracket_ = false;
  // Counts Reposition calls: a place saved before the last one is stale.
  uint32_t repositions_ = 0;
  // The open edit (see local_cursor_editing.cpp): its record (0: none) and
  // that record as it was read when the edit began; and the record the
  // pessimistic protocol holds locked for the cursor's edits (0: none).
  uint32_t edit_slot_ = 0;
  std::vector<uint8_t> lock_copy_;
  uint32_t edit_lock_ = 0;
  TBlobBufferList blobs_;
  // Filters and the visible set (see local_cursor_filters.cpp): the
  // filters in evaluation order, whether any is active, the records they
  // and the range let through, those of the range alone, and how many are
  // visible; whether the bitmaps are due (only the count is known); and the
  // seconds the last activation took.
  std::vector<std::unique_ptr<TFilter>> filters_;
  bool visible_mode_ = false;
  bool bitmaps_due_ = false;
  TRecordsBitmap visible_;
  TRecordsBitmap range_bitmap_;
  uint32_t visible_count_ = 0;
  double filter_time_ = 0;
  // The key list: the current index's keys of the visible records, sorted,
  // and the index they belong to (kNaturalOrder: no list).
  std::vector<TListedKey> key_list_;
  uint8_t key_list_index_ = kNaturalOrder;
};

// A change noticed in the middle of an operation throws TTableChanged once:
// the read lock then taken keeps the caches from going again.
inline constexpr int kMaxRestarts = 2;

template <typename Operation>
auto TLocalCursor::Retrying(Operation operation) {
  for (int attempt = 0;; ++attempt) {
    try {
      return operation();
    } catch (const TIndexFile::TTableChanged&) {
      if (attempt == kMaxRestarts) table_->IndexFile().RaiseIndexCorrupt();
      SyncWithTable();
    }
  }
}

}  // namespace tessil
