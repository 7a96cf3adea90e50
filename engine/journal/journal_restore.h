// Putting a table's files back from its rollback journal, and the few small
// writes that mark where a journaled write stands: the marker in the data
// header and the state in the journal's header.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/files/engine_file.h"
#include "engine/journal/journal_layout.h"
#include "engine/journal/journal_reader.h"

namespace tessil {

// The open files of one table that a journal covers: the data file, the
// index and BLOB files (nullptr when the table has none), and the journal.
struct TJournalFiles {
  std::array<TEngineFile*, kJournaledFileCount> table{};
  TEngineFile* journal = nullptr;
};

// `length` bytes at `offset` of the open `file`, under its access guard; a
// short read raises 9217, a short write 9218.
void ReadFileAt(TEngineFile& file, uint64_t offset, uint8_t* bytes, size_t length);
void WriteFileAt(TEngineFile& file, uint64_t offset, const uint8_t* bytes, size_t length);

// The marker in the data header as it is on disk; writing it changes only
// its eight bytes.
uint64_t ReadJournalMarker(TEngineFile& data);
void WriteJournalMarker(TEngineFile& data, uint64_t marker);
// Writes `state` into the journal's header, in one write.
void SetJournalState(TEngineFile& journal, TJournalState state);

// Raises 8966 for `table` unless `journal` belongs to the table whose data
// header carries `marker` (kJournalForeign) and covers the files it has
// (kJournalDamaged).
void CheckJournalBelongs(const TJournalContents& journal, uint64_t marker,
                         const TJournalFiles& files, std::string_view table);

// Puts every image back and cuts each file to the size the journal recorded;
// the data header comes last, as its image takes the marker away. Then the
// journal is marked undone. With `durable` the files reach the device before
// the data header is written and again after.
void UndoJournaledWrite(const TJournalFiles& files, const TJournalContents& journal, bool durable);
// For a write whose commit went through: takes the marker away and marks the
// journal finished.
void CompleteJournaledWrite(const TJournalFiles& files);

}  // namespace tessil
