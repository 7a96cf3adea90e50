// The values of a TBlobFile: reading, writing and freeing block chains, and
// the compression of values whose field asks for it.
//
// A rewrite first checks the whole old chain and takes every block it needs
// (old ones first, then free or appended ones) before it changes any data, so
// a damaged chain or a full file leaves the old value as it was.
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "consts/error_codes.h"
#include "crypto/compression.h"
#include "engine/core/data_engine.h"
#include "engine/storage/blob_file.h"

namespace tessil {
namespace {

// A value's size is a signed 32-bit count wherever it is handed on.
constexpr size_t kMaxValueSize = std::numeric_limits<int32_t>::max();

bool Compressed(const TFieldDefinition& field) {
  return field.compression_level != 0;
}

}  // namespace

void TBlobFile::Visit(uint32_t number, TBlockSet& met) const {
  if (!InFile(number) || !met.insert(number).second) RaiseCorrupt();
}

std::vector<uint32_t> TBlobFile::CollectChain(uint32_t first, TBlockSet& met) {
  std::vector<uint32_t> chain;
  uint32_t owner = 0;
  for (uint32_t number = first; number != 0;) {
    Visit(number, met);
    TPinnedBlock block(*this, number);
    if (chain.empty()) {
      owner = block->header.owner_change;
    } else if (block->header.owner_change != owner) {
      RaiseCorrupt();  // the link leads into another value's chain
    }
    chain.push_back(number);
    number = block->header.next_block;
  }
  return chain;
}

std::vector<uint32_t> TBlobFile::Chain(uint32_t first_block) {
  TBlockSet met;
  return CollectChain(first_block, met);
}

std::vector<uint32_t> TBlobFile::OwnedChain(uint32_t first_block, uint32_t change_number) {
  if (!InFile(first_block)) RaiseCorrupt();
  {
    TPinnedBlock first(*this, first_block);
    if (first->header.owner_change != change_number) return {};
  }
  return Chain(first_block);
}

void TBlobFile::FreeBlob(uint32_t first_block) {
  for (uint32_t number : Chain(first_block))
    FreeBlock(number);
}

uint32_t TBlobFile::WriteBlob(std::span<const uint8_t> value, uint32_t change_number,
                              const TFieldDefinition& field, uint32_t existing_first_block) {
  std::vector<uint8_t> compressed;
  if (Compressed(field) && !value.empty()) {
    compressed = CompressBuffer(value, field.compression_level);
    value = compressed;
  }
  if (value.empty()) {
    if (existing_first_block != 0) FreeBlob(existing_first_block);
    return 0;
  }
  TBlockSet met;
  std::vector<uint32_t> chain;
  if (existing_first_block != 0) chain = CollectChain(existing_first_block, met);
  const size_t needed = (value.size() + DataPartSize() - 1) / DataPartSize();
  const std::vector<uint32_t> surplus(chain.begin() + std::min(needed, chain.size()), chain.end());
  chain.resize(std::min(needed, chain.size()));
  while (chain.size() < needed) {
    // A free chain leading into this chain is damaged: stop before the block
    // is taken (and cleared).
    if (met.contains(FirstFreeBlock())) RaiseCorrupt();
    const uint32_t number = AllocateBlock();
    met.insert(number);
    chain.push_back(number);
  }
  WriteChain(chain, value, change_number);
  for (uint32_t number : surplus)
    FreeBlock(number);
  return chain.front();
}

void TBlobFile::WriteChain(const std::vector<uint32_t>& chain, std::span<const uint8_t> value,
                           uint32_t change_number) {
  size_t offset = 0;
  for (size_t i = 0; i < chain.size(); ++i) {
    const size_t take = std::min<size_t>(DataPartSize(), value.size() - offset);
    TPinnedBlock block(*this, chain[i]);
    block->header = {.previous_block = i == 0 ? 0 : chain[i - 1],
                     .next_block = i + 1 == chain.size() ? 0 : chain[i + 1],
                     .used_bytes = static_cast<uint16_t>(take),
                     .owner_change = change_number,
                     .total_size = i == 0 ? static_cast<uint32_t>(value.size()) : 0};
    std::memcpy(block->Data(), value.data() + offset, take);
    std::memset(block->Data() + take, 0, block->BufferSize() - take);
    block->dirty = true;
    offset += take;
  }
}

std::optional<std::vector<uint8_t>> TBlobFile::ReadBlob(uint32_t first_block,
                                                        uint32_t change_number,
                                                        const TFieldDefinition& field) {
  std::optional<std::vector<uint8_t>> stored = ReadStored(first_block, change_number);
  if (!stored || !Compressed(field) || stored->empty()) return stored;
  // A value that would outgrow any value the engine can hand on is damage.
  return DecompressBuffer(*stored, kMaxValueSize, TESSIL_MEMOCORRUPT);
}

std::optional<TValueStart> TBlobFile::ReadBlobStart(uint32_t first_block, uint32_t change_number,
                                                    const TFieldDefinition& field, size_t length) {
  if (Compressed(field)) {
    const std::optional<std::vector<uint8_t>> stored = ReadStored(first_block, change_number);
    if (!stored) return std::nullopt;
    return stored->empty() ? TValueStart{} : DecompressStart(*stored, length);
  }
  TValueStart start;
  const auto keep = [&](std::span<const uint8_t> piece) {
    const size_t kept = std::min(piece.size(), length - start.first_bytes.size());
    start.first_bytes.insert(start.first_bytes.end(), piece.begin(),
                             piece.begin() + ptrdiff_t(kept));
    start.size += piece.size();
  };
  if (first_block != 0 && !ReadChain(first_block, change_number, keep)) return std::nullopt;
  return start;
}

std::optional<std::vector<uint8_t>> TBlobFile::ReadStored(uint32_t first_block,
                                                          uint32_t change_number) {
  std::vector<uint8_t> stored;
  const auto keep = [&](std::span<const uint8_t> piece) {
    stored.insert(stored.end(), piece.begin(), piece.end());
  };
  if (first_block != 0 && !ReadChain(first_block, change_number, keep)) return std::nullopt;
  return stored;
}

bool TBlobFile::ReadChain(uint32_t first_block, uint32_t change_number,
                          const std::function<void(std::span<const uint8_t>)>& take) {
  TBlockSet met;
  uint32_t total = 0;
  uint64_t read = 0;
  for (uint32_t number = first_block; number != 0;) {
    Visit(number, met);
    blocks_wanted_ = std::max<uint64_t>(1, (total - read + DataPartSize() - 1) / DataPartSize());
    TPinnedBlock block(*this, number, true);
    const TBlockHeader& header = block->header;
    if (header.owner_change != change_number) return false;
    if (number == first_block) total = header.total_size;
    const uint64_t wanted = std::min<uint64_t>(DataPartSize(), total - read);
    // More bytes than the value has left: the sizes contradict each other
    // (a damaged stored size would otherwise cut the value short unnoticed).
    if (header.used_bytes > wanted) RaiseCorrupt();
    take(std::span<const uint8_t>(block->Data(), header.used_bytes));
    read += header.used_bytes;
    // A block holding fewer bytes than it should ends the chain.
    if (header.used_bytes < wanted || read == total) break;
    number = header.next_block;
  }
  if (read < total) {
    TDataEngine::Instance().RaiseError(TESSIL_ENDOFBLOB, {.table = GetDisplayName()});
  }
  return true;
}

}  // namespace tessil
