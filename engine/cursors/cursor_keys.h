// TCursorKeys: the keys of one index as a cursor works with them: building
// them from records, comparing them whole or over a leading part, completing
// a leading part with the lowest or highest bytes that may follow it, and
// stepping a key to the next or previous one in index order.
//
// A key is a run of byte ranges, each sorting one way: per key field a
// presence byte and the field's key part (a String part collates through the
// table's locale), then the RecordID of a non-unique index; the full-text key
// is a 3-byte prefix, a 61-byte word and a 4-byte RecordID. Descending fields
// sort their bytes the other way round.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/index/key_layout.h"
#include "engine/locale/data_locale.h"
#include "engine/storage/index_definition.h"

namespace tessil {

class TDataFile;

using TKeyBytes = std::vector<uint8_t>;

class TCursorKeys {
 public:
  // The keys of `definition`, an index of the open `data_file`. Raises 8965
  // when the definition does not describe a key of that table.
  TCursorKeys(const TIndexDefinition& definition, const TDataFile& data_file);

  uint16_t KeySize() const { return layout_.KeySize(); }
  // The number of key fields (0 for the full-text index).
  uint32_t FieldCount() const { return field_count_; }
  bool Unique() const { return unique_; }
  bool FullText() const { return full_text_; }

  // The key of `record` (a whole record of the table) into `key`. The
  // full-text index has no key of a whole record: the key is all zero.
  void BuildKey(const uint8_t* record, uint8_t* key) const;
  TKeyBytes BuildKey(const uint8_t* record) const;
  // -1, 0 or 1 as `a` sorts before, with or after `b` over their first
  // `length` bytes (the whole key when `length` is 0 or larger).
  int Compare(const uint8_t* a, const uint8_t* b, uint32_t length = 0) const;
  // The bytes that the first `fields` key fields take, and `partial` more
  // characters of the field after them (its presence byte counted).
  uint32_t CompareLength(uint32_t fields, uint32_t partial = 0) const;

  // Fill every byte from `meaningful` on with the lowest (highest) value its
  // place can hold, so that the key becomes the smallest (largest) one that
  // begins with the first `meaningful` bytes.
  void PadKeyLow(uint8_t* key, uint32_t meaningful) const;
  void PadKeyHigh(uint8_t* key, uint32_t meaningful) const;
  // The smallest and the largest key the index can hold.
  TKeyBytes LowestKey() const;
  TKeyBytes HighestKey() const;
  // Step the first `meaningful` bytes of `key` to the next (previous) value in
  // index order, carrying (borrowing) like digits; the bytes after them are
  // left alone. Past the last (first) value the bytes stay at the largest
  // (smallest) one. Under a locale the step repeats until the key compares
  // above (below) where it started, as several characters may collate equal.
  void NextKey(uint8_t* key, uint32_t meaningful) const;
  void PriorKey(uint8_t* key, uint32_t meaningful) const;

 private:
  // A range of key bytes that sorts one way.
  struct TRun {
    uint32_t offset;
    uint32_t length;
    bool text;        // characters collated through the locale
    bool descending;  // larger bytes sort first
  };
  enum class TStep { kUp, kDown };

  void AddRun(uint32_t offset, uint32_t length, bool text, bool descending);
  const TRun& RunAt(uint32_t byte) const;
  // The byte that sorts first (or last, with `high`) in `run`.
  uint8_t Extreme(const TRun& run, bool high) const;
  void Pad(uint8_t* key, uint32_t meaningful, bool high) const;
  // One step of NextKey (`up`) or PriorKey; false when it ran past the end.
  bool StepOnce(uint8_t* key, uint32_t meaningful, bool up) const;
  // Moves one byte up or down the byte or collation order; false when it had
  // to wrap round (a carry or a borrow).
  bool StepByte(uint8_t& byte, const TRun& run, TStep step) const;
  // The next character above (below) `byte` in the collation that does not
  // collate equal to it; false when there is none.
  bool NextCharacter(uint8_t& byte, TStep step) const;
  void Step(uint8_t* key, uint32_t meaningful, bool up) const;

  TKeyLayout layout_;
  uint32_t locale_;
  const TOrderTable& order_;
  // The rank of every byte in `order_`.
  TOrderTable rank_{};
  uint32_t field_count_ = 0;
  bool unique_;
  bool full_text_;
  std::vector<TRun> runs_;
  // Where each key field's presence byte lies, and the end of the last one.
  std::vector<uint32_t> field_offsets_;
};

}  // namespace tessil
