/*
 * Replaces or renames a table's files so that an operation cut off partway can be finished or
 * undone by the next user. Run and Rename write a note file under the table's name that records
 * the other table and the kind of operation, then move the files, then delete the note.
 * FinishIfLeft reads a left-over note under the folder's list lock and either completes a
 * replacement through Finish or undoes a rename through UndoRename. WriteNote lays the note out,
 * and ReadNote rejects any note whose bytes do not fit that layout.
 */
#include "engine/tables/table_replacement.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/files/engine_file.h"
#include "engine/tables/data_directory.h"
#include "platform/file_name.h"
#include "platform/os_path.h"

namespace tessil {
namespace {

// note: signature (4), kind (1), name length (1), the other table's name
constexpr std::array<uint8_t, 4> kNoteSignature = {'T', 'R', 'P', 'L'};
// The kind byte is at offset 4, the name length at 5, and the name starts at 6.
constexpr size_t kNoteKindOffset = kNoteSignature.size();
constexpr size_t kNoteNameLengthOffset = kNoteKindOffset + 1;
constexpr size_t kNoteNameOffset = kNoteNameLengthOffset + 1;
// The length is stored in one byte, which caps the name at 255 bytes.
constexpr size_t kMaxNoteNameLength = 255;
static_assert(kNoteNameOffset == 6);

}  // namespace

TTableReplacement::TTableReplacement(TDataDirectory& folder, std::string name)
    : folder_(folder), name_(std::move(name)) {}

void TTableReplacement::Run(const std::string& replacement, bool keep_backups) {
  // Taken before the note is written and released only after Finish has moved the new files in.
  TListLock structure = folder_.Locks().LockListForWriting();
  // The replacement's writes have all ended: its journal has nothing to
  // keep, and would meet the old table's under the table's name.
  TDataEngine& engine = TDataEngine::Instance();
  engine.DeleteSharedFile(FileOf(replacement, TTableFileKind::kJournal), folder_.InMemory());
  const TNote note{replacement,
                   keep_backups ? TNoteKind::kReplaceKeepingBackups : TNoteKind::kReplace};
  // The note is written before any old file is touched, so from here on an interrupted run leaves
  // FinishIfLeft what it needs to complete the swap.
  WriteNote(note);
  try {
    // Only the old data file goes here; once it has gone, Finish removes the remaining old files
    // and moves the new ones in.
    RemoveOldFile(TTableFileKind::kData, keep_backups);
  } catch (...) {
    // Someone has the table: it stays as it was, and the new one goes.
    DeleteNote();
    for (const TTableFileKind kind : {TTableFileKind::kData, TTableFileKind::kIndex,
                                      TTableFileKind::kBlob, TTableFileKind::kJournal}) {
      engine.DeleteSharedFile(FileOf(replacement, kind), folder_.InMemory());
    }
    throw;
  }
  // Finish finds the replacement's index still under its own name and so removes the old index,
  // BLOB and journal files; the old data file is already gone, so RemoveOldFile returns early for
  // it.
  Finish(note);
  structure.Release();
}

void TTableReplacement::Rename(const std::string& new_name,
                               const std::function<void()>& move_files) {
  // The note records the new name so that FinishIfLeft can move the files back if move_files is
  // cut short.
  WriteNote({new_name, TNoteKind::kRename});
  try {
    move_files();
  } catch (...) {
    DeleteNote();
    throw;
  }
  DeleteNote();
}

void TTableReplacement::FinishIfLeft() {
  // A read-only folder, or a table with no note, returns without taking the list lock, which is
  // the common path on every table open.
  if (folder_.ReadOnly() || !NoteExists()) return;
  TListLock structure = folder_.Locks().LockListForWriting();
  // Another user may have finished it while this one waited.
  if (!NoteExists()) return;
  const std::optional<TNote> note = ReadNote();
  // A note that cannot be parsed is deleted, and the files are left as they stand.
  if (!note) {
    DeleteNote();
  } else if (note->kind == TNoteKind::kRename) {
    UndoRename(note->other);
  } else {
    Finish(*note);
  }
  structure.Release();
}

void TTableReplacement::Finish(const TNote& note) {
  const bool keep_backups = note.kind == TNoteKind::kReplaceKeepingBackups;
  // While the replacement's index file is still under its own name, nothing has been moved yet, so
  // the old files are cleared. After a stop once the index has moved, a rerun finds no such file,
  // skips the removal that would delete the new index, and moves only BLOB and data.
  if (Exists(FileOf(note.other, TTableFileKind::kIndex))) {
    for (const TTableFileKind kind :
         {TTableFileKind::kData, TTableFileKind::kIndex, TTableFileKind::kBlob}) {
      RemoveOldFile(kind, keep_backups);
    }
    // A backup is taken of a table whose writes have all ended: its journal
    // stays only beside the backups.
    if (!keep_backups) RemoveOldFile(TTableFileKind::kJournal, false);
  }
  // Data moves last, so a data file under the table's name appears only once its index and BLOB
  // files are in place.
  for (const TTableFileKind kind :
       {TTableFileKind::kIndex, TTableFileKind::kBlob, TTableFileKind::kData}) {
    MoveFile(note.other, name_, kind);
  }
  DeleteNote();
}

void TTableReplacement::UndoRename(const std::string& new_name) {
  // Once the data file has moved, the rename is whole.
  if (Exists(FileOf(name_, TTableFileKind::kData)) &&
      !Exists(FileOf(new_name, TTableFileKind::kData))) {
    for (const TTableFileKind kind :
         {TTableFileKind::kIndex, TTableFileKind::kBlob, TTableFileKind::kJournal}) {
      // Only files missing under the old name are moved back, so a file that move_files had not
      // reached stays where it is.
      if (!Exists(FileOf(name_, kind))) MoveFile(new_name, name_, kind);
    }
  }
  DeleteNote();
}

void TTableReplacement::RemoveOldFile(TTableFileKind kind, bool keep_backups) {
  TEngineFile old;
  old.SetFileName(FileOf(name_, kind));
  old.SetInMemory(folder_.InMemory());
  // A missing file of this kind, such as a BLOB file the table never had, is not an error.
  if (!old.Exists()) return;
  if (!keep_backups) {
    old.Delete();
    return;
  }
  const std::string backup = BackupName(kind);
  // One backup per kind is kept: an earlier backup is deleted before the rename takes its name.
  if (Exists(backup)) {
    TEngineFile earlier;
    earlier.SetFileName(backup);
    earlier.SetInMemory(folder_.InMemory());
    earlier.Delete();
  }
  old.Rename(backup);
}

void TTableReplacement::MoveFile(const std::string& from, const std::string& to,
                                 TTableFileKind kind) {
  TEngineFile file;
  file.SetFileName(FileOf(from, kind));
  file.SetInMemory(folder_.InMemory());
  // A missing source is skipped, so tables without a BLOB file pass, and so does a rerun after a
  // partial move.
  if (file.Exists()) file.Rename(FileOf(to, kind));
}

void TTableReplacement::WriteNote(const TNote& note) {
  // A name longer than 255 bytes is stored cut to that length.
  const size_t length = std::min(note.other.size(), kMaxNoteNameLength);
  std::vector<uint8_t> bytes(kNoteNameOffset + length);
  std::copy(kNoteSignature.begin(), kNoteSignature.end(), bytes.begin());
  bytes[kNoteKindOffset] = static_cast<uint8_t>(note.kind);
  bytes[kNoteNameLengthOffset] = static_cast<uint8_t>(length);
  std::memcpy(bytes.data() + kNoteNameOffset, note.other.data(), length);
  TEngineFile file;
  file.SetFileName(NoteName());
  file.SetInMemory(folder_.InMemory());
  file.CreateNew();
  file.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  file.Close();
}

std::optional<TTableReplacement::TNote> TTableReplacement::ReadNote() {
  TEngineFile file;
  file.SetFileName(NoteName());
  file.SetInMemory(folder_.InMemory());
  file.Open();
  // The buffer fits the largest possible note, and short reads are allowed; a note naming a
  // 10-byte table is 16 bytes.
  std::vector<uint8_t> bytes(kNoteNameOffset + kMaxNoteNameLength);
  const int32_t read =
      file.ReadBytes(bytes.data(), static_cast<int32_t>(bytes.size()), /*short_read_allowed=*/true);
  file.Close();
  const auto size = static_cast<size_t>(read);
  // Rejected when shorter than the fixed part, when the signature differs, when the length byte
  // disagrees with the bytes read, or when the kind byte exceeds kRename's value; 16 bytes with a
  // length byte of 10 passes, 17 fails.
  if (size < kNoteNameOffset ||
      !std::equal(kNoteSignature.begin(), kNoteSignature.end(), bytes.begin()) ||
      size != kNoteNameOffset + bytes[kNoteNameLengthOffset] ||
      bytes[kNoteKindOffset] > static_cast<uint8_t>(TNoteKind::kRename)) {
    return std::nullopt;
  }
  std::string other(bytes.begin() + kNoteNameOffset, bytes.begin() + read);
  // A damaged note must not name the table itself, or lead out of the folder.
  if (other.empty() || other.find('/') != std::string::npos ||
      CompareFileNames(other, name_) == 0) {
    return std::nullopt;
  }
  return TNote{.other = std::move(other), .kind = static_cast<TNoteKind>(bytes[kNoteKindOffset])};
}

void TTableReplacement::DeleteNote() {
  TEngineFile note;
  note.SetFileName(NoteName());
  note.SetInMemory(folder_.InMemory());
  note.Delete();
}

std::string TTableReplacement::BackupName(TTableFileKind kind) const {
  const TEngineSettings& settings = TDataEngine::Instance().settings;
  const std::string& extension =
      kind == TTableFileKind::kData    ? settings.table_data_backup_extension
      : kind == TTableFileKind::kIndex ? settings.table_index_backup_extension
                                       : settings.table_blob_backup_extension;
  return folder_.Folder() + name_ + extension;
}

std::string TTableReplacement::NoteName() const {
  // One spelling whatever the letter case the table is named in, so that
  // finding no note (what every opening of a table asks) costs one look-up
  // of an exact name rather than a search of the folder.
  std::string name = name_;
  // Only the ASCII letters A to Z are folded, so names that differ in the case of other letters
  // get different notes.
  std::transform(name.begin(), name.end(), name.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return folder_.Folder() + name + kReplacementNoteExtension;
}

bool TTableReplacement::NoteExists() const {
  // On disk, a directory with the note's name is not counted as a note.
  if (folder_.InMemory()) return Exists(NoteName());
  const TPathInfo info = QueryPath(NoteName());
  return info.exists && !info.is_directory;
}

std::string TTableReplacement::FileOf(const std::string& table, TTableFileKind kind) const {
  return TableFileName(folder_.Folder(), table, kind);
}

bool TTableReplacement::Exists(const std::string& file) const {
  return TDataEngine::Instance().SharedFileExists(file, folder_.InMemory());
}

}  // namespace tessil
