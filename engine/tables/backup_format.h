// The backup file of a database folder, little-endian, short strings as one
// length byte and that many bytes:
//
//   header:  signature digest (16) | engine version x 10,000 (8) |
//            date and time (8: days since 1899-12-30, local) |
//            description (short string) | table count T (4) |
//            T table names (short strings)
//   section: data file name | BLOB field count (4) | data size (8) | data copy |
//            index file name | index size (8) | index copy |
//            and with BLOB fields: BLOB file name | BLOB size (8) | BLOB copy
//   trailer: end marker (16: MD5 of "TESSIL_BACKUP_END") |
//            MD5 of every byte before the trailer (16)
//
// T sections follow the header in its order. Each copy is a table file as it
// is on disk, stored raw or in the compressed copy format. The trailer lets
// a restore tell a damaged file from a sound one before it replaces
// anything; a file without one (written before it existed) is still read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/md5.h"

namespace tessil {

inline constexpr size_t kBackupDigestSize = sizeof(TMD5Digest);
inline constexpr size_t kBackupTrailerSize = 2 * kBackupDigestSize;
inline constexpr std::string_view kBackupEndMarkerText = "TESSIL_BACKUP_END";
// The most tables one backup names, and the most BLOB fields a table has:
// counts above them are damage.
inline constexpr uint32_t kMaxBackupTables = 4095;
inline constexpr uint32_t kMaxBackupBlobFields = 1024;

// What the header of a backup holds besides the signature and the version.
struct TBackupHeader {
  // Days since 30 December 1899, the time of day as the fraction.
  double date_time = 0;
  std::string description;
  std::vector<std::string> table_names;
};

// The callbacks of a backup or restore: the step text (a table and the kind
// of file being copied) with its percentage, and each log message.
struct TBackupCallbacks {
  std::function<void(const std::string& step, int percent)> progress{};
  std::function<void(const std::string& message)> log{};
};

// The local date and time now, in the header's form.
double BackupDateTimeNow();
// "yyyy-mm-dd hh:mm:ss" of a header date and time.
std::string BackupDateTimeText(double date_time);

}  // namespace tessil
