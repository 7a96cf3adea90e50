// TIndexBuilder: fills new or redefined indexes of a table from its records,
// and takes indexes away page by page. The table is held exclusively by the
// caller, which writes the result once the build has completed, or drops it
// (TDataTable::AbandonWrite) when it stopped or failed: everything here
// happens in the caches, and what the caches write out early is kept by
// the table's journal, so the files hold the table as it was until the
// caller's write.
//
// Key violations of a unique index being filled cost the later record
// (higher slot) its place in the table, but only when the caller asked for
// it (drop duplicates) or the data-lost callback agrees; without either the
// build raises 9729 (TESSIL_KEYVIOL).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/cursors/data_cursor.h"
#include "engine/cursors/table_operation_support.h"
#include "engine/tables/data_table.h"

namespace tessil {

class TIndexBuilder {
 public:
  // `display_name` names the table in errors; the callbacks report progress
  // (every `progress_step` percent) and decide on data loss.
  TIndexBuilder(TDataTable& table, std::string display_name, const TCursorCallbacks& callbacks,
                int progress_step);

  // Puts every page of index `index` on the free chain and empties it.
  // Raises 8965 for a damaged tree.
  void FreeTree(uint8_t index);
  // Takes index `index` away: a secondary index's definition goes and the
  // later ones move down a slot; the primary index becomes the RecordID
  // index again (rebuilt from the records) unless it is that already.
  void RemoveIndex(uint8_t index);
  // Adds the keys of every live record to the empty, defined indexes
  // `marked` (the full-text index aside), each in key order. Returns false
  // when the data-lost callback stopped it. Raises 9729 for a key violation
  // nobody agreed to resolve, and what reading the records or writing the
  // pages raises.
  bool Fill(const std::vector<uint8_t>& marked, bool drop_duplicates);
  // Told of each record slot a key violation costs its record, just before
  // the record goes.
  void OnDropped(std::function<void(uint32_t slot)> observer) { on_dropped_ = std::move(observer); }

 private:
  // The keys of one index for every live record, in record order, and the
  // order their keys give (equal keys by record).
  struct TSortedKeys {
    uint8_t index = 0;
    uint16_t key_size = 0;
    std::vector<uint8_t> keys;
    std::vector<uint32_t> order;
    const uint8_t* Key(uint32_t position) const {
      return keys.data() + size_t(position) * key_size;
    }
  };

  // Reads every live record: their slots, and each marked index's keys.
  std::vector<TSortedKeys> CollectKeys(const std::vector<uint8_t>& marked,
                                       std::vector<uint32_t>& slots, TRecordProgress& progress);
  void SortKeys(TSortedKeys& sorted);
  // The positions of the records that go for key violations: a record
  // whose key in a unique index equals that of a record kept before it.
  // False when the data-lost callback stopped the build.
  bool FindViolators(const std::vector<TSortedKeys>& sorted, uint32_t count, bool drop_duplicates,
                     std::vector<bool>& violator);
  // The equal-key groups of each position of a unique index.
  std::vector<uint32_t> KeyGroups(const TSortedKeys& sorted);
  bool MayDropViolator(uint8_t index, bool drop_duplicates);
  // Deletes the records in `slots` with every key they have; `marked`,
  // which do not hold their keys, are left out of it.
  void DeleteViolators(const std::vector<uint8_t>& marked, const std::vector<uint32_t>& slots);
  void FreeSubtree(uint8_t index, uint32_t page, uint32_t depth);
  [[noreturn]] void RaiseKeyViolation(uint8_t index) const;

  TDataTable& table_;
  std::string display_name_;
  const TCursorCallbacks& callbacks_;
  int progress_step_;
  TDataLossQuestions questions_;
  std::function<void(uint32_t slot)> on_dropped_;
};

}  // namespace tessil
