// A writer cut short, made to order: it opens one table's files by name,
// keeps the bytes it is about to change in the table's journal as the engine
// does, changes them, and is gone without ending its journal, leaving the
// folder as a writer killed in the middle of a write would.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/journal/table_journal.h"
#include "engine/tables/table_file_names.h"

namespace tessil {

class TCutShortWriter {
 public:
  // `folder` ends with a path delimiter. The session joins `group` when it
  // is active.
  TCutShortWriter(const std::string& folder, const std::string& table,
                  const TJournalGroup& group = {}) {
    const TTableFileKind kinds[] = {TTableFileKind::kData, TTableFileKind::kIndex,
                                    TTableFileKind::kBlob};
    std::array<TEngineFile*, kJournaledFileCount> open{};
    for (size_t i = 0; i < kJournaledFileCount; ++i) {
      files_[i].SetFileName(TableFileName(folder, table, kinds[i]));
      if (!files_[i].Exists()) continue;
      files_[i].Open();
      open[i] = &files_[i];
    }
    journal_.Attach(TableFileName(folder, table, TTableFileKind::kJournal), table, open);
    journal_.JoinGroup(group);
  }
  // Gone without a word: the journal stays live.
  ~TCutShortWriter() { journal_.Detach(); }
  TCutShortWriter(const TCutShortWriter&) = delete;
  TCutShortWriter& operator=(const TCutShortWriter&) = delete;

  // Keeps `length` bytes at `offset` of `file` (beyond the file's end there
  // is nothing to keep) and writes `fill` over them.
  void Overwrite(TJournaledFile file, uint64_t offset, uint32_t length, uint8_t fill) {
    const TProtectedRange range{file, {offset, length}};
    journal_.Protect({&range, 1}, false);
    const std::vector<uint8_t> bytes(length, fill);
    TEngineFile& target = files_[static_cast<size_t>(file)];
    target.Seek(TSeekOrigin::kBegin, static_cast<int64_t>(offset));
    target.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  TTableJournal& Journal() { return journal_; }

 private:
  std::array<TEngineFile, kJournaledFileCount> files_;
  TTableJournal journal_;
};

}  // namespace tessil
