// TTransactionCommit: one commit of a folder's transaction, all or nothing
// over its tables.
//
// Steps: every table of the commit is write-locked (an unrestricted
// transaction takes the database write lock, a restricted one each table's
// write lock in slot order) and held until the end. The tables with changes
// write them, each under its rollback journal. With two or more such tables
// they form a group: each journal names the group, the first table's journal
// lists every table, and marking that journal committed is the commit point;
// only then do the tables take their markers away. With one table its last
// header write is the commit point. A failure before the commit point undoes
// every table's writes and leaves the transaction going on with all its
// changes, for another commit or a rollback; locks are released either way.
#pragma once

#include <vector>

#include "engine/journal/journal_layout.h"

namespace tessil {

class TDataDirectory;
class TDataTable;

class TTransactionCommit {
 public:
  // `tables` in the order they are written.
  TTransactionCommit(TDataDirectory& folder, std::vector<TDataTable*> tables, bool restricted);

  // Writes the changes (to the device with `force_flush`); with `end` the
  // tables leave the transaction. Raises what writing and locking raise,
  // with nothing of the commit on disk, and, before anything, the error of
  // an edit that a table abandoned half-way in the transaction.
  void Run(bool force_flush, bool end);

 private:
  void LockTables();
  void UnlockTables();
  // Writes every table with changes; returns once the commit point is on disk.
  void WriteTables(bool force_flush);
  // Takes the group's markers away once the commit point is on disk.
  void FinishTables(bool force_flush);
  // The first table of the group, whose journal decides the commit.
  TDataTable& Coordinator() const;

  TDataDirectory& folder_;
  std::vector<TDataTable*> tables_;
  bool restricted_;
  std::vector<TDataTable*> locked_;
  bool database_locked_ = false;
  std::vector<TDataTable*> written_;
  TJournalGroup group_;
};

}  // namespace tessil
