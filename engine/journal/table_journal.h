// TTableJournal: the writing side of one table's rollback journal.
//
// What it owns: the journal file (opened on the first write, kept open while
// the table is) and the state of the session under way.
//
// Session life cycle: idle -> Protect (the first call writes the journal's
// header, the group entry of a commit over several tables and the original
// images in one write, then puts the session's nonce into the data header as
// its marker) -> live; later Protect calls append the images not kept yet ->
// Finish (the write completed) or RollBack (the images go back) -> idle.
// MarkCommitted is the commit point of the table that decides a group.
//
// Invariants:
//  1. While live, the data header on disk carries Marker(), and the journal
//     holds the original image of every byte of the table's files below the
//     sizes it recorded that was overwritten since the session began.
//  2. No byte is overwritten before its image is in the journal, and with
//     `durable` on the device.
//  3. A session never begins while the data header on disk carries a marker.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/buffers/table_file_owner.h"
#include "engine/files/engine_file.h"
#include "engine/journal/journal_layout.h"
#include "engine/journal/journal_restore.h"

namespace tessil {

// Bytes of one of the table's files that are about to be overwritten.
struct TProtectedRange {
  TJournaledFile file = TJournaledFile::kData;
  TByteRange range;
};

// A session begun while the data header already carries a marker.
inline constexpr std::string_view kJournalUnfinished = "an earlier write of it was left unfinished";

class TTableJournal {
 public:
  TTableJournal() = default;
  ~TTableJournal() = default;
  TTableJournal(const TTableJournal&) = delete;
  TTableJournal& operator=(const TTableJournal&) = delete;

  // Names the journal file `path` and the open files it covers (index and
  // BLOB nullptr when absent); `table` names the table in errors.
  void Attach(std::string path, std::string table,
              std::array<TEngineFile*, kJournaledFileCount> files);
  // Closes the journal file and forgets a live session: whoever uses the
  // table next finds its marker and undoes it.
  void Detach();

  bool Live() const { return live_; }
  uint64_t Marker() const { return live_ ? header_.nonce : 0; }
  const TJournalGroup& Group() const { return group_; }
  // Makes the next session part of `group`; requires no live session.
  void JoinGroup(TJournalGroup group);

  // Keeps the original images of `ranges` not kept yet in this session (the
  // parts past a file's recorded size need none), beginning the session when
  // none is live; with `durable` they reach the device before it returns.
  // Raises the file errors, and 8966 (kJournalUnfinished) when a session
  // would begin on a data header that carries a marker.
  void Protect(std::span<const TProtectedRange> ranges, bool durable);
  // The commit point of a group, in the journal of its first table.
  void MarkCommitted(bool durable);
  // Ends a session whose writes are all on disk, taking the marker out of
  // the data header first when `clear_marker` (a group's table; a single
  // table's last header write took it out), on the device when `durable`.
  // Raises nothing: a journal left live is settled by whoever uses the
  // table next.
  void Finish(bool clear_marker, bool durable = false);
  // Puts the original images back and ends the session. Raises the file
  // errors and 8966 when the journal reads back damaged; the session then
  // stays live on disk and is forgotten here.
  void RollBack(bool durable);

  // The journal file, opened when needed: raises 8966 (kJournalMissing) when
  // there is none.
  TEngineFile& OpenJournal();
  TJournalFiles Files();

 private:
  using TCovered = std::map<uint64_t, uint64_t>;  // start -> end of kept bytes

  // The journal file, whose errors name the table.
  class TJournalFile : public TEngineFile {
   public:
    std::string GetDisplayName() const override { return table; }
    std::string table;
  };

  struct TPiece {
    TJournaledFile file;
    uint64_t offset;
    uint32_t length;
  };

  void Reset();
  void BeginSession();
  // Adds [start, end) to `ranges`, merged with what it overlaps or touches.
  static void AddRange(TCovered& ranges, uint64_t start, uint64_t end);
  // Cuts the part of [start, end) of `file` that is not kept yet into pieces
  // of at most one image each.
  void AddUncovered(TJournaledFile file, uint64_t start, uint64_t end,
                    std::vector<TPiece>& pieces) const;
  // Writes the images of `pieces` (the first batch of a session with the
  // header, then the marker), and counts them as kept.
  void WriteBatch(const std::vector<TPiece>& pieces, bool durable);
  // The entries of `pieces` with the files' bytes, after room for the header
  // and the group entry when `first`.
  std::vector<uint8_t> EncodeEntries(const std::vector<TPiece>& pieces, bool first);
  void OpenForWriting();
  TEngineFile& FileOf(TJournaledFile file) const { return *files_[static_cast<size_t>(file)]; }

  std::string path_;
  std::string table_;
  std::array<TEngineFile*, kJournaledFileCount> files_{};
  TJournalFile journal_;

  bool live_ = false;
  TJournalHeader header_;
  TJournalGroup group_;
  uint64_t end_ = 0;  // where the next batch of entries goes
  std::array<TCovered, kJournaledFileCount> covered_;
};

}  // namespace tessil
