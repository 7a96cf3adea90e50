// TBlobChainCheck: the BLOB chains of a table's records, checked block by
// block against the references that lead to them, and the free-block chain
// against what the records use. Nothing read from a block is trusted: every
// block number is checked against the file, every chain for a block met
// twice (in the chain or in another record's), every byte count against the
// value's stored size.
//
// A repair mends what it finds: a chain is cut at its first bad link and
// keeps the bytes before it; a reference whose chain cannot be kept, or
// whose value cannot be read whole afterwards, is cleared. At the end every
// block that no kept chain uses goes on the free chain, which is linked
// anew.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/cursors/table_verify_log.h"
#include "engine/storage/blob_file.h"

namespace tessil {

class TBlobChainCheck {
 public:
  TBlobChainCheck(TBlobFile& file, TVerifyLog& log, bool adopt_owners);

  // Checks the chain of the value of field `field` at `first_block` with
  // `change_number`, held by record slot `slot` with RecordID `id`.
  // Returns false when the reference is to go (a repair clears it): its
  // chain belongs to no one, or its value cannot be read whole.
  bool CheckValue(const TFieldDefinition& field, uint32_t first_block, uint32_t change_number,
                  uint32_t slot, int32_t id);
  // Walks the free chain: every block on it must be in the file, met once
  // and used by no value. A repair then links every unused block anew.
  void CheckFreeChain();

 private:
  // The chain of one value as walked: its blocks and whether it was sound.
  struct TWalk {
    std::vector<uint32_t> blocks;
    bool sound = true;
    bool clear = false;
  };
  TWalk Walk(uint32_t first_block, uint32_t change_number, uint32_t slot, int32_t id);
  // Checks the link from `block` to its next block; false ends the walk.
  bool FollowLink(TBlock& block, uint32_t number, uint32_t change_number,
                  std::unordered_set<uint32_t>& met, TWalk& walk, uint32_t slot, int32_t id);
  // Ends the chain at `block` (a repair only).
  void Cut(TBlock& block);
  bool Readable(const TFieldDefinition& field, uint32_t first_block, uint32_t change_number);
  // Block `number`, pinned until released; the caller checked the number.
  TBlock& Fetch(uint32_t number);
  void Release(TBlock& block);

  TBlobFile& file_;
  TVerifyLog& log_;
  bool adopt_owners_;
  // The blocks of the chains kept so far, by block number.
  std::vector<bool> used_;
};

}  // namespace tessil
