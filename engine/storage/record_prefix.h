// The 25-byte prefix of every record of a data file:
//   status (1) | slot link (4) | RecordID (4) | RecordHash (16)
// followed by the field slots, each a null flag byte and the value bytes.
#pragma once

#include <cstdint>

namespace tessil {

inline constexpr uint32_t kRecordStatusOffset = 0;
inline constexpr uint32_t kRecordLinkOffset = 1;
inline constexpr uint32_t kRecordIDOffset = 5;
inline constexpr uint32_t kRecordIDSize = 4;
inline constexpr uint32_t kRecordHashOffset = 9;
inline constexpr uint32_t kRecordHashSize = 16;
inline constexpr uint32_t kRecordPrefixSize = 25;
static_assert(kRecordHashOffset + kRecordHashSize == kRecordPrefixSize);

// Status byte values.
inline constexpr uint8_t kRecordLive = 0;
inline constexpr uint8_t kRecordDeleted = 1;
// Written by a cursor that works without the free-slot chain and hashes.
inline constexpr uint8_t kRecordLiveUnhashed = 3;

}  // namespace tessil
