// TImportBatch: groups the inserts of an import or a stream load into
// transactions of the cursor's table of kBatchRecords records each (the
// last one ends with the import), so that records reach the files a batch
// at a time instead of one write each, and other writers get in between
// the batches. A shared table is locked for each batch when no other user
// holds record locks in it, so that the inserts need none of their own; the
// lock goes with the batch's transaction.
//
// States: idle (inside a transaction the caller started, or for a table
// that takes no part in transactions: a temporary or result table, or a
// read-only folder; it then does nothing) or batching -> Finish (commits,
// ends the transaction) or Abandon (after a failure: commits what was
// inserted before it, so those records stay as they would without
// batching; rolls back only when that commit fails) -> done.
#pragma once

#include <cstdint>
#include <string>

namespace tessil {

class TDataCursor;
class TDataDirectory;

class TImportBatch {
 public:
  static constexpr uint32_t kBatchRecords = 4096;

  // Starts a transaction of `cursor`'s table when the cursor may batch.
  // Raises 10229 when the table's transaction byte cannot be taken.
  explicit TImportBatch(TDataCursor& cursor);
  // Abandons a batch neither finished nor abandoned.
  ~TImportBatch();
  TImportBatch(const TImportBatch&) = delete;
  TImportBatch& operator=(const TImportBatch&) = delete;

  // After each insert: every kBatchRecords records, commits and starts the
  // next transaction. Raises what the commit and the start raise.
  void Inserted();
  void Finish();
  // Never raises: the caller re-raises the failure that stopped it.
  void Abandon() noexcept;

 private:
  void Start();
  void UnlockTable() noexcept;

  TDataCursor& cursor_;
  TDataDirectory& folder_;
  const std::string table_name_;
  bool batching_ = false;
  bool table_locked_ = false;
  uint32_t pending_ = 0;
};

}  // namespace tessil
