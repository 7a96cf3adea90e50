/*
 * Checks each BLOB value's chain of blocks and, at the end, the free chain. For each record
 * reference, CheckValue calls Walk, which fetches the first block, checks its owner and stored
 * total size, then follows next_block links through FollowLink. A per-chain set catches loops, and
 * used_ records the blocks of every chain kept so far, so a block claimed by a second value is
 * refused. Every fetched block is pinned and released before the next step, and repairs mark it
 * dirty. CheckFreeChain must come after all CheckValue calls, since it treats every block not in
 * used_ as free.
 */
#include "engine/cursors/table_verify_blobs.h"

#include <algorithm>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/engine_error.h"

namespace tessil {

// used_ has one entry per block number below NextBlockNumber. Block 0 is never a real block; 0 is
// the end-of-chain and no-chain value.
TBlobChainCheck::TBlobChainCheck(TBlobFile& file, TVerifyLog& log, bool adopt_owners)
    : file_(file), log_(log), adopt_owners_(adopt_owners), used_(file.NextBlockNumber(), false) {}

TBlock& TBlobChainCheck::Fetch(uint32_t number) {
  TBuffer* buffer = file_.GetBuffer(nullptr, 0, number);
  // A block the file cannot supply raises TESSIL_MEMOCORRUPT instead of returning.
  if (buffer == nullptr) TDataEngine::Instance().RaiseError(TESSIL_MEMOCORRUPT, {});
  return static_cast<TBlock&>(*buffer);
}

void TBlobChainCheck::Release(TBlock& block) {
  file_.ReleaseBuffer(&block);
}

bool TBlobChainCheck::CheckValue(const TFieldDefinition& field, uint32_t first_block,
                                 uint32_t change_number, uint32_t slot, int32_t id) {
  const TWalk walk = Walk(first_block, change_number, slot, id);
  if (walk.clear) return false;
  // A chain that was sound or has been mended must give the whole value.
  if ((walk.sound || log_.Repair()) && !Readable(field, first_block, change_number)) {
    log_.RecordFault("Invalid BLOB data in BLOB file", slot, id);
    return false;
  }
  // Only chains that are kept mark their blocks, so the blocks of cleared references end up on the
  // free chain.
  for (const uint32_t block : walk.blocks)
    used_[block] = true;
  return true;
}

TBlobChainCheck::TWalk TBlobChainCheck::Walk(uint32_t first_block, uint32_t change_number,
                                             uint32_t slot, int32_t id) {
  TWalk walk;
  TBlock& first = Fetch(first_block);
  const bool foreign = first.header.owner_change != change_number;
  // The first block is refused when another kept chain already holds it, or when it carries
  // another change number and adopting is off. It is released before returning.
  if (used_[first_block] || (foreign && !adopt_owners_)) {
    Release(first);
    log_.RecordFault("Invalid BLOB offset in BLOB file", slot, id);
    walk.clear = true;
    return walk;
  }
  // A repair makes the first block this value's and clears its back link, since a chain's first
  // block has no predecessor.
  if (log_.Repair() && (foreign || first.header.previous_block != 0)) {
    first.header.owner_change = change_number;
    first.header.previous_block = 0;
    first.dirty = true;
  }
  // The total is read before the block is released. A zero total clears the reference at once.
  const uint32_t total = first.header.total_size;
  Release(first);
  if (total == 0) {
    log_.RecordFault("BLOB size mismatch in BLOB file", slot, id);
    walk.clear = true;
    return walk;
  }
  std::unordered_set<uint32_t> met{first_block};
  uint64_t counted = 0;
  for (uint32_t number = first_block;;) {
    walk.blocks.push_back(number);
    TBlock& block = Fetch(number);
    // Bytes this block should hold: a full data part, or whatever remains of the total. Example:
    // data part 500, total 1200 gives 500, 500, then 200. Only blocks with a next link are held to
    // it; the last one is judged by the total below.
    const uint64_t expected =
        std::min<uint64_t>(file_.DataPartSize(), total - std::min<uint64_t>(total, counted));
    // A used_bytes above the data part size counts only as a full part.
    counted += std::min<uint32_t>(block.header.used_bytes, file_.DataPartSize());
    if (block.header.next_block != 0 && block.header.used_bytes != expected) {
      log_.RecordFault("Invalid block size in BLOB file", slot, id);
      walk.sound = false;
      Cut(block);
    }
    const uint32_t next = block.header.next_block;
    // next is saved first because FollowLink may cut the link in the block.
    const bool go_on = next != 0 && FollowLink(block, number, change_number, met, walk, slot, id);
    Release(block);
    if (!go_on) break;
    number = next;
  }
  if (counted != total) {
    log_.RecordFault("BLOB size mismatch in BLOB file", slot, id);
    walk.sound = false;
    // A chain that yielded no bytes at all cannot be kept. Otherwise a repair shrinks the stored
    // total to the bytes counted.
    if (counted == 0) walk.clear = true;
    if (log_.Repair()) {
      TBlock& mended = Fetch(first_block);
      mended.header.total_size = uint32_t(counted);
      mended.dirty = true;
      Release(mended);
    }
  }
  return walk;
}

bool TBlobChainCheck::FollowLink(TBlock& block, uint32_t number, uint32_t change_number,
                                 std::unordered_set<uint32_t>& met, TWalk& walk, uint32_t slot,
                                 int32_t id) {
  const uint32_t next = block.header.next_block;
  const char* fault = nullptr;
  // The next block must lie within the file. It must not already appear in this chain or in a kept
  // one. Its owner must match unless adopting.
  if (!file_.InFile(next)) {
    fault = "Invalid intra-block pointer in BLOB file";
  } else if (met.contains(next) || used_[next]) {
    fault = "Recursive intra-block pointer in BLOB file";
  } else {
    TBlock& following = Fetch(next);
    const bool foreign = following.header.owner_change != change_number;
    if (!foreign || adopt_owners_) {
      // A repair points the following block back at `number` and gives it this value's change
      // number.
      if (log_.Repair() && (foreign || following.header.previous_block != number)) {
        following.header.owner_change = change_number;
        following.header.previous_block = number;
        following.dirty = true;
      }
    } else {
      fault = "Invalid intra-block pointer in BLOB file";
    }
    Release(following);
  }
  if (fault == nullptr) {
    met.insert(next);
    return true;
  }
  log_.RecordFault(fault, slot, id);
  walk.sound = false;
  // The chain is cut at the block holding the bad link, so the bytes before it are kept.
  Cut(block);
  return false;
}

void TBlobChainCheck::Cut(TBlock& block) {
  if (!log_.Repair()) return;
  block.header.next_block = 0;
  block.dirty = true;
}

bool TBlobChainCheck::Readable(const TFieldDefinition& field, uint32_t first_block,
                               uint32_t change_number) {
  try {
    // A read that throws the engine error counts as unreadable, as does a read that gives no
    // value.
    return file_.ReadBlob(first_block, change_number, field).has_value();
  } catch (const ETESSILEngineError&) {
    return false;
  }
}

void TBlobChainCheck::CheckFreeChain() {
  std::vector<bool> met(used_.size(), false);
  bool sound = true;
  for (uint32_t number = file_.FirstFreeBlock(); number != 0;) {
    // The walk stops at the first block outside the file, met twice, or used by a value. Only one
    // fault is logged for the whole chain.
    if (!file_.InFile(number) || met[number] || used_[number]) {
      sound = false;
      break;
    }
    met[number] = true;
    TBlock& block = Fetch(number);
    number = block.header.next_block;
    Release(block);
  }
  if (!sound) log_.Fault("Invalid free block chain in BLOB file");
  if (!log_.Repair()) return;
  // A repair rebuilds the free chain even when it was sound. It empties the head, then frees every
  // block from 1 up that no kept chain uses.
  file_.SetFirstFreeBlock(0);
  for (uint32_t number = 1; number < used_.size(); ++number) {
    if (!used_[number]) file_.FreeBlock(number);
  }
}

}  // namespace tessil
