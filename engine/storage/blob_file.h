// TBlobFile: the BLOB file of a table: a 512-byte header, then numbered blocks
// of the table's BLOB block size, which are the buffers of the cache. Both the
// header and every block are enciphered when the table is encrypted.
//
// Values: each non-empty value lives in a chain of blocks linked through their
// next and previous block numbers; every block of the chain carries the
// value's change number (its owner), which the record's reference repeats, so
// a reader holding an old reference sees that the chain was taken over. A
// field with a compression level stores its value as one zlib stream.
//
// Free blocks: freed blocks are pushed on a chain headed by FirstFreeBlock and
// linked through their next block numbers; allocation pops that chain before
// it appends a block. The file never shrinks.
//
// Invariants:
//  1. Block n is in the file when 1 <= n < NextBlockNumber; no number read
//     from the file is followed before that is checked.
//  2. A chain holds each block once, all with one owner; walks that meet a
//     block twice, a number outside the file or a foreign owner stop with
//     8963 (TESSIL_MEMOCORRUPT) before the data of any value is changed.
//  3. At most one block is pinned at a time, so a cache discarded because
//     another process changed the table never leaves a block dangling.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "crypto/compression.h"
#include "engine/buffers/buffered_file.h"
#include "engine/storage/blob_block.h"
#include "engine/storage/field_definition.h"

namespace tessil {

class TBlobFile : public TBufferedFile {
 public:
  // `block_size` is the table's BLOB block size (data header).
  TBlobFile(TTableFileOwner& owner, uint32_t block_size);

  // Creates an empty file and writes its header. Raises 8963 for a block
  // size outside 64 to 65,536 or not a multiple of 8.
  void Create();
  // Opens the file and reads its header (deciphered): 12035 for an older
  // version, 12036 for a foreign file, 8963 for a damaged header or a block
  // size as for Create.
  void OpenBlobFile();

  // --- values --------------------------------------------------------------------------
  // The value whose chain starts at `first_block` (0: the empty value),
  // decompressed when `field` has a compression level; std::nullopt when a
  // block of the chain belongs to another change number than `change_number`
  // (the value was replaced). Raises 8963 for a damaged chain or a
  // compressed value that would decompress beyond 2 GB, 8711 for a chain
  // shorter than its stored size, 15002 for a damaged compressed value.
  std::optional<std::vector<uint8_t>> ReadBlob(uint32_t first_block, uint32_t change_number,
                                               const TFieldDefinition& field);
  // The size of the value at `first_block` and its first `length` bytes,
  // without holding the rest of it decompressed; std::nullopt and errors as
  // for ReadBlob.
  std::optional<TValueStart> ReadBlobStart(uint32_t first_block, uint32_t change_number,
                                           const TFieldDefinition& field, size_t length);
  // Stores `value` under `change_number`, compressed when `field` has a
  // compression level, reusing the chain at `existing_first_block` (0: none)
  // and freeing what it no longer needs. Returns the first block; an empty
  // value has none: its old chain is freed and 0 returned. Raises 8963 for a
  // damaged old chain or free chain, 15001, 9479.
  uint32_t WriteBlob(std::span<const uint8_t> value, uint32_t change_number,
                     const TFieldDefinition& field, uint32_t existing_first_block);
  // Frees the whole chain at `first_block`; 8963 for a damaged chain.
  void FreeBlob(uint32_t first_block);
  // The block numbers of the chain at `first_block`, in order; 8963 for a
  // damaged chain.
  std::vector<uint32_t> Chain(uint32_t first_block);
  // The same for the chain of the value of `change_number`; none when the
  // first block carries another owner (the chain is some other value's).
  std::vector<uint32_t> OwnedChain(uint32_t first_block, uint32_t change_number);

  // --- blocks --------------------------------------------------------------------------
  // A zeroed block, taken from the free chain or appended. Raises 8963 for a
  // damaged free chain, 9479 when the file is full.
  uint32_t AllocateBlock();
  // Puts block `number` at the head of the free chain; 8963 outside the file.
  void FreeBlock(uint32_t number);

  // --- header --------------------------------------------------------------------------
  uint32_t FirstFreeBlock() const;
  // Heads the free chain with block `number` (0: none); a repair that
  // links the free blocks anew starts from 0.
  void SetFirstFreeBlock(uint32_t number);
  // Blocks in the file plus 1.
  uint32_t NextBlockNumber() const;
  uint32_t BlockSize() const { return block_size_; }
  // The bytes of a value one block holds.
  uint32_t DataPartSize() const { return block_size_ - blob_block::kHeaderSize; }
  bool InFile(uint32_t number) const { return number != 0 && number < NextBlockNumber(); }

  // --- sizes for the cache ---------------------------------------------------------------
  uint32_t DiskBufferSize() const override { return block_size_; }
  uint32_t MemoryBufferSize() const override { return DataPartSize(); }
  uint64_t HeaderSize() const override { return kFileHeaderSize; }
  uint32_t BufferCount() const override { return NextBlockNumber() - 1; }

 protected:
  std::unique_ptr<TBuffer> NewBuffer() override;
  void AddBufferCount() override;
  void ResetCounts() override;
  void BufferLimits(int32_t& size_limit, int32_t& count_limit) const override;
  // The blocks the value being read still needs.
  uint32_t ReadAheadCount(TDataCursor* /*cursor*/) override { return blocks_wanted_; }
  void BeforeHeaderWrite() override;

 private:
  using TBlockSet = std::unordered_set<uint32_t>;

  // Keeps one block pinned while in scope.
  class TPinnedBlock {
   public:
    TPinnedBlock(TBlobFile& file, uint32_t number, bool read_ahead = false);
    ~TPinnedBlock() { file_.ReleaseBuffer(block_); }
    TPinnedBlock(const TPinnedBlock&) = delete;
    TPinnedBlock& operator=(const TPinnedBlock&) = delete;
    TBlock* operator->() const { return block_; }

   private:
    TBlobFile& file_;
    TBlock* block_;
  };

  void CheckBlockSize() const;
  // Raises 8963 unless `number` is in the file and new to `met`; adds it.
  void Visit(uint32_t number, TBlockSet& met) const;
  // The numbers of the chain at `first` in order, each checked by Visit and
  // owned by the first block's owner; nothing is changed. Raises 8963.
  std::vector<uint32_t> CollectChain(uint32_t first, TBlockSet& met);
  // Stores `value` in the blocks of `chain` (enough of them), linked in order.
  void WriteChain(const std::vector<uint32_t>& chain, std::span<const uint8_t> value,
                  uint32_t change_number);
  // The stored bytes of the value at `first_block`, as ReadChain reads them.
  std::optional<std::vector<uint8_t>> ReadStored(uint32_t first_block, uint32_t change_number);
  // Hands the stored bytes of the chain at `first_block` to `take`, block by
  // block; false when a block has another owner than `change_number`.
  // Raises 8963, 8711.
  bool ReadChain(uint32_t first_block, uint32_t change_number,
                 const std::function<void(std::span<const uint8_t>)>& take);

  const uint32_t block_size_;
  uint32_t blocks_wanted_ = 1;
};

}  // namespace tessil
