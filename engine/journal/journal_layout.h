// The rollback journal of a table: a file beside the table's files (the
// engine's journal extension) that keeps the original bytes of everything a
// write overwrites, so that a write cut short can be undone.
//
// Header (64 bytes):
//   magic (8) | state (4) | header checksum (4) | nonce (8) | group nonce (8) |
//   entry count (4) | files present (1) | reserved (3) |
//   data size (8) | index size (8) | BLOB size (8)
// Entries follow from offset 64, each:
//   kind (1) | file (1) | reserved (2) | length (4) | offset (8) |
//   checksum (4) | payload (length)
// An image entry holds the original `length` bytes at `offset` of `file`; a
// group entry (the first, when there is one) names the tables of a commit
// over several tables, the first of them the one whose journal decides it.
//
// The header checksum covers bytes 16 to 63; an entry's checksum covers the
// nonce, its first 16 bytes and its payload, so that entries of an older
// session never pass for this one's. The state lies outside the checksum:
// ending or committing a session is one small write of it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessil {

// The files of a table that a journal covers, in journal order.
enum class TJournaledFile : uint8_t { kData = 0, kIndex = 1, kBlob = 2 };
inline constexpr size_t kJournaledFileCount = 3;

// Where a session stands; any other value in the state field is damage.
enum class TJournalState : uint32_t {
  kLive = 0x4556494C,       // "LIVE": a write under way, to be undone
  kCommitted = 0x454E4F44,  // "DONE": the commit of a group went through
  kFinished = 0x5245564F,   // "OVER": the write completed
  kUndone = 0x4F444E55,     // "UNDO": the write was undone
};

namespace journal_layout {
inline constexpr char kMagic[8] = {'T', 'S', 'L', 'J', 'R', 'N', 'L', '1'};
inline constexpr uint32_t kStateAt = 8;
inline constexpr uint32_t kHeaderChecksumAt = 12;
inline constexpr uint32_t kNonceAt = 16;
inline constexpr uint32_t kGroupNonceAt = 24;
inline constexpr uint32_t kEntryCountAt = 32;
inline constexpr uint32_t kFilesPresentAt = 36;
inline constexpr uint32_t kFileSizesAt = 40;
inline constexpr uint32_t kHeaderSize = 64;
static_assert(kFileSizesAt + kJournaledFileCount * sizeof(uint64_t) == kHeaderSize);

inline constexpr uint32_t kEntryKindAt = 0;
inline constexpr uint32_t kEntryFileAt = 1;
inline constexpr uint32_t kEntryLengthAt = 4;
inline constexpr uint32_t kEntryOffsetAt = 8;
inline constexpr uint32_t kEntryChecksumAt = 16;
inline constexpr uint32_t kEntryHeadSize = 20;
static_assert(kEntryChecksumAt + sizeof(uint32_t) == kEntryHeadSize);

inline constexpr uint8_t kImageEntry = 1;
inline constexpr uint8_t kGroupEntry = 2;
// An image entry holds at most this many bytes; longer ranges take several.
inline constexpr uint32_t kMaxImageSize = 1 << 20;
}  // namespace journal_layout

// A commit over several tables: every table's journal carries the group's
// nonce and its tables; the first table's journal decides the commit.
struct TJournalGroup {
  uint64_t nonce = 0;  // 0: the session is its table's alone
  std::vector<std::string> tables;

  bool Active() const { return nonce != 0; }
  const std::string& Coordinator() const { return tables.front(); }
};

// A fresh, non-zero nonce for a session or a group; a forked process draws
// its own.
uint64_t NewJournalNonce();

// The fields of a journal header.
struct TJournalHeader {
  TJournalState state = TJournalState::kLive;
  uint64_t nonce = 0;
  uint64_t group_nonce = 0;
  uint32_t entry_count = 0;
  std::array<bool, kJournaledFileCount> present{};
  std::array<uint64_t, kJournaledFileCount> sizes{};
};

// The header's 64 bytes, with the magic and the checksum.
std::array<uint8_t, journal_layout::kHeaderSize> EncodeJournalHeader(const TJournalHeader& header);
// False when the magic, the checksum or the state is wrong.
bool DecodeJournalHeader(const uint8_t* bytes, TJournalHeader& header);
bool IsJournalState(uint32_t value);

// Appends an entry to `out`; its checksum is bound to `nonce`.
void AppendJournalEntry(std::vector<uint8_t>& out, uint64_t nonce, uint8_t kind,
                        TJournaledFile file, uint64_t offset, const uint8_t* payload,
                        uint32_t length);
// The checksum of the entry whose head is `head` and payload `payload`.
uint32_t JournalEntryChecksum(uint64_t nonce, const uint8_t* head, const uint8_t* payload,
                              uint32_t length);
// The payload of a group entry: the table count (2), then each name as a
// short string.
std::vector<uint8_t> EncodeJournalGroup(const std::vector<std::string>& tables);
// False for a payload that does not hold a group of at least one table.
bool DecodeJournalGroup(const uint8_t* payload, uint32_t length, std::vector<std::string>& tables);

}  // namespace tessil
