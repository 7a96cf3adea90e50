// The 512-byte header of a data file, never enciphered:
//   change counter (4) | reserved (4) | format version (1) | signature (16) |
//   first free record (4) | next record number (4) | last RecordID (4) |
//   last AutoInc value (4) | record count (4) | record size (2) |
//   field count (2) | BLOB field count (2) | BLOB block size (4) |
//   last BLOB change (4) | index page size (4) | last updated (8, double) |
//   description (101) | encrypted (1) | password check (16) | locale (4) |
//   user major version (2) | user minor version (2) | header dirty (1) |
//   journal marker (8) | reserved (306)
// The journal marker is zero at rest; while a write is under way it holds
// the nonce of the table's rollback journal, so that whoever reads the
// header next knows that the journal must be looked at.
#pragma once

#include <cstdint>

#include "engine/buffers/buffered_file.h"

namespace tessil {

namespace data_header {
inline constexpr uint32_t kFirstFreeRecordAt = kFileHeaderStartSize;
inline constexpr uint32_t kNextRecordNumberAt = 29;
inline constexpr uint32_t kLastRecordIDAt = 33;
inline constexpr uint32_t kLastAutoIncValueAt = 37;
inline constexpr uint32_t kRecordCountAt = 41;
inline constexpr uint32_t kRecordSizeAt = 45;
inline constexpr uint32_t kFieldCountAt = 47;
inline constexpr uint32_t kBlobFieldCountAt = 49;
inline constexpr uint32_t kBlobBlockSizeAt = 51;
inline constexpr uint32_t kLastBlobChangeAt = 55;
inline constexpr uint32_t kIndexPageSizeAt = 59;
inline constexpr uint32_t kLastUpdatedAt = 63;
inline constexpr uint32_t kDescriptionAt = 71;
inline constexpr uint32_t kDescriptionWidth = 101;
inline constexpr uint32_t kEncryptedAt = 172;
inline constexpr uint32_t kPasswordCheckAt = 173;
inline constexpr uint32_t kLocaleIDAt = 189;
inline constexpr uint32_t kUserMajorVersionAt = 193;
inline constexpr uint32_t kUserMinorVersionAt = 195;
inline constexpr uint32_t kHeaderDirtyAt = 197;
inline constexpr uint32_t kJournalMarkerAt = 198;
inline constexpr uint32_t kReservedAt = 206;
static_assert(kDescriptionAt + kDescriptionWidth == kEncryptedAt);
static_assert(kJournalMarkerAt + sizeof(uint64_t) == kReservedAt);
static_assert(kReservedAt + 306 == kFileHeaderSize);

// `LastUpdated` is a day count from 30 December 1899 with the time as a
// fraction, less this many days.
inline constexpr double kLastUpdatedBias = 693594.0;
}  // namespace data_header

}  // namespace tessil
