// TLocaleStringList: strings, each with a 32-bit value, ordered and searched
// under a locale.
//
// Every comparison is CompareStrings under the list's locale, ignoring case.
// A sorted list keeps its items in that order as they are added; an unsorted
// one keeps the order of adding. A list that ignores duplicates never holds
// two items that compare equal.
//
// Invariant: in a sorted list, items[i] <= items[i + 1] for every i.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessil {

class TLocaleStringList {
 public:
  enum class TDuplicates { Ignore, Accept };

  struct TItem {
    std::string text;
    uint32_t value = 0;
  };

  // `found`, and where the text is or would be inserted.
  struct TFindResult {
    bool found = false;
    size_t index = 0;
  };

  explicit TLocaleStringList(uint32_t locale, TDuplicates duplicates = TDuplicates::Ignore,
                             bool sorted = true);

  uint32_t Locale() const { return locale_; }
  bool Sorted() const { return sorted_; }
  size_t Count() const { return items_.size(); }
  const TItem& operator[](size_t index) const { return items_.at(index); }
  std::vector<TItem>::const_iterator begin() const { return items_.begin(); }
  std::vector<TItem>::const_iterator end() const { return items_.end(); }
  void SetValue(size_t index, uint32_t value) { items_.at(index).value = value; }
  void Clear() { items_.clear(); }

  // Adds `text` with `value` and returns its index: at its place in a sorted
  // list, at the end of an unsorted one. A list that ignores duplicates and
  // already holds an equal text adds nothing and returns that text's index.
  // Raises TESSIL_CANNOTLOADLDDRV when the list's locale is unknown.
  size_t Add(std::string_view text, uint32_t value = 0);
  // Adds every text of `texts` (values 0) as Add would one after the other,
  // in O(n log n) comparisons. Requires an empty sorted list.
  void AddAll(std::vector<std::string> texts);
  // The index of an item equal to `text`, if any (linear in an unsorted list).
  std::optional<size_t> IndexOf(std::string_view text) const;

  // Binary searches; they require a sorted list. Without a match the index is
  // the insertion position. With a match it is that of the first equal item
  // when duplicates are accepted, else that of the first match met.
  // Find compares whole texts.
  TFindResult Find(std::string_view text) const;
  // An item ending in "*" matches every text that begins with the item's
  // characters before the "*"; other items compare whole.
  TFindResult FindWildcard(std::string_view text) const;
  // Compares at most `length` characters (whole texts when it is 0).
  TFindResult FindLength(std::string_view text, size_t length) const;

 private:
  template <typename Order>
  TFindResult Search(Order order) const;
  int Compare(std::string_view item, std::string_view text, size_t length = 0) const;
  int CompareWildcard(std::string_view item, std::string_view text) const;

  uint32_t locale_;
  TDuplicates duplicates_;
  bool sorted_;
  std::vector<TItem> items_;
};

}  // namespace tessil
