// TTableHeaderCheck: the BLOB header against the BLOB file's size, and the
// order of the three checks.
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

void TTableHeaderCheck::Run() {
  CheckDataFile();
  CheckIndexFile();
  if (LoadLE<uint16_t>(data_header_.data() + data_header::kBlobFieldCountAt) > 0) CheckBlobFile();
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
  uint64_t size = uint64_t(std::max<int64_t>(file.Size(), 0));
  if (size < kFileHeaderSize) {
    log_.Fault("BLOB file is shorter than its header");
    if (log_.Repair()) CreateBlobFile(file);
    return;
  }
  std::vector<uint8_t> header = file.Read(0, kFileHeaderSize, cipher_);
  const std::vector<uint8_t> before = header;
  CheckFormat(header, "BLOB header");
  if ((size - kFileHeaderSize) % block_size != 0) {
    log_.Fault("BLOB blocks not aligned on even block size boundaries");
    size -= (size - kFileHeaderSize) % block_size;
    if (log_.Repair()) file.Truncate(size);
  }
  const auto blocks = uint32_t((size - kFileHeaderSize) / block_size);
  if (LoadLE<uint32_t>(header.data() + kNextBlockNumberAt) != blocks + 1) {
    log_.Fault("Physical BLOB block count not correct");
    StoreLE<uint32_t>(header.data() + kNextBlockNumberAt, blocks + 1);
  }
  if (LoadLE<uint32_t>(header.data() + kFirstFreeBlockAt) > blocks) {
    log_.Fault("Invalid free BLOB block pointer in header");
    StoreLE<uint32_t>(header.data() + kFirstFreeBlockAt, 0);
  }
  if (!log_.Repair() || header == before) return;
  StoreLE<uint32_t>(header.data(), LoadLE<uint32_t>(header.data()) + 1);
  file.Write(0, std::move(header), cipher_);
}

void TTableHeaderCheck::CreateBlobFile(TRawTableFile& file) {
  std::vector<uint8_t> header(kFileHeaderSize, 0);
  header[kFormatVersionAt] = kCurrentFormatVersion;
  const TDigest& signature = TDataEngine::Instance().SignatureDigest();
  std::copy(signature.begin(), signature.end(), header.begin() + kSignatureAt);
  StoreLE<uint32_t>(header.data() + kNextBlockNumberAt, 1);
  file.Create();
  file.Write(0, std::move(header), cipher_);
}

}  // namespace tessil
