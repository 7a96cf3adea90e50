#include "engine/journal/table_journal.h"

#include <unistd.h>
#include <algorithm>
#include <cassert>
#include <chrono>
#include <mutex>
#include <random>

#include "engine/buffers/buffered_file.h"
#include "engine/core/coding.h"
#include "engine/core/engine_error.h"
#include "engine/storage/data_header.h"

namespace tessil {
namespace {

using namespace journal_layout;

// Entries are written in batches of about this many bytes, so that cutting
// off a large file does not hold all of it in memory at once.
constexpr size_t kBatchSize = size_t(8) << 20;
// A journal that grew past this is cut back to its header once finished.
constexpr uint64_t kKeptJournalSize = uint64_t(1) << 20;

}  // namespace

uint64_t NewJournalNonce() {
  static std::mutex guard;
  static std::mt19937_64 generator;
  static pid_t seeded_for = 0;
  std::lock_guard lock(guard);
  if (seeded_for != getpid()) {
    seeded_for = getpid();
    std::random_device device;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    generator.seed((uint64_t(device()) << 32) ^ device() ^ uint64_t(now) ^ uint64_t(seeded_for));
  }
  uint64_t nonce = 0;
  while (nonce == 0)
    nonce = generator();
  return nonce;
}

void TTableJournal::Attach(std::string path, std::string table,
                           std::array<TEngineFile*, kJournaledFileCount> files) {
  Detach();
  path_ = std::move(path);
  table_ = std::move(table);
  journal_.table = table_;
  files_ = files;
}

void TTableJournal::Detach() {
  journal_.Close();
  Reset();
}

void TTableJournal::Reset() {
  live_ = false;
  header_ = {};
  group_ = {};
  end_ = 0;
  for (TCovered& covered : covered_)
    covered.clear();
}

void TTableJournal::JoinGroup(TJournalGroup group) {
  // Invariant: a session's group is fixed when the session begins.
  assert(!live_);
  group_ = std::move(group);
}

TEngineFile& TTableJournal::OpenJournal() {
  if (journal_.IsOpen()) return journal_;
  journal_.SetFileName(path_);
  if (!journal_.Exists()) RaiseJournalError(table_, kJournalMissing);
  journal_.Open();
  return journal_;
}

TJournalFiles TTableJournal::Files() {
  return {files_, &OpenJournal()};
}

void TTableJournal::OpenForWriting() {
  if (journal_.IsOpen()) return;
  journal_.SetFileName(path_);
  if (!journal_.Exists()) {
    // Created exclusively, then shared like the table's other files.
    journal_.CreateNew();
    journal_.Close();
  }
  journal_.Open();
}

void TTableJournal::Protect(std::span<const TProtectedRange> ranges, bool durable) {
  if (!live_) BeginSession();
  // What is asked for, merged per file and cut to the recorded sizes.
  std::array<TCovered, kJournaledFileCount> wanted;
  // The data header comes first: it receives the marker.
  if (!live_) AddRange(wanted[0], 0, kFileHeaderSize);
  for (const TProtectedRange& range : ranges) {
    const auto file = static_cast<size_t>(range.file);
    if (files_[file] == nullptr || range.range.offset >= header_.sizes[file]) continue;
    const uint64_t room = header_.sizes[file] - range.range.offset;
    AddRange(wanted[file], range.range.offset,
             range.range.offset + std::min(range.range.length, room));
  }
  std::vector<TPiece> pieces;
  for (size_t file = 0; file < kJournaledFileCount; ++file) {
    for (const auto& [start, end] : wanted[file])
      AddUncovered(static_cast<TJournaledFile>(file), start, end, pieces);
  }
  size_t batch_start = 0;
  size_t batch_bytes = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    batch_bytes += pieces[i].length;
    if (batch_bytes < kBatchSize && i + 1 < pieces.size()) continue;
    WriteBatch({pieces.begin() + batch_start, pieces.begin() + i + 1}, durable);
    batch_start = i + 1;
    batch_bytes = 0;
  }
}

void TTableJournal::AddRange(TCovered& ranges, uint64_t start, uint64_t end) {
  // Merges with the ranges it overlaps or touches.
  auto it = ranges.lower_bound(start);
  if (it != ranges.begin() && std::prev(it)->second >= start) --it;
  while (it != ranges.end() && it->first <= end) {
    start = std::min(start, it->first);
    end = std::max(end, it->second);
    it = ranges.erase(it);
  }
  ranges.emplace(start, end);
}

void TTableJournal::BeginSession() {
  const TJournalGroup group = group_;
  Reset();
  group_ = group;
  OpenForWriting();
  header_.nonce = NewJournalNonce();
  header_.group_nonce = group_.nonce;
  for (size_t i = 0; i < kJournaledFileCount; ++i) {
    header_.present[i] = files_[i] != nullptr;
    if (files_[i] != nullptr) header_.sizes[i] = static_cast<uint64_t>(files_[i]->Size());
  }
}

void TTableJournal::AddUncovered(TJournaledFile file, uint64_t start, uint64_t end,
                                 std::vector<TPiece>& pieces) const {
  const TCovered& covered = covered_[static_cast<size_t>(file)];
  uint64_t at = start;
  // The kept range that could hold `at`: the last one that starts at or before it.
  auto next = covered.upper_bound(at);
  if (next != covered.begin() && std::prev(next)->second > at) at = std::prev(next)->second;
  while (at < end) {
    const uint64_t gap_end = next == covered.end() ? end : std::min(end, next->first);
    for (uint64_t piece = at; piece < gap_end; piece += kMaxImageSize) {
      pieces.push_back(
          {file, piece, static_cast<uint32_t>(std::min<uint64_t>(kMaxImageSize, gap_end - piece))});
    }
    if (next == covered.end()) break;
    at = std::max(at, next->second);
    ++next;
  }
}

void TTableJournal::WriteBatch(const std::vector<TPiece>& pieces, bool durable) {
  if (pieces.empty()) return;
  const bool first = !live_;
  std::vector<uint8_t> batch = EncodeEntries(pieces, first);
  TJournalHeader header = header_;
  header.entry_count += static_cast<uint32_t>(pieces.size() + (first && group_.Active() ? 1 : 0));
  const auto header_bytes = EncodeJournalHeader(header);
  if (first) {
    std::copy(header_bytes.begin(), header_bytes.end(), batch.begin());
    WriteFileAt(journal_, 0, batch.data(), batch.size());
    if (durable) journal_.Flush();
    // From here on whoever reads the table's header knows of the journal.
    WriteJournalMarker(*files_[0], header.nonce);
    if (durable) files_[0]->Flush();
    live_ = true;
    end_ = batch.size();
  } else {
    // The entries first: until the header counts them they are not read.
    WriteFileAt(journal_, end_, batch.data(), batch.size());
    if (durable) journal_.Flush();
    WriteFileAt(journal_, 0, header_bytes.data(), header_bytes.size());
    if (durable) journal_.Flush();
    end_ += batch.size();
  }
  header_ = header;
  for (const TPiece& piece : pieces)
    AddRange(covered_[static_cast<size_t>(piece.file)], piece.offset, piece.offset + piece.length);
}

std::vector<uint8_t> TTableJournal::EncodeEntries(const std::vector<TPiece>& pieces, bool first) {
  std::vector<uint8_t> batch;
  if (first) {
    batch.resize(kHeaderSize);  // the header goes here
    if (group_.Active()) {
      const std::vector<uint8_t> payload = EncodeJournalGroup(group_.tables);
      AppendJournalEntry(batch, header_.nonce, kGroupEntry, TJournaledFile::kData, 0,
                         payload.data(), static_cast<uint32_t>(payload.size()));
    }
  }
  std::vector<uint8_t> image;
  for (const TPiece& piece : pieces) {
    image.resize(piece.length);
    ReadFileAt(FileOf(piece.file), piece.offset, image.data(), piece.length);
    // The first image is the data header's: it must not carry a marker yet.
    if (first && &piece == &pieces.front() &&
        LoadLE<uint64_t>(image.data() + data_header::kJournalMarkerAt) != 0) {
      RaiseJournalError(table_, kJournalUnfinished);
    }
    AppendJournalEntry(batch, header_.nonce, kImageEntry, piece.file, piece.offset, image.data(),
                       piece.length);
  }
  return batch;
}

void TTableJournal::MarkCommitted(bool durable) {
  // Invariant: only a live group session has a commit point of its own.
  assert(live_ && group_.Active());
  SetJournalState(journal_, TJournalState::kCommitted);
  if (durable) journal_.Flush();
}

void TTableJournal::Finish(bool clear_marker, bool durable) {
  if (!live_) return;
  try {
    if (clear_marker) {
      WriteJournalMarker(*files_[0], 0);
      // Before the group's first journal, which the marker names, ends.
      if (durable) files_[0]->Flush();
    }
    SetJournalState(journal_, TJournalState::kFinished);
    if (end_ > kKeptJournalSize) {
      std::lock_guard access(journal_.AccessGuard());
      journal_.Seek(TSeekOrigin::kBegin, kHeaderSize);
      journal_.WriteBytes(nullptr, 0);
    }
  } catch (const ETESSILEngineError&) {
    // The write is complete; what is left is settled by the next user.
  }
  Reset();
}

void TTableJournal::RollBack(bool durable) {
  if (!live_) return;
  const uint64_t marker = header_.nonce;
  // Forgotten here whatever happens: should the undoing fail, the marker
  // stays on disk for the next user.
  Reset();
  const TJournalFiles files = Files();
  const TJournalContents contents = ReadJournal(*files.journal, table_);
  CheckJournalBelongs(contents, marker, files, table_);
  UndoJournaledWrite(files, contents, durable);
}

}  // namespace tessil
