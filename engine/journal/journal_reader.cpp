/*
 * Loads a table's rollback journal whole and checks it before anything is undone. ReadJournal
 * copies the file under its access guard and decodes the header. TEntryParser then walks exactly
 * entry_count entries, checking each entry's checksum against the session nonce and collecting
 * image entries into the contents; a group entry is accepted only in first place. Any failure
 * raises the journal-corrupt error through RaiseJournalError. That includes a header group nonce
 * without a group entry, or a group entry without a header group nonce.
 */
#include "engine/journal/journal_reader.h"

#include <algorithm>
#include <mutex>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"

namespace tessil {
namespace {

using namespace journal_layout;

// A journal is read in pieces of at most this many bytes.
constexpr size_t kReadChunk = size_t(1) << 30;

// Walks the entries of a journal read whole, checking each.
class TEntryParser {
 public:
  TEntryParser(const std::vector<uint8_t>& bytes, TJournalContents& contents)
      : bytes_(bytes), contents_(contents) {}

  // False at the first entry that does not hold.
  bool ParseAll() {
    size_t at = kHeaderSize;
    for (uint32_t i = 0; i < contents_.header.entry_count; ++i) {
      if (!ParseEntry(at, i == 0)) return false;
    }
    return true;
  }

 private:
  bool ParseEntry(size_t& at, bool first) {
    // at never passes the end of bytes_ here, so comparing by subtraction cannot overflow even for
    // a huge stored length.
    if (bytes_.size() - at < kEntryHeadSize) return false;
    const uint8_t* head = bytes_.data() + at;
    const uint32_t length = LoadLE<uint32_t>(head + kEntryLengthAt);
    if (bytes_.size() - at - kEntryHeadSize < length) return false;
    const uint8_t* payload = head + kEntryHeadSize;
    const uint64_t nonce = contents_.header.nonce;
    if (LoadLE<uint32_t>(head + kEntryChecksumAt) !=
        JournalEntryChecksum(nonce, head, payload, length)) {
      return false;
    }
    at += kEntryHeadSize + length;
    if (head[kEntryKindAt] == kGroupEntry) {
      // The group nonce comes from the header, while the entry's checksum above still uses the
      // session nonce.
      contents_.group.nonce = contents_.header.group_nonce;
      return first && contents_.header.group_nonce != 0 &&
             DecodeJournalGroup(payload, length, contents_.group.tables);
    }
    return head[kEntryKindAt] == kImageEntry && AddImage(head, payload, length);
  }

  bool AddImage(const uint8_t* head, const uint8_t* payload, uint32_t length) {
    const uint8_t file = head[kEntryFileAt];
    const uint64_t offset = LoadLE<uint64_t>(head + kEntryOffsetAt);
    // An image must name a file that the header marks present and must hold at least one byte.
    if (file >= kJournaledFileCount || !contents_.header.present[file] || length == 0) return false;
    const uint64_t size = contents_.header.sizes[file];
    // The range must lie within the size recorded for that file, and the test is written as a
    // subtraction so a large offset cannot wrap. With size 100 and offset 96, length 4 passes and
    // length 5 fails.
    if (offset > size || length > size - offset) return false;
    contents_.images.push_back({static_cast<TJournaledFile>(file), offset,
                                std::vector<uint8_t>(payload, payload + length)});
    return true;
  }

  const std::vector<uint8_t>& bytes_;
  TJournalContents& contents_;
};

}  // namespace

void RaiseJournalError(std::string_view table, std::string_view detail) {
  TDataEngine::Instance().RaiseError(TESSIL_JOURNALCORRUPT, {.table = table, .detail = detail});
}

TJournalContents ReadJournal(TEngineFile& journal, std::string_view table) {
  std::vector<uint8_t> bytes;
  {
    std::lock_guard access(journal.AccessGuard());
    bytes.resize(static_cast<size_t>(journal.Size()));
    journal.Seek(TSeekOrigin::kBegin, 0);
    for (size_t at = 0; at < bytes.size();) {
      // Each read asks for at most kReadChunk bytes, so the count fits the int32_t that ReadBytes
      // takes.
      const auto chunk = static_cast<int32_t>(std::min<size_t>(bytes.size() - at, kReadChunk));
      at += static_cast<size_t>(journal.ReadBytes(bytes.data() + at, chunk));
    }
  }
  TJournalContents contents;
  const bool valid = bytes.size() >= kHeaderSize &&
                     DecodeJournalHeader(bytes.data(), contents.header) &&
                     contents.header.nonce != 0 && TEntryParser(bytes, contents).ParseAll() &&
                     contents.group.Active() == (contents.header.group_nonce != 0);
  if (!valid) RaiseJournalError(table, kJournalDamaged);
  return contents;
}

}  // namespace tessil
