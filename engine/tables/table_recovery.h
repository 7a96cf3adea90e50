// TTableRecovery: settles the rollback journal that a writer cut short left
// behind, for whoever reads or writes the table next.
//
// The table's data header carries the marker of the live journal. Under the
// table's write lock (a read lock held is given up for it and taken again)
// the marker is read once more, since another user may have settled it in
// the meantime, and the journal is read and checked whole. Then:
//   - a table's own write: undone, unless the journal says it completed,
//     when only the marker is taken away;
//   - one table of a commit over several: the commit went through when the
//     journal of its first table (the coordinator) says so; the others'
//     journals name it. The coordinator settles every other table of the
//     commit first, each under its own write lock, and itself last, so that
//     its journal outlives every marker that refers to it.
// A journal that is missing, damaged or not the one the marker names is
// never applied: 8966 (TESSIL_JOURNALCORRUPT), the files left as they are.
#pragma once

#include <array>
#include <string>

#include "engine/files/engine_file.h"
#include "engine/journal/journal_layout.h"
#include "engine/journal/journal_reader.h"
#include "engine/journal/journal_restore.h"

namespace tessil {

class TDataDirectory;
class TDataTableLocks;

class TTableRecovery {
 public:
  // `durable`: what is put back reaches the device.
  TTableRecovery(TDataDirectory& folder, bool durable) : folder_(folder), durable_(durable) {}

  // Settles table `name` of the folder. `open_files` are the table's files
  // this process has open (data, index, BLOB; nullptr for those to be opened
  // by name here). `slot` is its lock slot, nullptr for a table used
  // exclusively. Raises 8966, the lock errors and the file errors.
  void Settle(const std::string& name, TDataTableLocks* slot,
              std::array<TEngineFile*, kJournaledFileCount> open_files);
  // Settles table `name`, which nobody here has open, when its data file
  // carries a marker; a table without a data file has nothing to settle.
  void SettleIfMarked(const std::string& name);

 private:
  class TFiles;

  // Whether the commit that `journal` (a table's part of a group) belongs to
  // went through, by the coordinator's journal.
  bool GroupCommitted(const TJournalContents& journal, const std::string& name);
  // Settles `member` of the group `group_nonce` of a coordinator that is
  // being settled; a member that carries no marker of that group, or has
  // no data file any more (settled before it was renamed or deleted), is left.
  void SettleMember(const std::string& member, uint64_t group_nonce, bool committed);
  void Apply(const TJournalFiles& files, const TJournalContents& journal, bool committed) const;

  TDataDirectory& folder_;
  bool durable_;
};

}  // namespace tessil
