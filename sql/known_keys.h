// TKnownKeys: a bounded memory of index keys that a result table is known
// to hold, so that a row whose key was met before is recognised without a
// search of the index. Keys equal byte for byte are equal in every index
// order, so a key found here is surely in the table; one not found here
// must still be looked for in the index (it may compare equal to a stored
// key under the table's collation, or have been left out once the budget
// was spent). DISTINCT of a column with few values meets almost every
// row's key here.
//
// Invariants:
//   1. Every key held was the key of a row in the table when remembered,
//      and rows are not deleted while the memory is used.
//   2. The keys held take at most the budget given, in bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace tessil {

class TKnownKeys {
 public:
  explicit TKnownKeys(size_t budget_bytes) : budget_(budget_bytes) {}

  bool Known(const std::vector<uint8_t>& key) const;
  // Remembers `key` unless that would pass the budget.
  void Remember(const std::vector<uint8_t>& key);

 private:
  static std::string Text(const std::vector<uint8_t>& key) {
    return std::string(key.begin(), key.end());
  }

  size_t budget_;
  size_t bytes_ = 0;
  std::unordered_set<std::string> keys_;
};

}  // namespace tessil
