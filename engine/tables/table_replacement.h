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
//
// A rename of the table, which moves its files one by one with the data
// file last, runs under a note of the same kind: found later while the old
// data file is still in place, the files that had moved go back, so that
// the table opens under its old name whole, never without its index file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/tables/table_file_names.h"

namespace tessil {

class TDataDirectory;

inline constexpr const char* kReplacementNoteExtension = ".rpl";

class TTableReplacement {
 public:
  // `name`: the table to be replaced or renamed, in `folder`, without its
  // extension.
  TTableReplacement(TDataDirectory& folder, std::string name);

  // Replaces the table by `replacement` (a table of the same folder, which
  // nobody uses, its writes all ended: its journal goes). Raises 11013
  // (TESSIL_OSEACCES) when someone uses the table, the replacement then
  // deleted; a failure after the table was claimed leaves the note, for
  // the next user to finish.
  void Run(const std::string& replacement, bool keep_backups);
  // Renames the table to `new_name` through `move_files`, which moves its
  // files, the data file last, or none. Requires the list write lock.
  void Rename(const std::string& new_name, const std::function<void()>& move_files);
  // Finishes a replacement, or undoes a rename, that a note shows was cut
  // short.
  void FinishIfLeft();

 private:
  enum class TNoteKind : uint8_t { kReplace, kReplaceKeepingBackups, kRename };
  struct TNote {
    std::string other;  // the replacement, or the new name
    TNoteKind kind = TNoteKind::kReplace;
  };

  void WriteNote(const TNote& note);
  // The note when it is whole; one cut short was written before any file
  // moved.
  std::optional<TNote> ReadNote();
  void DeleteNote();
  void Finish(const TNote& note);
  void UndoRename(const std::string& new_name);
  void RemoveOldFile(TTableFileKind kind, bool keep_backups);
  // Moves the file of `kind` of table `from` to table `to`, when it exists.
  void MoveFile(const std::string& from, const std::string& to, TTableFileKind kind);
  std::string BackupName(TTableFileKind kind) const;
  std::string NoteName() const;
  bool NoteExists() const;
  std::string FileOf(const std::string& table, TTableFileKind kind) const;
  bool Exists(const std::string& file) const;

  TDataDirectory& folder_;
  std::string name_;
};

}  // namespace tessil
