/*
 * Puts a table's files back from a journal already read and checked, and writes the marker in the
 * data header and the state in the journal's header, which record how far a journaled write has
 * gone. Each positioned read or write holds the file's access guard from seek to transfer.
 */
#include "engine/journal/journal_restore.h"

#include <mutex>

#include "engine/buffers/buffered_file.h"
#include "engine/core/coding.h"
#include "engine/storage/data_header.h"

namespace tessil {
namespace {

void CutAt(TEngineFile& file, uint64_t size) {
  std::lock_guard access(file.AccessGuard());
  file.Seek(TSeekOrigin::kBegin, static_cast<int64_t>(size));
  // Writing no bytes at `size` is how the file is cut there.
  file.WriteBytes(nullptr, 0);
}

// The image that holds the marker: the data header's, always the first.
bool HoldsMarker(const TJournalImage& image) {
  // The image must start at offset 0 and reach data_header::kReservedAt, so it covers the marker's
  // bytes.
  return image.file == TJournaledFile::kData && image.offset == 0 &&
         image.bytes.size() >= data_header::kReservedAt;
}

}  // namespace

void ReadFileAt(TEngineFile& file, uint64_t offset, uint8_t* bytes, size_t length) {
  std::lock_guard access(file.AccessGuard());
  file.Seek(TSeekOrigin::kBegin, static_cast<int64_t>(offset));
  file.ReadBytes(bytes, static_cast<int32_t>(length));
}

void WriteFileAt(TEngineFile& file, uint64_t offset, const uint8_t* bytes, size_t length) {
  std::lock_guard access(file.AccessGuard());
  file.Seek(TSeekOrigin::kBegin, static_cast<int64_t>(offset));
  file.WriteBytes(bytes, static_cast<int32_t>(length));
}

uint64_t ReadJournalMarker(TEngineFile& data) {
  uint8_t bytes[sizeof(uint64_t)];
  ReadFileAt(data, data_header::kJournalMarkerAt, bytes, sizeof bytes);
  return LoadLE<uint64_t>(bytes);
}

void WriteJournalMarker(TEngineFile& data, uint64_t marker) {
  uint8_t bytes[sizeof(uint64_t)];
  StoreLE<uint64_t>(bytes, marker);
  WriteFileAt(data, data_header::kJournalMarkerAt, bytes, sizeof bytes);
}

void SetJournalState(TEngineFile& journal, TJournalState state) {
  uint8_t bytes[sizeof(uint32_t)];
  StoreLE<uint32_t>(bytes, static_cast<uint32_t>(state));
  WriteFileAt(journal, journal_layout::kStateAt, bytes, sizeof bytes);
}

void CheckJournalBelongs(const TJournalContents& journal, uint64_t marker,
                         const TJournalFiles& files, std::string_view table) {
  // Nonces are never 0, so a data header whose marker is 0 matches no journal.
  if (journal.header.nonce != marker) RaiseJournalError(table, kJournalForeign);
  for (size_t i = 0; i < kJournaledFileCount; ++i) {
    // A file that is open now but not recorded in the journal, or recorded but not open, means the
    // journal describes another set of files.
    if (journal.header.present[i] != (files.table[i] != nullptr)) {
      RaiseJournalError(table, kJournalDamaged);
    }
  }
  // Every session begins with the data header, which receives the marker.
  if (journal.images.empty() || !HoldsMarker(journal.images.front())) {
    RaiseJournalError(table, kJournalDamaged);
  }
}

void UndoJournaledWrite(const TJournalFiles& files, const TJournalContents& journal, bool durable) {
  const auto file_of = [&files](const TJournalImage& image) -> TEngineFile& {
    return *files.table[static_cast<size_t>(image.file)];
  };
  // Every image except the data header's goes back first, while the marker still names the
  // journal, so a failure here leaves the journal live for the next user to undo again.
  for (const TJournalImage& image : journal.images) {
    if (!HoldsMarker(image)) {
      WriteFileAt(file_of(image), image.offset, image.bytes.data(), image.bytes.size());
    }
  }
  for (size_t i = 0; i < kJournaledFileCount; ++i) {
    if (files.table[i] == nullptr) continue;
    // Drops whatever the session appended past the recorded size.
    CutAt(*files.table[i], journal.header.sizes[i]);
    if (durable) files.table[i]->Flush();
  }
  for (const TJournalImage& image : journal.images) {
    // Written last, the data header's image takes the marker away only once everything else is
    // restored.
    if (HoldsMarker(image)) {
      WriteFileAt(file_of(image), image.offset, image.bytes.data(), image.bytes.size());
    }
  }
  if (durable) files.table[0]->Flush();
  SetJournalState(*files.journal, TJournalState::kUndone);
}

void CompleteJournaledWrite(const TJournalFiles& files) {
  // files.table[0] is the data file; its marker goes to 0 before the journal is marked finished.
  WriteJournalMarker(*files.table[0], 0);
  SetJournalState(*files.journal, TJournalState::kFinished);
}

}  // namespace tessil
