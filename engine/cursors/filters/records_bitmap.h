// TRecordsBitmap: a set of physical record numbers 1 ... Size(), one bit per
// record, as filters and the visible set keep them.
//
// Layout: bit (n - 1) mod 32 of word (n - 1) div 32 stands for record n.
// Invariant: no bit above Size() is ever set, so that whole-word operations
// (counting, inverting, searching) need no masking but in the last word.
// Searches and counts skip words that are all zero or all one as a whole.
#pragma once

#include <cstdint>
#include <vector>

namespace tessil {

class TRecordsBitmap {
 public:
  TRecordsBitmap() = default;
  explicit TRecordsBitmap(uint32_t size) { SetSize(size); }

  uint32_t Size() const { return size_; }
  // Grows (new records clear) or shrinks (records above `size` dropped).
  void SetSize(uint32_t size);

  // Records outside 1 ... Size() are never set: Test answers false and
  // Include and Exclude ignore them.
  bool Test(uint32_t record) const;
  void Include(uint32_t record);
  void Exclude(uint32_t record);

  // The number of set records, and of those at or below `record`.
  uint32_t Count() const;
  uint32_t CountThrough(uint32_t record) const;

  // The `k`-th set record after `record` (0: from the start), into `record`;
  // false, `record` unchanged, when there are fewer. k >= 1.
  bool FindNext(uint32_t& record, uint32_t k = 1) const;
  // The `k`-th set record before `record` (Size() + 1: from the end).
  bool FindPrior(uint32_t& record, uint32_t k = 1) const;

  // Bitwise with `other`; records beyond `other`'s size count as clear.
  void AndWith(const TRecordsBitmap& other);
  void OrWith(const TRecordsBitmap& other);
  void Invert();
  void Clear();
  void SetAll();
  void Assign(const TRecordsBitmap& other) { *this = other; }

 private:
  static constexpr uint32_t kWordBits = 32;
  static constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

  // Clears the bits of the last word that lie above the size.
  void TrimLastWord();
  // The set bits of `word`.
  static uint32_t BitsIn(uint32_t word);
  // Bit `k` (1-based) among the set bits of `word`, counted from the low end.
  static uint32_t NthSetBit(uint32_t word, uint32_t k);
  static uint32_t NthSetBitFromTop(uint32_t word, uint32_t k);

  std::vector<uint32_t> words_;
  uint32_t size_ = 0;
};

}  // namespace tessil
