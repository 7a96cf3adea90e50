// The layouts of tables written in the older format versions 0 to 5, as an
// upgrade reads them. All integers little-endian, strings length-prefixed.
//
// data file:  header (127, zero-padded to 512) | field definitions | records
// header:     change counter (4) | reserved (4) | format version (1) |
//             signature (16) | first free record (4) | next record number (4) |
//             last RecordID (4) | last AutoInc value (4) | record count (4) |
//             record size (2) | field count (2) | BLOB field count (2) |
//             BLOB block size (4) | last BLOB change (4) | description (61) |
//             encrypted (1) | locale (4) | user major (1) | user minor (1)
// field definition, versions 0 to 2 (265): number (2) | name (61) | type (1) |
//             subtype (1) | declared size (2) | declared scale (1) |
//             required (1) | minimum (61) | maximum (61) | default (61) |
//             record offset (2) | stored size (2) | reserved (9)
// field definition, versions 3 to 5: the current 768-byte record.
// record:     status (1, 1 = deleted) | RecordID (4) | one null flag and value
//             per field at its record offset; below version 5 a BCD value is
//             an 8-byte double.
// index file: the current layout (its pages are not read: every index is
//             rebuilt); BLOB file: the current layout. Both with the older
//             format version in their headers.
// Minimum, maximum and default texts below version 5 are in the older text
// form: DATE, TIME and NOW for the current clock, dates as mm/dd/yyyy.
#pragma once

#include <cstdint>

#include "engine/storage/data_header.h"

namespace tessil::older_layout {

inline constexpr uint32_t kHeaderSize = 127;
inline constexpr uint32_t kFieldsAt = 512;
// Up to the last BLOB change the older header is laid out as the current one
// (the format version too, at kFormatVersionAt).
inline constexpr uint32_t kFirstFreeRecordAt = data_header::kFirstFreeRecordAt;
inline constexpr uint32_t kNextRecordNumberAt = data_header::kNextRecordNumberAt;
inline constexpr uint32_t kLastRecordIDAt = data_header::kLastRecordIDAt;
inline constexpr uint32_t kLastAutoIncValueAt = data_header::kLastAutoIncValueAt;
inline constexpr uint32_t kRecordCountAt = data_header::kRecordCountAt;
inline constexpr uint32_t kRecordSizeAt = data_header::kRecordSizeAt;
inline constexpr uint32_t kFieldCountAt = data_header::kFieldCountAt;
inline constexpr uint32_t kBlobFieldCountAt = data_header::kBlobFieldCountAt;
inline constexpr uint32_t kBlobBlockSizeAt = data_header::kBlobBlockSizeAt;
inline constexpr uint32_t kLastBlobChangeAt = data_header::kLastBlobChangeAt;
inline constexpr uint32_t kDescriptionAt = kLastBlobChangeAt + 4;
inline constexpr uint32_t kDescriptionWidth = 61;
inline constexpr uint32_t kEncryptedAt = 120;
inline constexpr uint32_t kLocaleIDAt = 121;
inline constexpr uint32_t kUserMajorVersionAt = 125;
inline constexpr uint32_t kUserMinorVersionAt = 126;
static_assert(kDescriptionAt + kDescriptionWidth == kEncryptedAt);
static_assert(kUserMinorVersionAt + 1 == kHeaderSize);

// The 265-byte field definition of versions 0 to 2.
inline constexpr uint32_t kShortFieldSize = 265;
inline constexpr uint32_t kShortNumberAt = 0;
inline constexpr uint32_t kShortNameAt = 2;
inline constexpr uint32_t kShortTextWidth = 61;
inline constexpr uint32_t kShortTypeAt = 63;
inline constexpr uint32_t kShortSubTypeAt = 64;
inline constexpr uint32_t kShortDeclaredSizeAt = 65;
inline constexpr uint32_t kShortDeclaredScaleAt = 67;
inline constexpr uint32_t kShortRequiredAt = 68;
inline constexpr uint32_t kShortMinimumAt = 69;
inline constexpr uint32_t kShortMaximumAt = 130;
inline constexpr uint32_t kShortDefaultAt = 191;
inline constexpr uint32_t kShortRecordOffsetAt = 252;
inline constexpr uint32_t kShortStoredSizeAt = 254;
static_assert(kShortDefaultAt + kShortTextWidth == kShortRecordOffsetAt);
static_assert(kShortStoredSizeAt + 2 + 9 == kShortFieldSize);

// The last version with 265-byte field definitions, and the first with
// BCD values and minimum, maximum and default texts in the current forms.
inline constexpr uint8_t kLastShortFieldVersion = 2;
inline constexpr uint8_t kFirstCurrentValueVersion = 5;

inline constexpr uint32_t kRecordIDAt = 1;
inline constexpr uint32_t kRecordPrefixSize = 5;
inline constexpr uint32_t kOlderBcdSize = 8;

}  // namespace tessil::older_layout
