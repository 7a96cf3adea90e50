// The BLOB file's header, its blocks and the free-block chain.
//
// Header (512 bytes, enciphered with the table): change counter (4) |
//   reserved (4) | format version (1) | signature (16) | first free block (4) |
//   next block number (4) | header dirty (1) | reserved (478)
#include "engine/storage/blob_file.h"

#include <algorithm>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/storage/table_definition.h"

namespace tessil {
namespace {

constexpr TBufferedFileKind kBlobFileKind{TESSIL_MEMOCORRUPT, 4, 32, true};

constexpr uint32_t kFirstFreeBlockAt = kFileHeaderStartSize;
constexpr uint32_t kNextBlockNumberAt = 29;
constexpr uint32_t kHeaderDirtyAt = 33;
constexpr uint32_t kReservedAt = 34;
static_assert(kReservedAt + 478 == kFileHeaderSize);

// Block sizes are multiples of the cipher's 8-byte block, so that a block
// image is enciphered without a clear tail.
constexpr uint32_t kBlockSizeAlignment = 8;

}  // namespace

TBlobFile::TBlobFile(TTableFileOwner& owner, uint32_t block_size)
    : TBufferedFile(owner, kBlobFileKind), block_size_(block_size) {}

TBlobFile::TPinnedBlock::TPinnedBlock(TBlobFile& file, uint32_t number, bool read_ahead)
    : file_(file) {
  const TReadDirection direction = read_ahead ? TReadDirection::kForward : TReadDirection::kNone;
  TBuffer* buffer = file.GetBuffer(nullptr, 0, number, read_ahead, direction);
  // No buffer: another process changed the table and the caches were
  // refreshed; the request is repeated once.
  if (buffer == nullptr) buffer = file.GetBuffer(nullptr, 0, number, read_ahead, direction);
  if (buffer == nullptr) file.RaiseCorrupt();
  // Every buffer of this file is made by NewBuffer, so it is a block.
  block_ = static_cast<TBlock*>(buffer);
}

void TBlobFile::CheckBlockSize() const {
  if (block_size_ < kMinBlobBlockSize || block_size_ > kMaxBlobBlockSize ||
      block_size_ % kBlockSizeAlignment != 0) {
    RaiseCorrupt();
  }
}

void TBlobFile::Create() {
  CheckBlockSize();
  CreateNew();
  StartHeader();
  StoreLE<uint32_t>(Header() + kNextBlockNumberAt, 1);
  WriteHeader(true);
  ResetCache();
}

void TBlobFile::OpenBlobFile() {
  CheckBlockSize();
  Open();
  ReadHeader();
  CheckFormat();
  if (NextBlockNumber() == 0 || FirstFreeBlock() >= NextBlockNumber()) RaiseCorrupt();
  ResetCache();
}

uint32_t TBlobFile::FirstFreeBlock() const {
  return LoadLE<uint32_t>(Header() + kFirstFreeBlockAt);
}
uint32_t TBlobFile::NextBlockNumber() const {
  return LoadLE<uint32_t>(Header() + kNextBlockNumberAt);
}

void TBlobFile::SetFirstFreeBlock(uint32_t number) {
  StoreLE<uint32_t>(Header() + kFirstFreeBlockAt, number);
  MarkHeaderDirty();
}

uint32_t TBlobFile::AllocateBlock() {
  const uint32_t number = FirstFreeBlock();
  if (number == 0) {
    TPinnedBlock appended(*this, NextBlockNumber());
    // Dirty, so that the counted block reaches the disk even if unused.
    appended->dirty = true;
    return appended->buffer_number;
  }
  if (!InFile(number)) RaiseCorrupt();
  TPinnedBlock block(*this, number);
  const uint32_t next_free = block->header.next_block;
  if (next_free == number || (next_free != 0 && !InFile(next_free))) RaiseCorrupt();
  // Its old links lead into the free chain: a new block starts clean.
  block->Clear(0);
  block->dirty = true;
  SetFirstFreeBlock(next_free);
  return number;
}

void TBlobFile::FreeBlock(uint32_t number) {
  if (!InFile(number)) RaiseCorrupt();
  TPinnedBlock block(*this, number);
  block->header.next_block = FirstFreeBlock();
  block->dirty = true;
  SetFirstFreeBlock(number);
}

std::unique_ptr<TBuffer> TBlobFile::NewBuffer() {
  return std::make_unique<TBlock>(*this);
}

void TBlobFile::AddBufferCount() {
  StoreLE<uint32_t>(Header() + kNextBlockNumberAt, NextBlockNumber() + 1);
  MarkHeaderDirty();
}

void TBlobFile::ResetCounts() {
  // The change counter keeps counting, so other processes see the change.
  StoreLE<uint32_t>(Header() + kFirstFreeBlockAt, 0);
  StoreLE<uint32_t>(Header() + kNextBlockNumberAt, 1);
  MarkHeaderDirty();
}

void TBlobFile::BufferLimits(int32_t& size_limit, int32_t& count_limit) const {
  const TEngineSettings& settings = TDataEngine::Instance().settings;
  size_limit = settings.max_table_blob_buffer_size;
  count_limit = settings.max_table_blob_buffer_count;
}

void TBlobFile::BeforeHeaderWrite() {
  Header()[kHeaderDirtyAt] = 1;
}

}  // namespace tessil
