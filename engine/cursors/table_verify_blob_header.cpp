// TTableHeaderCheck: the order of the three checks, what they share (a
// file's size against its header's counts), and the BLOB header.
#include <algorithm>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/cursors/table_verify_headers.h"
#include "engine/cursors/table_verify_raw_file.h"
#include "engine/storage/data_header.h"
#include "engine/tables/data_directory.h"

namespace tessil {
namespace {

// BLOB header: change counter (4) | reserved (4) | format version (1) |
// signature (16) | first free block (4) | next block number (4) | ...
constexpr uint32_t kFirstFreeBlockAt = kFileHeaderStartSize;
constexpr uint32_t kNextBlockNumberAt = kFirstFreeBlockAt + 4;

}  // namespace

// Runs in a fixed order: CheckDataFile fills data_header_ and, through ReadPassword, cipher_. The
// index and BLOB checks read both. The BLOB field count tested here is the one CheckFieldLayout
// may have just rewritten from the field definitions.
void TTableHeaderCheck::Run() {
  CheckDataFile();
  CheckIndexFile();
  if (LoadLE<uint16_t>(data_header_.data() + data_header::kBlobFieldCountAt) > 0) CheckBlobFile();
}

uint32_t TTableHeaderCheck::CheckUnits(TRawTableFile& file, uint8_t* header, uint64_t header_size,
                                       uint32_t unit, const TUnitChecks& checks) {
  // Taking the larger of the file size and header_size means a file shorter than its header counts
  // as zero units and the subtraction below cannot wrap.
  uint64_t size = uint64_t(std::max<int64_t>(file.Size(), int64_t(header_size)));
  // Example: header_size 100, unit 32, file size 200 leaves 4 surplus bytes. Size becomes 196,
  // which holds 3 whole units.
  if ((size - header_size) % unit != 0) {
    log_.Fault(checks.not_aligned);
    size -= (size - header_size) % unit;
    // Only a repair truncates the file, but the cut size is used for the count in a verify as
    // well.
    if (log_.Repair()) file.Truncate(size);
  }
  const auto units = uint32_t((size - header_size) / unit);
  // Units are numbered from 1, so the next unit number is one past the count. With 3 units the
  // header must hold 4.
  if (LoadLE<uint32_t>(header + checks.next_at) != units + 1) {
    log_.Fault(checks.count_wrong);
    StoreLE<uint32_t>(header + checks.next_at, units + 1);
  }
  // A free pointer may name any unit up to the last one, or 0 for none. Anything beyond the file
  // is reset to 0.
  if (LoadLE<uint32_t>(header + checks.free_at) > units) {
    log_.Fault(checks.free_wrong);
    StoreLE<uint32_t>(header + checks.free_at, 0);
  }
  return units;
}

void TTableHeaderCheck::CheckBlobFile() {
  TRawTableFile file(folder_, table_name_, TTableFileKind::kBlob);
  if (!file.Exists()) {
    // Every reference then leads outside the file and is cleared.
    log_.Fault("BLOB file is missing");
    if (log_.Repair()) CreateBlobFile(file);
    return;
  }
  file.Open(log_.Repair());
  const uint32_t block_size = LoadLE<uint32_t>(data_header_.data() + data_header::kBlobBlockSizeAt);
  if (file.Size() < int64_t(kFileHeaderSize)) {
    log_.Fault("BLOB file is shorter than its header");
    if (log_.Repair()) CreateBlobFile(file);
    return;
  }
  std::vector<uint8_t> header = file.Read(0, kFileHeaderSize, cipher_);
  const std::vector<uint8_t> before = header;
  CheckFormat(header, "BLOB header");
  CheckUnits(file, header.data(), kFileHeaderSize, block_size,
             {.not_aligned = "BLOB blocks not aligned on even block size boundaries",
              .count_wrong = "Physical BLOB block count not correct",
              .free_wrong = "Invalid free BLOB block pointer in header",
              .next_at = kNextBlockNumberAt,
              .free_at = kFirstFreeBlockAt});
  // Writes back only in a repair, and only when some check changed the bytes. The change counter
  // at offset 0 is raised by one first.
  if (!log_.Repair() || header == before) return;
  StoreLE<uint32_t>(header.data(), LoadLE<uint32_t>(header.data()) + 1);
  file.Write(0, std::move(header), cipher_);
}

void TTableHeaderCheck::CreateBlobFile(TRawTableFile& file) {
  // A zeroed header leaves the first free block at 0. The next block number 1 below means the new
  // file holds no blocks yet.
  std::vector<uint8_t> header(kFileHeaderSize, 0);
  header[kFormatVersionAt] = kCurrentFormatVersion;
  const TDigest& signature = TDataEngine::Instance().SignatureDigest();
  std::copy(signature.begin(), signature.end(), header.begin() + kSignatureAt);
  StoreLE<uint32_t>(header.data() + kNextBlockNumberAt, 1);
  file.Create();
  file.Write(0, std::move(header), cipher_);
}

}  // namespace tessil
