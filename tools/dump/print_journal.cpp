// tessil-dump: the table's rollback journal, whether a write left it live,
// and what it holds.
#include <cinttypes>
#include <cstdio>

#include "engine/core/engine_error.h"
#include "engine/journal/journal_reader.h"
#include "engine/storage/data_file.h"
#include "engine/tables/table_file_names.h"
#include "tools/dump/dump_printers.h"

namespace tessil {
namespace {

// kUndone, and any value outside the enum, falls out of the switch and prints as "write undone".
const char* StateName(TJournalState state) {
  switch (state) {
    case TJournalState::kLive:
      return "write under way";
    case TJournalState::kCommitted:
      return "commit went through";
    case TJournalState::kFinished:
      return "write completed";
    case TJournalState::kUndone:
      break;
  }
  return "write undone";
}

// In the same way, any file kind other than data and index prints as "BLOB".
const char* FileName(TJournaledFile file) {
  switch (file) {
    case TJournaledFile::kData:
      return "data";
    case TJournaledFile::kIndex:
      return "index";
    case TJournaledFile::kBlob:
      break;
  }
  return "BLOB";
}

void PrintContents(const TJournalContents& journal, bool live) {
  std::printf("  state              %s, %s\n", StateName(journal.header.state),
              live ? "live: the data header carries its marker" : "not live");
  std::printf("  nonce              %016" PRIx64 "\n", journal.header.nonce);
  if (journal.group.Active()) {
    std::printf("  commit group       %016" PRIx64 ", decided by %s; tables", journal.group.nonce,
                journal.group.Coordinator().c_str());
    for (const std::string& table : journal.group.tables)
      std::printf(" %s", table.c_str());
    std::printf("\n");
  }
  std::printf("  sizes at the start");
  // The header's present flags choose which files' starting sizes are shown; i is cast to
  // TJournaledFile, so the arrays follow the enum's order.
  for (size_t i = 0; i < kJournaledFileCount; ++i) {
    if (journal.header.present[i]) {
      std::printf(" %s %" PRIu64, FileName(static_cast<TJournaledFile>(i)),
                  journal.header.sizes[i]);
    }
  }
  std::printf("\n  original images    %zu\n", journal.images.size());
  for (const TJournalImage& image : journal.images) {
    std::printf("    %-5s at %10" PRIu64 ", %zu bytes\n", FileName(image.file), image.offset,
                image.bytes.size());
  }
}

}  // namespace

void PrintJournal(const TDataFile& data, const std::string& data_path) {
  TEngineFile file;
  // The journal's name comes from the data file's path, and opening it read-only keeps the dump
  // from changing it.
  file.SetFileName(TableFileName("", data_path, TTableFileKind::kJournal));
  file.Options().read_only = true;
  const uint64_t marker = data.JournalMarker();
  if (!file.Exists()) {
    // A marker in the data header with no journal file beside it is pointed out rather than passed
    // over.
    std::printf("No journal%s\n", marker != 0 ? ", but the data header carries a marker" : "");
    return;
  }
  std::printf("Journal %s\n", file.FileName().c_str());
  try {
    file.Open();
    const TJournalContents journal = ReadJournal(file, data.GetDisplayName());
    // The journal counts as live only when the data header holds a nonzero marker equal to the
    // journal's nonce; a marker of 0 means there is none.
    PrintContents(journal, marker != 0 && marker == journal.header.nonce);
    if (marker != 0 && marker != journal.header.nonce) {
      std::printf("  the data header carries the marker of another journal\n");
    }
  } catch (const ETESSILEngineError& error) {
    std::printf("  unreadable: %s\n", error.what());
  }
}

}  // namespace tessil
