// TDataCursor: one open view of one table, and the one interface through
// which every user of table data reads it: record-at-a-time navigation in
// physical or index order, sequence numbers and positions, key searches,
// ranges and locating by values.
//
// How a cursor does its work depends on its session: a local cursor reads
// the table's files through the shared open table of its folder (TLocalCursor);
// a cursor of a remote session would send each operation to the server. The
// choice is made once, by Create; callers see only this interface. What every
// kind of cursor keeps alike lives here: the names, the open options, the
// private copies of the field definitions and of the current index's
// description with its keys, the callbacks and the read-ahead statistics.
//
// States: closed (names, options and callbacks may be set) -> OpenCursor ->
// open, standing on a record, before the first (beginning flag), after the
// last (end flag) or nowhere (both flags) -> CloseCursor -> closed.
//
// Record-returning operations answer 0, TESSIL_BOF, TESSIL_EOF or
// TESSIL_NOCURRREC instead of raising; the record buffer is zero-filled
// whenever the answer is not 0. Every other failure raises the engine error.
//
// Invariants:
//  1. The field definitions are there exactly while the cursor is open.
//  2. Keys() exists exactly while an index is current (not natural order),
//     and describes that index.
//  3. Both flags are set exactly when the cursor stands nowhere (nothing to
//     show, or closed); a record-returning operation answers 0 only with
//     both clear.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/safe_object.h"
#include "engine/cursors/blob_buffer.h"
#include "engine/cursors/cursor_keys.h"
#include "engine/cursors/filters/filter.h"
#include "engine/cursors/table_operation_support.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"
#include "engine/storage/table_definition.h"

namespace tessil {

class TDataDirectory;

// The most filters one cursor holds.
inline constexpr size_t kMaxFilters = 64;

// The index number of physical (natural) order.
inline constexpr uint8_t kNaturalOrder = 255;

// A table name as a cursor keeps it: without a folder or a data extension,
// at most 60 characters.
std::string BareTableName(std::string_view name);

// Set before OpenCursor.
struct TCursorOptions {
  bool exclusive = false;
  bool read_only = false;
  // A temporary result table of the SQL layer.
  bool result_table = false;
  // Start in physical order instead of the primary index.
  bool natural_order_on_open = false;
  // Passed to the shared table: its files use the temporary extensions.
  bool temporary = false;
  // Open the table and the record buffers only (verify and repair).
  bool open_only = false;
  // Field numbers name stored field numbers, not positions (restructuring).
  bool fields_by_number = false;
  // Editing calls no trigger or error callback.
  bool suppress_triggers = false;
  // Deleted slots stay off the free chain; records are read as stored.
  bool no_free_chain = false;
};

struct TCursorCallbacks {
  std::function<void(int percent)> progress{};
  std::function<void(const std::string& text)> message{};
  std::function<void(const std::string& text, int32_t number)> status{};
  // Answers a question of a long operation; true to go on.
  std::function<bool(const std::string& question)> question{};
  // Decides whether an index build, a copy or a restructuring goes on when
  // it would lose data.
  TDataLossCallback data_lost{};
};

struct TReadAheadStatistics {
  uint64_t requests = 0;  // times the buffer layer asked how far to read
  uint64_t records = 0;   // the records those answers covered
};

// What FindKey looks for: a key of the current index, or a record to build
// it from. With a field count from 1 to one less than the key fields, a
// partial length (bytes of the next String field), or a non-unique index,
// only the leading part counts.
struct TKeySearch {
  const uint8_t* key = nullptr;
  const uint8_t* record = nullptr;
  uint32_t field_count = 0;
  uint32_t partial_length = 0;
  bool nearest = false;
};

// One end of a range: a key or a record to build it from, of which the
// first `field_count` key fields count (0: all); neither key nor record
// leaves that end open.
struct TRangeEnd {
  const uint8_t* key = nullptr;
  const uint8_t* record = nullptr;
  uint32_t field_count = 0;
};

// Locate: the first record (in the cursor's order) whose `fields` equal
// those of `values`, the last one compared over `partial_length` bytes when
// it is above 0, Strings without regard to case when asked.
struct TLocateRequest {
  std::vector<uint16_t> fields{};  // field numbers, at most 128
  const uint8_t* values = nullptr;
  uint32_t partial_length = 0;
  bool case_insensitive = false;
};

// The files of a table WriteBuffers forces.
struct TBufferFiles {
  bool data = true;
  bool index = true;
  bool blob = true;
};

// How InsertRecord treats the caller's record.
struct TInsertOptions {
  // Kept for the filters' visible set; the cursor stands on the new record
  // either way.
  bool resync = true;
  // Keep a RecordID given in the record's prefix (0 still gets a new one);
  // one in use already is refused unless the duplicate check is skipped.
  bool keep_record_id = false;
  // Keep a given auto-increment value (raising the table's last value to it).
  bool keep_auto_increment = false;
  bool skip_duplicate_check = false;
  bool compute_hash = true;
};

// How ModifyRecord treats the edit.
struct TModifyOptions {
  // Pessimistic protocol: give the record lock back afterwards.
  bool unlock = true;
  bool skip_duplicate_check = false;
  // Kept for the filters' visible set; the cursor stands on the changed
  // record either way.
  bool resync = true;
};

// How ImportFromText and ExportToText read and write a delimited text file
// (UTF-8, lines ending with carriage return and line feed).
struct TTextTransferOptions {
  char delimiter = ',';
  // Encloses exported String values (and any value holding the delimiter,
  // a quote or a line break); an import takes values in single or double
  // quotes either way.
  char quote = '"';
  // The first line holds field names: written by an export, read by an
  // import (whose values then go to the fields so named, unless `fields`
  // names them).
  bool field_names = false;
  char decimal_separator = '.';
  // See TDateTimePattern; empty for the canonical forms.
  std::string date_format{};
  std::string time_format{};
  // The fields by name, in the order of the file's columns.
  std::vector<std::string> fields{};
  bool progress = false;
};

// How VerifyTable works.
struct TVerifyOptions {
  // Only report; without it every fault found is mended (a repair).
  bool verify_only = true;
  // BLOB chains take their record's change number instead of being cut.
  bool adopt_blob_owners = false;
  // Rebuild every index whatever the checks find.
  bool force_index_rebuild = false;
};

class TDataCursor : public TSafeObject {
 public:
  // Visits one record of a bulk read; false stops the read.
  using TRecordVisitor = std::function<bool(const uint8_t* record)>;

  // A closed cursor on `directory`, of the kind its session needs.
  static std::unique_ptr<TDataCursor> Create(TDataDirectory& directory);
  ~TDataCursor() override = default;
  TDataCursor(const TDataCursor&) = delete;
  TDataCursor& operator=(const TDataCursor&) = delete;

  // --- names, options and callbacks ---------------------------------------------------
  // Keeps the bare name: no folder, no data extension, at most 60 characters.
  // Raises 10031 (TESSIL_TABLEOPEN) on an open cursor.
  void SetTableName(std::string_view name);
  void SetDisplayName(std::string_view name);
  const std::string& TableName() const { return table_name_; }
  // The display name, or the table name when there is none.
  const std::string& DisplayName() const;
  // Raises 10031 on an open cursor.
  void SetOptions(const TCursorOptions& options);
  const TCursorOptions& Options() const { return options_; }
  void SetCallbacks(TCursorCallbacks callbacks) { callbacks_ = std::move(callbacks); }
  const TCursorCallbacks& Callbacks() const { return callbacks_; }
  const TReadAheadStatistics& ReadAheadStatistics() const { return statistics_; }
  TDataDirectory& Directory() const { return directory_; }
  bool IsOpen() const { return open_; }
  // Some file of the table could only be opened for reading.
  bool ReadOnlyOnDisk() const { return read_only_on_disk_; }

  // --- opening and closing ------------------------------------------------------------
  // Opens the table and stands before the first record of the primary index
  // (or in physical order). Raises what opening the table raises; a failure
  // leaves the cursor closed. Nothing happens on an open cursor.
  virtual void OpenCursor() = 0;
  // Gives the table back (its files close with their last user unless the
  // folder keeps tables open or a transaction holds them). Nothing happens
  // on a closed cursor.
  virtual void CloseCursor() = 0;

  // --- table information ----------------------------------------------------------------
  uint32_t FieldCount() const { return uint32_t(fields_.size()); }
  uint32_t RecordSize() const { return record_size_; }
  // Field `number` (1-based position, or stored number with FieldsByNumber)
  // and field `name`; 9985 (TESSIL_OUTOFRANGE) naming the field otherwise.
  const TFieldDefinition& Field(uint32_t number) const;
  const TFieldDefinition& FieldByName(std::string_view name) const;
  const std::vector<TFieldDefinition>& Fields() const { return fields_; }
  virtual uint32_t SecondaryIndexCount() const = 0;
  // The description of index `number`; 9985 for one that is not defined.
  virtual const TIndexDefinition& IndexDescription(uint8_t number) const = 0;
  virtual std::string TableDescription() const = 0;
  virtual uint32_t LocaleID() const = 0;
  // The table's whole definition as it stands (TableDefinitionOf): what
  // AlterTable starts from. Requires an open cursor.
  virtual TTableDefinition TableDefinition() const = 0;

  // --- field values in a record buffer ----------------------------------------------------
  // Copies field `number`'s value bytes (a BLOB field's reference) to
  // `value` (StoredSize bytes) and returns whether the field is NULL.
  bool GetFieldValue(uint32_t number, const uint8_t* record, uint8_t* value) const;
  // Stores `value` (StoredSize bytes; a String's text ends at its first zero
  // byte), or makes the field NULL when `value` is null. A String is stored
  // as SetStringField stores it (an empty one is NULL), a Boolean as 0 or 1,
  // a BLOB reference without touching its null flag (which the BLOB access
  // keeps).
  void SetFieldValue(uint32_t number, uint8_t* record, const uint8_t* value) const;

  // --- the current index ----------------------------------------------------------------
  // Selects an index by name (letter case aside; the primary index has an
  // empty name) or by number (kNaturalOrder for physical order), cancels the
  // range and finds the current record again in the new order. Raise 10022
  // (TESSIL_INVALIDINDEXNAME) for an unknown index.
  virtual void SwitchIndex(std::string_view name) = 0;
  virtual void SwitchIndexNumber(uint8_t number) = 0;
  uint8_t IndexNumber() const { return index_number_; }
  bool InNaturalOrder() const { return index_number_ == kNaturalOrder; }
  // The current index's description; empty in natural order.
  const TIndexDefinition& CurrentIndex() const { return index_; }

  // --- navigation --------------------------------------------------------------------------
  // Before the first (after the last) record: the next GetNextRecord
  // (GetPriorRecord) returns it.
  virtual void MoveToBeginning() = 0;
  virtual void MoveToEnd() = 0;
  // Moves by `count` records (backwards when negative); running off an end
  // sets that end's flag and keeps the last record reached.
  virtual void MoveBy(int32_t count) = 0;
  // The next (previous) record into `record` when given; TESSIL_EOF
  // (TESSIL_BOF) past the end. In natural order deleted slots come through
  // too, with their state byte not 0 (kRecordDeleted): natural-order
  // readers skip them themselves.
  virtual uint16_t GetNextRecord(uint8_t* record) = 0;
  virtual uint16_t GetPriorRecord(uint8_t* record) = 0;
  // The current record, read again; TESSIL_BOF or TESSIL_EOF when a flag is
  // set, TESSIL_NOCURRREC when there is none.
  virtual uint16_t GetCurrentRecord(uint8_t* record) = 0;
  // Reads up to `count` records onward (backward unless `forward`), as that
  // many GetNextRecord (GetPriorRecord) calls would, in one read bracket:
  // `visit` sees each. Returns the result of the last read.
  virtual uint16_t ReadRecords(bool forward, uint32_t count, const TRecordVisitor& visit) = 0;
  // Stands on the record with sequence number `sequence` in the current
  // order and range; true when it did.
  virtual bool GotoSequenceNumber(int32_t sequence) = 0;
  // Stands on the record `other` (a cursor on the same table) stands on.
  // Raises 8710 (TESSIL_RECNOTFOUND) when this order has no such record.
  virtual void SyncToCursor(TDataCursor& other) = 0;
  // Takes in what other users changed, as the strictest check would.
  virtual void RefreshCursor() = 0;
  bool AtBeginning() const { return at_beginning_; }
  bool AtEnd() const { return at_end_; }

  // --- positions and counts -------------------------------------------------------------------
  // 4 in natural order (the physical record number), else the key size.
  uint32_t PositionSize() const { return InNaturalOrder() ? 4 : keys_->KeySize(); }
  // The current position into `position` (PositionSize bytes; all zero for
  // none).
  virtual void GetPosition(uint8_t* position) const = 0;
  // Goes to `position`, or the nearest record after it. With `keep_flags`
  // the beginning and end flags stay as they were and the answer is true;
  // otherwise it tells whether the cursor now holds exactly that position.
  virtual bool GotoPosition(const uint8_t* position, bool keep_flags = false) = 0;
  // -1, 0 or 1 in the cursor's order.
  int ComparePositions(const uint8_t* a, const uint8_t* b) const;
  // The 1-based place of the current record in the order and range; 0 in
  // natural order and when there is none.
  virtual int32_t GetSequenceNumber() const = 0;
  virtual int32_t GetPhysicalRecordNumber() const = 0;
  // The records the cursor can show, the live records of the table, the
  // highest physical record number in use, and the size of the table's
  // files (0 when closed).
  virtual int32_t GetRecordCount() = 0;
  virtual int32_t GetTableRecordCount() = 0;
  virtual int32_t GetLastRecordNumber() = 0;
  virtual int64_t GetTableSize() = 0;

  // --- keys of the current index (requires an index) -----------------------------------------
  TKeyBytes BuildKey(const uint8_t* record) const { return keys_->BuildKey(record); }
  int CompareKeys(const uint8_t* a, const uint8_t* b, uint32_t length = 0) const {
    return keys_->Compare(a, b, length);
  }
  const TCursorKeys& Keys() const { return *keys_; }

  // --- searching and ranges --------------------------------------------------------------------
  // Goes to the first record matching `search` (or the nearest after it)
  // and copies it to `result` when given; false when none matches. A missing
  // key without nearest leaves the cursor where it was.
  virtual bool FindKey(const TKeySearch& search, uint8_t* result = nullptr) = 0;
  // Goes to the first record with `record`'s key (the RecordID of a
  // non-unique index aside) and copies it to `result`; false when none.
  virtual bool FindRecordKey(const uint8_t* record, uint8_t* result) = 0;
  // Goes to the first record at or after the key of `record` (its first
  // `field_count` fields when from 1 to one less than the key fields) and
  // reads it; true when that record matches.
  virtual bool FindNearestRecord(const uint8_t* record, uint32_t field_count) = 0;
  // Restricts the cursor to the keys from `start` to `end`, both included.
  virtual void SetRange(const TRangeEnd& start, const TRangeEnd& end) = 0;
  virtual void CancelRange() = 0;
  virtual bool RangeActive() const = 0;
  // Goes to the first record of `request`, copying it to `result`; false,
  // the cursor where it was, when there is none.
  virtual bool Locate(const TLocateRequest& request, uint8_t* result = nullptr) = 0;

  // --- editing (fails with 11013 TESSIL_OSEACCES on a read-only cursor) ---------------------
  // InsertRecord, ModifyRecord and DeleteRecord call the engine's trigger
  // and error callbacks around the edit unless SuppressTriggers is set (see
  // TEditEvents): an error the callback aborts ends the edit silently.
  // GetCurrentRecord that begins an edit when `lock`: the current record
  // becomes the lock copy; with the pessimistic protocol the record is
  // locked (10258 when it cannot be). An edit still open on another record
  // ends first, its lock given back. Raises 8708 (TESSIL_KEYORRECDELETED),
  // the record left unlocked, when the record is gone or its RecordHash
  // differs from `record`'s.
  virtual uint16_t GetCurrentRecord(uint8_t* record, bool lock) = 0;
  // A new record for appending a copy of the current one: every field with
  // a value except the auto-increment field, BLOB values as new values open
  // in this cursor for `record`. Answers as GetCurrentRecord, and
  // TESSIL_NOCURRREC when the cursor stands nowhere; `record` is zeroed
  // whenever the answer is not 0.
  virtual uint16_t GetRecordForAppend(uint8_t* record) = 0;
  // Zeroes `record` and fills in the fields' default values.
  virtual void InitRecord(uint8_t* record) = 0;
  // Adds `record` to the table under the write bracket, with every key, and
  // gives it its slot, RecordID and hash; the cursor then stands on it.
  // Checks run before anything is written: 9732, 9730, 9731 (required,
  // minimum, maximum; 9731 also when the auto-increment value would pass
  // the largest Integer), 9729 (duplicate key, or a kept RecordID in use),
  // 9479 when every RecordID has been given out; 10258 when the slot cannot
  // be locked. A failure leaves the table's files as they were, or, inside
  // a transaction, the transaction's changes; one that cannot be undone
  // there makes the commit raise it (only a rollback ends the transaction).
  // Once the record is written the insert has succeeded: a later failure
  // (giving the lock back, finding the cursor's place) is dropped.
  virtual void InsertRecord(uint8_t* record, const TInsertOptions& options = {}) = 0;
  // Replaces the record the open edit began on (the current record without
  // one) by `record` (its fields; the prefix is the table's); the cursor
  // then stands on it at its new key. Raises 8708 when another user changed
  // or deleted the record since the edit began (optimistic protocol), 8709
  // without a current record, and as InsertRecord.
  virtual void ModifyRecord(uint8_t* record, const TModifyOptions& options = {}) = 0;
  // Deletes the current record; `record` is the caller's copy of it, whose
  // RecordHash must still be the stored one (else 8708). With `resync` the
  // cursor moves to the next record. Raises 8709 without a current record,
  // 8963 or the read error for a BLOB value that cannot be freed, and fails
  // and succeeds as InsertRecord.
  virtual void DeleteRecord(const uint8_t* record, bool resync = true) = 0;
  // The auto-increment value of the record this cursor inserted last (the
  // SQL function LASTAUTOINC); 0 before the first such insert.
  int64_t LastAutoIncrement() const { return last_auto_increment_; }
  // Ends an edit without posting: the pessimistic protocol's lock goes.
  virtual void CancelEdit() = 0;
  // Record `record` (0: the current one); nothing for an exclusive cursor.
  // 10258 (TESSIL_RECLOCKFAILED), 10242 (TESSIL_UNLOCKFAILED).
  virtual void LockRecord(uint32_t record = 0) = 0;
  virtual void UnlockRecord(uint32_t record) = 0;
  // Every record at once: 10241 (TESSIL_LOCKED), 10242.
  virtual void LockTable() = 0;
  virtual void UnlockTable() = 0;
  // Semaphores 1 to 1,024; false when out of range or not to be had.
  virtual bool LockSemaphore(int32_t number) = 0;
  virtual bool UnlockSemaphore(int32_t number) = 0;

  // Writes the table's changed buffers now (edits write their own as they
  // end); `force` also writes the headers of the files asked for, so that
  // other users take in the table anew. Inside a transaction nothing reaches
  // the disk before the commit.
  virtual void WriteBuffers(bool force, const TBufferFiles& files = {}) = 0;
  // Makes what was written reach the device.
  virtual void FlushOSBuffers() = 0;

  // --- BLOB values ------------------------------------------------------------------------------
  // Field `field` of `record` is named by position, or by stored field
  // number when `by_number`; 9985 for no such field, 10753
  // (TESSIL_NOTABLOB) for one that is not a BLOB field. An open value is
  // held by this cursor under a handle that the field's slot of `record`
  // carries until the value is closed.
  //
  // Loads the field's value and puts its handle into `record`; the same
  // handle when it is open already. Returns its size. A value opened
  // `free_with_edit` goes when the edit of its record is posted or
  // cancelled. Raises 9998 (TESSIL_INVALIDBLOBOFFSET) for a slot holding a
  // handle this cursor does not know, 9494 (TESSIL_OPENBLOBLIMIT) with 128
  // values open, 8963 and 8711 for a damaged value, 8708 when the record
  // was deleted since `record` was read; a failure changes nothing.
  virtual int32_t OpenBlob(uint32_t field, uint8_t* record, bool by_number, TBlobOpenMode mode,
                           bool free_with_edit) = 0;
  // One opener less. A value changed and not yet posted stays open; any
  // other closed value goes and its slot gets the stored reference back.
  virtual void CloseBlob(uint32_t field, uint8_t* record, bool by_number) = 0;
  // Frees every open value (`all`) or those opened free-with-the-edit.
  virtual void FreeBlobs(bool all) = 0;
  // The operations on an open value raise 10030 (TESSIL_INVALIDBLOBHANDLE)
  // when the slot does not hold one. Reading copies up to `count` bytes
  // from `offset` and returns how many; writing (ignored for a value opened
  // for reading) grows the value as needed; a value of size 0 is NULL.
  // Writing or truncating past 2 GB raises 10029 (TESSIL_INVALIDBLOBLEN).
  virtual uint32_t ReadBlob(uint32_t field, const uint8_t* record, bool by_number, uint32_t count,
                            uint8_t* destination, uint32_t offset) = 0;
  virtual void WriteBlob(uint32_t field, uint8_t* record, bool by_number, uint32_t count,
                         const uint8_t* source, uint32_t offset) = 0;
  virtual void TruncateBlob(uint32_t field, uint8_t* record, bool by_number, uint32_t size) = 0;
  virtual int32_t GetBlobSize(uint32_t field, const uint8_t* record, bool by_number) = 0;

  // --- creating and restructuring the table -------------------------------------------------
  // Each commits an active transaction of the folder first (not for a result
  // table of the SQL layer; the index deletions never). Requirement errors
  // come before anything is touched: 10031 (TESSIL_TABLEOPEN) for an open
  // cursor that must be closed, 10253 (TESSIL_NEEDEXCLACCESS) for one not
  // exclusive, 11013 (TESSIL_OSEACCES) for a read-only one. Long loops
  // report progress through the callbacks and ask the data-lost callback.
  //
  // Creates the table from `definition` (checked and completed as
  // ValidateTableDefinition does) with the full-text parameters `text`;
  // 13060 (TESSIL_TABLEEXISTS) when it exists unless `overwrite`. Requires an
  // exclusive, writable cursor, which stays closed.
  virtual void CreateTable(TTableDefinition definition, const TTextIndexSettings& text = {},
                           bool overwrite = false) = 0;
  // Requires a closed cursor. Reads the table's header first, so that an
  // encrypted table asks for its password (10498 when none is given).
  virtual void DropTable() = 0;
  virtual void RenameTableTo(const std::string& new_name) = 0;
  // Copies the open cursor's table, in its current order, to `target_table`
  // of `target_database` (a database name, a folder path, or empty for this
  // folder), replacing a table there; with `copy_indexes` the indexes whose
  // fields are all copied go along, else the copy has the RecordID index.
  virtual void CopyTableTo(const std::string& target_database, const std::string& target_table,
                           bool copy_indexes) = 0;
  // Gives the table the structure of `definition` (last AutoInc value -1:
  // the table's own). Requires a closed cursor. Changed fields or sizes copy
  // every record into a new table, leaving the old files as backups unless
  // `no_backup`; changed indexes are rebuilt in place; names alone are just
  // stored. Until the change is complete the table stays as it was, and a
  // stop or a failure leaves it so.
  virtual void AlterTable(TTableDefinition definition, const TTextIndexSettings& text = {},
                          bool no_backup = false) = 0;
  // Require an open, exclusive, writable cursor. A new unique index over
  // equal keys keeps the first record (lowest slot): later ones are deleted
  // with `drop_duplicates` or when the data-lost callback agrees, otherwise
  // 9729 (TESSIL_KEYVIOL) leaves the table as it was. Definition errors:
  // 9993 (a primary index other than the RecordID one exists), 9487, 10010,
  // 10022, 10027, 10023, 12292, 10026. The cursor ends before the first
  // record of the index it had.
  virtual void AddPrimaryIndex(TIndexDefinition definition, bool drop_duplicates = false) = 0;
  virtual void AddSecondaryIndex(TIndexDefinition definition, bool drop_duplicates = false) = 0;
  // The index named `name` (letter case and blanks aside; empty: the
  // primary index, which becomes the RecordID index); 10022 for no such
  // index. The cursor ends before the first record of the primary index.
  virtual void DeleteIndex(const std::string& name) = 0;
  virtual void DeleteAllIndexes() = 0;

  // --- import and export ----------------------------------------------------------------------
  // A closed cursor is opened for the operation (in primary-index order)
  // and closed again. Errors of the text and the stream are raised
  // as 11309 (TESSIL_IMPORTERROR, with the line and column of the value),
  // 11310 (TESSIL_EXPORTERROR) and 11312 (TESSIL_LOADSTREAMERROR); errors of
  // inserting a record pass through with their own codes. An import or load
  // stops at its first error, and the records inserted before it stay; on
  // a read-only cursor both raise 11013 (TESSIL_OSEACCES).
  //
  // Inserts a record for each line of `file_name` that holds anything; a
  // byte-order mark at its start is skipped. Returns the records imported.
  virtual int64_t ImportFromText(const std::string& file_name,
                                 const TTextTransferOptions& options) = 0;
  // Writes the cursor's records in its current order (range and filters
  // apply) to `file_name`, replacing it. Returns the records written.
  virtual int64_t ExportToText(const std::string& file_name,
                               const TTextTransferOptions& options) = 0;
  // The cursor's records in its current order as a binary stream of their
  // field values (BLOB values whole), each with its slot, RecordID, hash
  // and status when `with_identity`.
  virtual std::vector<uint8_t> SaveToStream(bool with_identity, bool progress) = 0;
  // Inserts the records of a stream SaveToStream wrote, its fields matched
  // by name (values converted to the table's types; fields the table lacks
  // skipped); with `with_identity` each keeps its RecordID.
  virtual void LoadFromStream(std::span<const uint8_t> stream, bool with_identity,
                              bool progress) = 0;

  // --- keeping the table healthy ------------------------------------------------------------
  // Commit, requirements and callbacks as for the table operations above;
  // steps go to the status callback (step text, percent), log lines (at
  // most 255 characters) to the message callback.
  //
  // Removes every record, key and BLOB value, keeping the structure and the
  // full-text parameters; the cursor then stands before the first record.
  // Requires an open, exclusive, writable cursor.
  virtual void EmptyTableData() = 0;
  // Checks the table's three files against each other and logs every fault
  // found; true when there was none. Without `verify_only` (a repair) each
  // fault is mended as it is found: the table then opens, its indexes hold
  // exactly the keys of its records, its BLOB references lead to whole
  // values or are cleared, and every record that can still be read stays.
  // Faults never raise; a table that cannot be opened (a data header beyond
  // mending) raises what opening it raises. Requires a closed, exclusive
  // cursor, writable unless `verify_only`.
  virtual bool VerifyTable(const TVerifyOptions& options) = 0;
  // Rewrites the table compactly in the order of index `index_name` (empty:
  // the primary index): no deleted slots, no free BLOB blocks, indexes built
  // anew. The old files become backups unless `no_backup`. Returns the
  // records copied. A failure before the new table is complete leaves the
  // table as it was. Requires a closed, exclusive, writable cursor; 10022
  // for an unknown index.
  virtual uint32_t OptimizeTable(const std::string& index_name, bool no_backup) = 0;
  // Rewrites a table of an older format version in the current one and
  // repairs it (every index rebuilt); a table at the current version or a
  // newer one is only logged. Requires a closed, exclusive, writable cursor.
  // Raises 8961 (TESSIL_HEADERCORRUPT) for older files that cannot be read.
  virtual void UpgradeTable() = 0;

  // --- filters ------------------------------------------------------------------------------
  // A cursor holds at most kMaxFilters filters; adding one past that raises
  // 9482 (TESSIL_INTERNALLIMIT). A new filter is inactive and changes
  // nothing until it is activated. Activation, deactivation and dropping
  // recompute the visible set (the records that pass every active filter
  // and lie in the range) and find the cursor's place again; navigation,
  // counts and sequence numbers then go by the visible set.
  // A filter over `expression`: 10051 (TESSIL_INVALIDFILTER) with the
  // parser's message for bad text, or when it is not a condition.
  TFilter* AddFilter(std::string_view expression, const TFilterOptions& options = {});
  // A filter over a checked and prepared condition (columns bound to this
  // cursor's field positions); with `owned` the tree is the cursor's to
  // free from the call on, also when the call fails. 10051 for none.
  virtual TFilter* AddFilter(TExpToken* condition, bool owned, const TFilterOptions& options) = 0;
  // A filter answered by `callback` record by record; 10051 for none.
  virtual TFilter* AddFilter(TFilterCallback callback, const TFilterOptions& options) = 0;
  // With no filter given, all filters. 10050 (TESSIL_NOSUCHFILTER) for a
  // filter that is not this cursor's.
  virtual void DropFilter(TFilter* filter = nullptr) = 0;
  virtual void ActivateFilter(TFilter* filter = nullptr) = 0;
  virtual void DeactivateFilter(TFilter* filter = nullptr) = 0;
  // After the caller gave the parameter nodes of `filter`'s condition new
  // values: analyses it again and, when it is active, rebuilds the visible
  // set. 10050 for a filter that is not this cursor's.
  virtual void RefreshFilter(TFilter* filter) = 0;
  // Seconds the last activation took to build its bitmaps.
  virtual double GetFilterTime() const = 0;
  // Some filter is active: navigation, counts and sequence numbers go by
  // the visible set.
  virtual bool InVisibleSetMode() const = 0;
  // The stop words, space and include characters of the table's text index
  // (the engine's defaults when it stores none). 8965 for damaged ones.
  virtual TTextIndexParameters GetTextIndexParameters() = 0;

  // --- for the buffer layer --------------------------------------------------------------------
  // How many records, at most `most`, a disk read of the cursor's current
  // record may bring in at once, counting that record: the neighbours the
  // cursor will read next. Counted in the read-ahead statistics.
  virtual uint32_t RecordsToReadAhead(uint32_t most) = 0;

 protected:
  explicit TDataCursor(TDataDirectory& directory) : directory_(directory) {}

  // The BLOB field `number` names (see OpenBlob); 9985, 10753.
  const TFieldDefinition& BlobField(uint32_t number, bool by_number) const;
  // Raises 10031 on an open cursor.
  void RequireClosed() const;
  void SetOpen(bool open, bool read_only_on_disk = false);
  void SetFields(std::vector<TFieldDefinition> fields, uint32_t record_size);
  // The current index: its number, description and keys (none in natural
  // order).
  void SetIndex(uint8_t number, const TIndexDefinition& description,
                std::unique_ptr<TCursorKeys> keys);
  void SetFlags(bool at_beginning, bool at_end) {
    at_beginning_ = at_beginning;
    at_end_ = at_end;
  }
  void CountReadAhead(uint32_t records) {
    ++statistics_.requests;
    statistics_.records += records;
  }
  TCursorOptions& MutableOptions() { return options_; }
  void SetLastAutoIncrement(int64_t value) { last_auto_increment_ = value; }
  [[noreturn]] void RaiseError(uint16_t code, std::string_view field = {},
                               std::string_view index = {}) const;

 private:
  TDataDirectory& directory_;
  std::string table_name_;
  std::string display_name_;
  TCursorOptions options_;
  TCursorCallbacks callbacks_;
  TReadAheadStatistics statistics_;
  bool open_ = false;
  bool read_only_on_disk_ = false;
  std::vector<TFieldDefinition> fields_;
  uint32_t record_size_ = 0;
  uint8_t index_number_ = kNaturalOrder;
  TIndexDefinition index_;
  std::unique_ptr<TCursorKeys> keys_;
  bool at_beginning_ = true;
  bool at_end_ = true;
  int64_t last_auto_increment_ = 0;
};

}  // namespace tessil
