// TChangeTransaction: the transaction a data-changing statement (UPDATE,
// DELETE, INSERT ... SELECT) runs in.
//
// Outside an explicit transaction the statement starts its own, restricted
// to the target table, before the table is read, so that no other writer
// changes it under the statement: the whole statement is then one
// transaction, committed by Finish, and rolled back when the statement fails
// or is stopped (the object goes without Finish). With COMMIT INTERVAL n the
// transaction is committed after every n changed rows and goes on, its locks
// held: only the rows of the intervals committed so far survive a failure.
// Inside an explicit transaction the changes join it (one restricted to
// other tables is refused before anything changes); COMMIT INTERVAL then
// commits it on the way in the same manner, and nothing else is committed or
// rolled back here.
//
// FLUSH makes every commit of the statement reach the device.
//
// States: made (own transaction started, or joined) -> RowChanged ... ->
// Finish (committed) | Stop or an error, then destroyed unfinished (own
// transaction rolled back).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sql/query_parts.h"

namespace tessil {

class TDataDirectory;

class TChangeTransaction {
 public:
  // Starts the statement's own transaction over `table` when `directory`
  // has none active. Raises 10229 (TESSIL_TRANSLOCK) when the table's
  // transaction byte cannot be taken, what opening the table raises, and
  // TESSIL_SQLEXEC when the active transaction is restricted to tables
  // other than `table`.
  TChangeTransaction(TDataDirectory& directory, const std::string& table,
                     const std::optional<TCommitOptions>& options);
  ~TChangeTransaction();
  TChangeTransaction(const TChangeTransaction&) = delete;
  TChangeTransaction& operator=(const TChangeTransaction&) = delete;

  // Counts one changed row and commits when an interval is full. Raises
  // what the commit raises.
  void RowChanged();
  // Commits the statement's own transaction. Raises what the commit raises
  // (the transaction is then rolled back by the destructor).
  void Finish();
  // The progress callback asked to stop: the statement's own transaction
  // is to be rolled back.
  void Stop() { stopped_ = true; }
  bool Stopped() const { return stopped_; }
  uint32_t Rows() const { return rows_; }
  // The changed rows that stay when the statement ends unfinished: those of
  // the intervals committed, or all of them inside an explicit transaction.
  uint32_t RowsKept() const;

 private:
  void RequireJoinable(const std::string& table) const;

  TDataDirectory& directory_;
  bool own_ = false;
  bool finished_ = false;
  bool stopped_ = false;
  bool flush_ = false;
  uint32_t interval_ = 0;  // 0: no intermediate commits
  uint32_t rows_ = 0;
};

}  // namespace tessil
