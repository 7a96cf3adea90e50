/*
 * Operations that could leave bits above Size() set (shrinking, OR, inverting, setting all) end in
 * TrimLastWord, and the whole-word counts and searches rely on that. FindNext and FindPrior reach
 * the k-th set record by subtracting each word's bit count until a word holds it, then locate it
 * inside that word.
 */
#include "engine/cursors/filters/records_bitmap.h"

#include <algorithm>
#include <bit>

namespace tessil {

void TRecordsBitmap::SetSize(uint32_t size) {
  // The word count rounds up in 64 bits, so a size near 2^32 cannot overflow; size 33 needs 2
  // words. New words start clear.
  words_.resize((uint64_t{size} + kWordBits - 1) / kWordBits, 0);
  size_ = size;
  TrimLastWord();
}

void TRecordsBitmap::TrimLastWord() {
  const uint32_t used = size_ % kWordBits;
  // Size 33 leaves used 1 and masks the last word to bit 0; a multiple of 32, or size 0 with no
  // words, needs no mask.
  if (used != 0) words_.back() &= (1u << used) - 1;
}

bool TRecordsBitmap::Test(uint32_t record) const {
  if (record == 0 || record > size_) return false;
  return (words_[(record - 1) / kWordBits] >> ((record - 1) % kWordBits) & 1u) != 0;
}

void TRecordsBitmap::Include(uint32_t record) {
  if (record == 0 || record > size_) return;
  words_[(record - 1) / kWordBits] |= 1u << ((record - 1) % kWordBits);
}

void TRecordsBitmap::Exclude(uint32_t record) {
  if (record == 0 || record > size_) return;
  words_[(record - 1) / kWordBits] &= ~(1u << ((record - 1) % kWordBits));
}

uint32_t TRecordsBitmap::BitsIn(uint32_t word) {
  // Whole words are the common case in filters' bitmaps.
  if (word == 0) return 0;
  return word == kAllOnes ? kWordBits : uint32_t(std::popcount(word));
}

uint32_t TRecordsBitmap::Count() const {
  uint32_t count = 0;
  for (const uint32_t word : words_)
    count += BitsIn(word);
  return count;
}

uint32_t TRecordsBitmap::CountThrough(uint32_t record) const {
  record = std::min(record, size_);
  const uint32_t whole = record / kWordBits;
  uint32_t count = 0;
  for (uint32_t w = 0; w < whole; ++w)
    count += BitsIn(words_[w]);
  const uint32_t rest = record % kWordBits;
  // For record 40, word 0 counts records 1 to 32, then the low 8 bits of word 1 add 33 to 40. When
  // rest is 0, the word past the last is never touched.
  if (rest != 0) count += uint32_t(std::popcount(words_[whole] & ((1u << rest) - 1)));
  return count;
}

// Clears the lowest set bit k - 1 times: 0b10110 with k 2 becomes 0b10100, giving bit 2. k must
// not exceed the word's set bits.
uint32_t TRecordsBitmap::NthSetBit(uint32_t word, uint32_t k) {
  for (; k > 1; --k)
    word &= word - 1;
  return uint32_t(std::countr_zero(word));
}

uint32_t TRecordsBitmap::NthSetBitFromTop(uint32_t word, uint32_t k) {
  // Mirrored from the top: 0b10110 with k 2 loses bit 4, and the highest left is bit 2.
  for (; k > 1; --k)
    word &= ~(0x80000000u >> std::countl_zero(word));
  return kWordBits - 1 - uint32_t(std::countl_zero(word));
}

bool TRecordsBitmap::FindNext(uint32_t& record, uint32_t k) const {
  if (k == 0 || record >= size_) return false;
  // Bit index `record` stands for record + 1, the first candidate.
  uint32_t w = record / kWordBits;
  // Record 0 masks nothing and starts at bit 0, record 1; record 33 starts at word 1, bit 1, which
  // is record 34.
  uint32_t word = words_[w] & (kAllOnes << (record % kWordBits));
  if (k == 1) {
    // The next one: the step of every scan, which needs no counting.
    while (word == 0) {
      if (++w == words_.size()) return false;
      word = words_[w];
    }
    record = w * kWordBits + uint32_t(std::countr_zero(word)) + 1;
    return true;
  }
  for (;;) {
    const uint32_t here = BitsIn(word);
    if (here >= k) {
      record = w * kWordBits + NthSetBit(word, k) + 1;
      return true;
    }
    k -= here;
    if (++w == words_.size()) return false;
    word = words_[w];
  }
}

bool TRecordsBitmap::FindPrior(uint32_t& record, uint32_t k) const {
  if (k == 0 || record <= 1 || size_ == 0) return false;
  // The last candidate is record - 1, at bit index record - 2.
  const uint32_t last = std::min(record - 1, size_) - 1;
  uint32_t w = last / kWordBits;
  const uint32_t keep = last % kWordBits;
  // Keeps bits 0 to keep of the word, the candidates at or below record - 1.
  uint32_t word = words_[w] & (keep == kWordBits - 1 ? kAllOnes : (2u << keep) - 1);
  for (;;) {
    const uint32_t here = BitsIn(word);
    if (here >= k) {
      record = w * kWordBits + NthSetBitFromTop(word, k) + 1;
      return true;
    }
    k -= here;
    if (w-- == 0) return false;
    word = words_[w];
  }
}

void TRecordsBitmap::AndWith(const TRecordsBitmap& other) {
  const size_t shared = std::min(words_.size(), other.words_.size());
  for (size_t w = 0; w < shared; ++w)
    words_[w] &= other.words_[w];
  // Words past other's end are cleared, because the records it lacks count as clear.
  std::fill(words_.begin() + std::ptrdiff_t(shared), words_.end(), 0);
}

void TRecordsBitmap::OrWith(const TRecordsBitmap& other) {
  const size_t shared = std::min(words_.size(), other.words_.size());
  for (size_t w = 0; w < shared; ++w)
    words_[w] |= other.words_[w];
  // Words past other's end stay as they are; the trim drops bits that other sets above this size.
  TrimLastWord();
}

void TRecordsBitmap::Invert() {
  for (uint32_t& word : words_)
    word = ~word;
  TrimLastWord();
}

void TRecordsBitmap::Clear() {
  std::fill(words_.begin(), words_.end(), 0);
}

void TRecordsBitmap::SetAll() {
  std::fill(words_.begin(), words_.end(), kAllOnes);
  TrimLastWord();
}

}  // namespace tessil
