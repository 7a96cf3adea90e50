// Reading a table's rollback journal back, every byte of it checked before
// anything is taken from it: recovery, the undoing of a failed write and
// tessil-dump use it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/files/engine_file.h"
#include "engine/journal/journal_layout.h"

namespace tessil {

struct TJournalImage {
  TJournaledFile file = TJournaledFile::kData;
  uint64_t offset = 0;
  std::vector<uint8_t> bytes;
};

struct TJournalContents {
  TJournalHeader header;
  // Empty unless the session is one table's part of a commit over several.
  TJournalGroup group;
  std::vector<TJournalImage> images;
};

// Why a journal cannot be used, as the error's detail says it.
inline constexpr std::string_view kJournalMissing = "its journal is missing";
inline constexpr std::string_view kJournalDamaged = "its journal is damaged";
inline constexpr std::string_view kJournalForeign = "its journal belongs to another table";
inline constexpr std::string_view kJournalReadOnly = "the table can only be read";
inline constexpr std::string_view kCommitRecordLost =
    "the journal that records its commit is missing or damaged";

// Raises 8966 (TESSIL_JOURNALCORRUPT) for `table` with `detail`.
[[noreturn]] void RaiseJournalError(std::string_view table, std::string_view detail);

// Reads the open `journal` whole. Raises 8966 with kJournalDamaged when the
// header or an entry fails its check, the file ends before its last entry,
// or an image lies outside the size its file had when the session began.
TJournalContents ReadJournal(TEngineFile& journal, std::string_view table);

}  // namespace tessil
