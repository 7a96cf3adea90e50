// Encoding and checking the journal's header and entries.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "engine/core/coding.h"
#include "engine/core/utf8.h"
#include "engine/journal/journal_layout.h"

namespace tessil {
namespace {

using namespace journal_layout;

// Runs zlib's CRC-32. Passing an earlier result as `running` continues the checksum over more
// bytes, which is how JournalEntryChecksum covers three separate ranges.
uint32_t Checksum(uint32_t running, const uint8_t* bytes, size_t length) {
  return static_cast<uint32_t>(crc32_z(running, bytes, length));
}

// Covers the bytes from the nonce to the end of the header. This leaves out the magic, the state
// and the checksum field itself, so rewriting only the state needs no new checksum.
uint32_t HeaderChecksum(const uint8_t* header) {
  return Checksum(0, header + kNonceAt, kHeaderSize - kNonceAt);
}

}  // namespace

bool IsJournalState(uint32_t value) {
  // Accepts only the four named states; any other value read from a header counts as damage.
  for (const TJournalState state : {TJournalState::kLive, TJournalState::kCommitted,
                                    TJournalState::kFinished, TJournalState::kUndone}) {
    if (value == static_cast<uint32_t>(state)) return true;
  }
  return false;
}

std::array<uint8_t, kHeaderSize> EncodeJournalHeader(const TJournalHeader& header) {
  // Value-initialised, so the reserved bytes go out as zeros.
  std::array<uint8_t, kHeaderSize> bytes{};
  std::copy(std::begin(kMagic), std::end(kMagic), bytes.begin());
  StoreLE<uint32_t>(bytes.data() + kStateAt, static_cast<uint32_t>(header.state));
  StoreLE<uint64_t>(bytes.data() + kNonceAt, header.nonce);
  StoreLE<uint64_t>(bytes.data() + kGroupNonceAt, header.group_nonce);
  StoreLE<uint32_t>(bytes.data() + kEntryCountAt, header.entry_count);
  uint8_t present = 0;
  for (size_t i = 0; i < kJournaledFileCount; ++i) {
    // Bit i stands for file i in TJournaledFile order; data, index and BLOB all present give
    // 0b111.
    if (header.present[i]) present = static_cast<uint8_t>(present | (1u << i));
    StoreLE<uint64_t>(bytes.data() + kFileSizesAt + i * sizeof(uint64_t), header.sizes[i]);
  }
  bytes[kFilesPresentAt] = present;
  // Computed last, over fields already filled in; the checksum field lies before kNonceAt, so it
  // is not part of its own input.
  StoreLE<uint32_t>(bytes.data() + kHeaderChecksumAt, HeaderChecksum(bytes.data()));
  return bytes;
}

bool DecodeJournalHeader(const uint8_t* bytes, TJournalHeader& header) {
  // The magic and the checksum are both checked before any field is decoded.
  if (!std::equal(std::begin(kMagic), std::end(kMagic), bytes)) return false;
  if (LoadLE<uint32_t>(bytes + kHeaderChecksumAt) != HeaderChecksum(bytes)) return false;
  const uint32_t state = LoadLE<uint32_t>(bytes + kStateAt);
  if (!IsJournalState(state)) return false;
  header.state = static_cast<TJournalState>(state);
  header.nonce = LoadLE<uint64_t>(bytes + kNonceAt);
  header.group_nonce = LoadLE<uint64_t>(bytes + kGroupNonceAt);
  header.entry_count = LoadLE<uint32_t>(bytes + kEntryCountAt);
  const uint8_t present = bytes[kFilesPresentAt];
  for (size_t i = 0; i < kJournaledFileCount; ++i) {
    header.present[i] = (present & (1u << i)) != 0;
    header.sizes[i] = LoadLE<uint64_t>(bytes + kFileSizesAt + i * sizeof(uint64_t));
  }
  // The data file is always there, and no other bit may be set.
  return header.present[0] && present < (1u << kJournaledFileCount);
}

uint32_t JournalEntryChecksum(uint64_t nonce, const uint8_t* head, const uint8_t* payload,
                              uint32_t length) {
  uint8_t nonce_bytes[sizeof(uint64_t)];
  StoreLE<uint64_t>(nonce_bytes, nonce);
  // Chains the nonce, then the head up to its checksum field, then the payload. An entry carried
  // over from a session with another nonce fails this check.
  uint32_t checksum = Checksum(0, nonce_bytes, sizeof nonce_bytes);
  checksum = Checksum(checksum, head, kEntryChecksumAt);
  return Checksum(checksum, payload, length);
}

void AppendJournalEntry(std::vector<uint8_t>& out, uint64_t nonce, uint8_t kind,
                        TJournaledFile file, uint64_t offset, const uint8_t* payload,
                        uint32_t length) {
  const size_t at = out.size();
  // resize zeroes the new bytes, so the reserved field of the head is written as zeros.
  out.resize(at + kEntryHeadSize + length);
  uint8_t* head = out.data() + at;
  head[kEntryKindAt] = kind;
  head[kEntryFileAt] = static_cast<uint8_t>(file);
  StoreLE<uint32_t>(head + kEntryLengthAt, length);
  StoreLE<uint64_t>(head + kEntryOffsetAt, offset);
  if (length > 0) std::memcpy(head + kEntryHeadSize, payload, length);
  // Computed after the kind, file, length and offset are set; the head is read only up to
  // kEntryChecksumAt.
  StoreLE<uint32_t>(head + kEntryChecksumAt, JournalEntryChecksum(nonce, head, payload, length));
}

std::vector<uint8_t> EncodeJournalGroup(const std::vector<std::string>& tables) {
  std::vector<uint8_t> payload(sizeof(uint16_t));
  StoreLE<uint16_t>(payload.data(), static_cast<uint16_t>(tables.size()));
  for (const std::string& table : tables) {
    const std::string name = ShortString(table);
    // Each name goes out as one length byte followed by its bytes, with the length taken from
    // ShortString's result.
    payload.push_back(static_cast<uint8_t>(name.size()));
    payload.insert(payload.end(), name.begin(), name.end());
  }
  return payload;
}

bool DecodeJournalGroup(const uint8_t* payload, uint32_t length, std::vector<std::string>& tables) {
  if (length < sizeof(uint16_t)) return false;
  const uint16_t count = LoadLE<uint16_t>(payload);
  uint32_t at = sizeof(uint16_t);
  tables.clear();
  for (uint16_t i = 0; i < count; ++i) {
    // at >= length catches a count larger than the names actually present. The second test keeps
    // each length byte and its name inside the payload: for an 8-byte payload with count 1 and a
    // first length byte of 5, 5+1 <= 8-2 passes and at ends at 8.
    if (at >= length || payload[at] + 1u > length - at) return false;
    tables.emplace_back(reinterpret_cast<const char*>(payload + at + 1), payload[at]);
    at += payload[at] + 1u;
  }
  // A count of zero, or bytes left over after the last name, rejects the payload.
  return count > 0 && at == length;
}

}  // namespace tessil
