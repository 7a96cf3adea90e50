// TTableReplacement: puts a complete new table of a folder in the place of
// another one, the old files becoming backups or going, so that a process
// killed part-way leaves the work for the next user of the table's name to
// finish: nobody ever finds the old table's files mixed with the new one's,
// nor no table at all.
//
// Before the first file moves, a note (the table's name with the extension
// kReplacementNoteExtension) records the new table's name and whether
// backups are kept; it goes after the last file has moved. All of it
// happens under the folder's list lock for writing, which every opening of
// a table takes for its index and BLOB files. The steps, each a rename or
// a deletion:
//   1. the old data file moves to its backup, or goes: this claims the
//      table, since a user who has it open makes it fail; then nothing has
//      changed but the note, which goes, and the new table with it;
//   2. the old index and BLOB files (and, when no backups are kept, the
//      journal) move or go;
//   3. the new index and BLOB files take the table's name, its data file
//      last.
// A note found later is finished from where the files stand: while the new
// index file still has its own name, steps 1 and 2 are done for whatever
// old file is left; then step 3 for whatever new file is left.
#pragma once

#include <optional>
#include <string>

#include "engine/tables/table_file_names.h"

namespace tessil {

class TDataDirectory;

inline constexpr const char* kReplacementNoteExtension = ".rpl";

class TTableReplacement {
 public:
  // `name`: the table to be replaced, in `folder`, without its extension.
  TTableReplacement(TDataDirectory& folder, std::string name);

  // Replaces the table by `replacement` (a table of the same folder, which
  // nobody uses, its writes all ended: its journal goes). Raises 11013 (TESSIL_OSEACCES) when
  // someone uses the table, the replacement then deleted; a failure after the table was claimed
  // leaves the note, for the next user to finish.
  void Run(const std::string& replacement, bool keep_backups);
  // Finishes a replacement that a note shows was cut short.
  void FinishIfLeft();

 private:
  struct TNote {
    std::string replacement;
    bool keep_backups = false;
  };

  void WriteNote(const TNote& note);
  // The note when it is whole; one cut short was written before any file
  // moved.
  std::optional<TNote> ReadNote();
  void Finish(const TNote& note);
  void RemoveOldFile(TTableFileKind kind, bool keep_backups);
  void MoveNewFile(const std::string& replacement, TTableFileKind kind);
  std::string BackupName(TTableFileKind kind) const;
  std::string NoteName() const;
  bool Exists(const std::string& file) const;

  TDataDirectory& folder_;
  std::string name_;
};

}  // namespace tessil
