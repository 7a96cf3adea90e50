// TRecordEditor: the table side of one record edit: the duplicate-key and
// RecordID checks, and the writing of a new, changed or deleted record into
// the data file with the keys of every index, the words of the full-text
// index and its BLOB values: those a post stores, and a deleted record's.
//
// What it holds: the shared table it edits, for the length of one edit; the
// caller holds the write bracket and the record locks around it.
//
// All or nothing: everything that can be checked is checked before the
// first change, and a step that fails later leaves nothing of the edit to
// be written: outside a transaction the caches are dropped (the files,
// written after every edit, hold the table as it was); inside one the
// steps taken are undone, last first, in the caches, which also hold the
// transaction's earlier changes. When an undo fails too, or the failing step
// lay past the point where an edit can be undone (a deleted record's BLOB
// blocks are freed last), the transaction can no longer commit
// (TDataTable::AbandonEdit). Nothing is written to disk here: the caller
// writes the changes once the edit has succeeded.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/tables/data_table.h"

namespace tessil {

// The changed values of a record's open BLOBs, by the handle its slots carry.
using TBlobValues = std::map<int32_t, std::span<const uint8_t>>;

class TRecordEditor {
 public:
  // `display_name` names the table in errors.
  TRecordEditor(TDataTable& table, std::string display_name);

  // Raises 9729 (TESSIL_KEYVIOL) naming the first unique index, in number
  // order, that holds `record`'s key already. With `old_record` (a change)
  // only the indexes whose key differs from the old record's are searched.
  void CheckDuplicates(const uint8_t* record, const uint8_t* old_record = nullptr);
  // Raises 9729 naming the RecordID when a live record holds `record`'s
  // RecordID already. Looks the RecordID up in an index by it alone when the
  // table has one, else reads the records, unless it lies above every
  // RecordID given out so far.
  void CheckRecordIDUnused(const uint8_t* record);
  // Stores `record` (its RecordID already given) in the slot the data file
  // offers next, with its keys and BLOB values (see StoreBlobs); writes the
  // slot, RecordID, hash and BLOB references back into `record` and returns
  // the slot. Raises 9729, 9479, 8965 with nothing changed.
  uint32_t Insert(uint8_t* record, bool unhashed, const TBlobValues& blobs = {});
  // Replaces the live record in `slot` (`old_record` is its stored image) by
  // `record`, moving the keys that changed and storing its BLOB values;
  // `record` receives the prefix and references. Raises 8708 when the slot
  // is deleted, and as Insert.
  void Update(uint32_t slot, const uint8_t* old_record, uint8_t* record, bool unhashed,
              const TBlobValues& blobs = {});
  // Deletes the live record in `slot`, its keys and its BLOB values; with
  // `keep_off_free_chain` the slot stays off the free chain. Raises 8708 when
  // the slot is deleted already, and 8963 (TESSIL_MEMOCORRUPT) or the read
  // error for a BLOB chain that cannot be walked, with nothing changed.
  void Delete(uint32_t slot, bool keep_off_free_chain);

 private:
  using TUndo = std::function<void()>;

  // The ordinary indexes (primary and secondary) the table defines, listed
  // once per edit.
  const std::vector<uint8_t>& KeyIndexes();
  std::vector<uint8_t> Key(uint8_t index, const uint8_t* record);
  // The full-text keys of `record`: one per distinct word of each
  // text-indexed field.
  std::vector<std::vector<uint8_t>> TextKeys(const uint8_t* record);
  std::string TextOf(const TFieldDefinition& field, const uint8_t* record);
  // Index steps, each leaving its undo behind.
  void InsertKey(uint8_t index, const std::vector<uint8_t>& key, uint32_t slot);
  void DeleteKey(uint8_t index, const std::vector<uint8_t>& key, uint32_t slot);
  std::set<TKeyBytes> TextKeySet(const uint8_t* record);
  // Whether a field of the full-text index holds other bytes in `record`
  // than in `old_record` (when not, a change keeps the record's words).
  bool TextFieldsDiffer(const uint8_t* old_record, const uint8_t* record) const;
  void MoveTextKeys(const std::set<TKeyBytes>& old_keys, const uint8_t* record, uint32_t slot);
  // What a post does with one BLOB field (see StoreBlobs).
  struct TBlobStep {
    const TFieldDefinition* field = nullptr;
    bool keep = false;                         // the stored value stays
    std::span<const uint8_t> value;            // a handle's value
    std::optional<std::vector<uint8_t>> copy;  // or a referenced value, copied
    std::vector<uint32_t> old_chain;           // the record's own chain it replaces
  };
  // Gives every BLOB field of `record` a chain of its own: a handle's value
  // from `blobs` is written, a reference to another record's value (or to
  // an older value of this one) is copied, the stored reference of
  // `old_record` (nullptr for an insert) stays where the field still names
  // its location, and the old chain is reused or freed when the field no
  // longer refers to it. Every value is read and every old chain checked
  // before the first block is written: 10030 for an unknown handle, 8963
  // for a copied value that was replaced or old chains that share blocks.
  // A record never shares a chain, and no replaced chain of its own is left
  // behind. Blocks written cannot be taken back (reversible_).
  void StoreBlobs(uint8_t* record, const uint8_t* old_record, const TBlobValues& blobs);
  TBlobStep PlanBlob(const TFieldDefinition& field, uint8_t* record, const uint8_t* old_record,
                     const TBlobValues& blobs);
  // The field of `old_record` whose value lies at `location`; else `field`.
  const TFieldDefinition& SourceField(const TFieldDefinition& field, int32_t location,
                                      const uint8_t* old_record);
  void ClaimOldChains(std::vector<TBlobStep>& steps, const uint8_t* old_record);
  void StoreStep(const TBlobStep& step, uint8_t* record);
  std::vector<uint8_t> StoredValue(const TFieldDefinition& field, int32_t location,
                                   uint32_t change_number);
  [[noreturn]] void RaiseBlobError(uint16_t code, const TFieldDefinition& field) const;
  // The blocks of every BLOB value `record` owns (chains of other owners
  // are not its own), each chain walked and checked; raises 8963 for a
  // block that two values share.
  std::vector<uint32_t> BlobBlocks(const uint8_t* record);
  bool RecordIDInUse(const uint8_t* record);
  // Runs `change`; when it fails, leaves nothing of it to be written (see
  // the design note).
  void AllOrNothing(const std::function<void()>& change);
  // Runs the undos taken so far, last first; false when one fails or the
  // edit went past the point of no return.
  bool Undo();
  [[noreturn]] void RaiseDeleted() const;

  TDataTable& table_;
  std::string display_name_;
  std::vector<TUndo> undo_;
  bool reversible_ = true;
  std::optional<TTextIndexParameters> text_parameters_;
  std::optional<std::vector<uint8_t>> key_indexes_;
};

}  // namespace tessil
