// TRecordEditor: the table side of one record edit: the duplicate-key check,
// and the writing of a new, changed or deleted record into the data file
// with the keys of every index and the words of the full-text index.
//
// What it holds: the shared table it edits, for the length of one edit; the
// caller holds the write bracket and the record locks around it.
//
// All or nothing: the keys are put in place before the record's slot is
// touched, and every step taken is undone, last first, when a later one
// fails, so that a failed edit leaves the caches (and, with them, the files)
// as they were. Nothing is written to disk here: the caller writes the
// changes once the edit has succeeded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/tables/data_table.h"

namespace tessil {

class TRecordEditor {
 public:
  // `display_name` names the table in errors.
  TRecordEditor(TDataTable& table, std::string display_name);

  // Raises 9729 (TESSIL_KEYVIOL) naming the first unique index, in number
  // order, that holds `record`'s key already. With `old_record` (a change)
  // only the indexes whose key differs from the old record's are searched.
  void CheckDuplicates(const uint8_t* record, const uint8_t* old_record = nullptr);
  // Stores `record` (its RecordID already given) in the slot the data file
  // offers next, with its keys; writes the slot, RecordID and hash back into
  // `record` and returns the slot. Raises 9729, 9479, 8965 with nothing
  // changed.
  uint32_t Insert(uint8_t* record, bool unhashed);
  // Replaces the live record in `slot` (`old_record` is its stored image) by
  // `record`, moving the keys that changed; `record` receives the prefix.
  // Raises 8708 when the slot is deleted, and as Insert.
  void Update(uint32_t slot, const uint8_t* old_record, uint8_t* record, bool unhashed);
  // Deletes the live record in `slot`, its keys and its BLOB values; with
  // `keep_off_free_chain` the slot stays off the free chain. Raises 8708 when
  // the slot is deleted already.
  void Delete(uint32_t slot, bool keep_off_free_chain);

 private:
  using TUndo = std::function<void()>;

  // The ordinary indexes (primary and secondary) the table defines.
  std::vector<uint8_t> KeyIndexes() const;
  std::vector<uint8_t> Key(uint8_t index, const uint8_t* record);
  // The full-text keys of `record`: one per distinct word of each
  // text-indexed field.
  std::vector<std::vector<uint8_t>> TextKeys(const uint8_t* record);
  std::string TextOf(const TFieldDefinition& field, const uint8_t* record);
  // Index steps, each leaving its undo behind.
  void InsertKey(uint8_t index, const std::vector<uint8_t>& key, uint32_t slot);
  void DeleteKey(uint8_t index, const std::vector<uint8_t>& key, uint32_t slot);
  void MoveTextKeys(const uint8_t* old_record, const uint8_t* record, uint32_t slot);
  // Runs `change`; when it fails, runs the undos taken so far, last first.
  void AllOrNothing(const std::function<void()>& change);
  [[noreturn]] void RaiseDeleted() const;

  TDataTable& table_;
  std::string display_name_;
  std::vector<TUndo> undo_;
};

}  // namespace tessil
