/*
 * Implements the locale-ordered string list. Add and IndexOf pick a binary search or a linear scan
 * by whether the list is sorted, and the three Find variants share one binary search, Search,
 * differing only in the order they pass it. Every comparison goes through Compare, so the order
 * Add keeps and the order the searches assume are the same.
 */
#include "engine/locale/locale_string_list.h"

#include <algorithm>
#include <cassert>

#include "engine/core/utf8.h"
#include "engine/locale/collation.h"

namespace tessil {
namespace {

constexpr char kWildcard = '*';

// Counts characters as the bytes that are not UTF-8 continuation bytes; e.g. the stem "é" is two
// bytes but one character, and the length passed on is in characters.
size_t CharacterCount(std::string_view text) {
  return std::count_if(text.begin(), text.end(), [](char byte) {
    return !IsUtf8Continuation(static_cast<unsigned char>(byte));
  });
}

}  // namespace

TLocaleStringList::TLocaleStringList(uint32_t locale, TDuplicates duplicates, bool sorted)
    : locale_(locale), duplicates_(duplicates), sorted_(sorted) {}

size_t TLocaleStringList::Add(std::string_view text, uint32_t value) {
  size_t index = items_.size();
  if (sorted_) {
    const TFindResult found = Find(text);
    // With duplicates accepted, Search stops at the first equal item, so a new text goes before
    // the texts equal to it.
    if (found.found && duplicates_ == TDuplicates::Ignore) return found.index;
    index = found.index;
  } else if (duplicates_ == TDuplicates::Ignore) {
    // An unsorted list finds duplicates by a linear scan.
    if (const std::optional<size_t> existing = IndexOf(text)) return *existing;
  }
  items_.insert(items_.begin() + static_cast<ptrdiff_t>(index), TItem{std::string(text), value});
  return index;
}

void TLocaleStringList::AddAll(std::vector<std::string> texts) {
  assert(sorted_ && items_.empty() && "Invariant: AddAll fills an empty sorted list");
  // Add puts a text before the equal ones it finds; a stable sort of the
  // reversed texts does the same.
  if (duplicates_ == TDuplicates::Accept) std::reverse(texts.begin(), texts.end());
  const auto before = [this](const std::string& a, const std::string& b) {
    return Compare(a, b) < 0;
  };
  if (!std::is_sorted(texts.begin(), texts.end(), before)) {
    std::stable_sort(texts.begin(), texts.end(), before);
  }
  if (duplicates_ == TDuplicates::Ignore) {
    const auto equal = [this](const std::string& a, const std::string& b) {
      return Compare(a, b) == 0;
    };
    // std::unique keeps the first of each run of equal texts, and the stable sort kept their input
    // order, so the kept text is the one Add would have kept.
    texts.erase(std::unique(texts.begin(), texts.end(), equal), texts.end());
  }
  items_.reserve(texts.size());
  for (std::string& text : texts)
    items_.push_back(TItem{std::move(text), 0});
}

std::optional<size_t> TLocaleStringList::IndexOf(std::string_view text) const {
  if (sorted_) {
    const TFindResult found = Find(text);
    return found.found ? std::optional<size_t>(found.index) : std::nullopt;
  }
  for (size_t i = 0; i < items_.size(); ++i) {
    if (Compare(items_[i].text, text) == 0) return i;
  }
  return std::nullopt;
}

TLocaleStringList::TFindResult TLocaleStringList::Find(std::string_view text) const {
  return Search([&](std::string_view item) { return Compare(item, text); });
}

TLocaleStringList::TFindResult TLocaleStringList::FindWildcard(std::string_view text) const {
  return Search([&](std::string_view item) { return CompareWildcard(item, text); });
}

TLocaleStringList::TFindResult TLocaleStringList::FindLength(std::string_view text,
                                                             size_t length) const {
  return Search([&](std::string_view item) { return Compare(item, text, length); });
}

// Halves [low, high) until it is empty; `low` is then the insertion point.
// A match moves `high` down to it, so that, when duplicates are accepted,
// the search goes on towards the first equal item.
template <typename Order>
TLocaleStringList::TFindResult TLocaleStringList::Search(Order order) const {
  assert(sorted_ && "Invariant: binary searches need a sorted list");
  TFindResult result;
  size_t low = 0;
  size_t high = items_.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const int middle_order = order(items_[middle].text);
    if (middle_order < 0) {
      low = middle + 1;
      continue;
    }
    high = middle;
    if (middle_order == 0) {
      result.found = true;
      // With duplicates ignored, low = middle = high ends the loop at the first match met. With
      // duplicates accepted the search goes on: for [a, b, b, c] and "b", middle 2 matches (high
      // 2), middle 1 matches (high 1), middle 0 is less (low 1), giving index 1.
      if (duplicates_ != TDuplicates::Accept) low = middle;
    }
  }
  result.index = low;
  return result;
}

int TLocaleStringList::Compare(std::string_view item, std::string_view text, size_t length) const {
  return CompareStrings(locale_, item, text, true, length);
}

int TLocaleStringList::CompareWildcard(std::string_view item, std::string_view text) const {
  // An item without a trailing "*" compares whole.
  if (item.empty() || item.back() != kWildcard) return Compare(item, text);
  const std::string_view stem = item.substr(0, item.size() - 1);
  const size_t stem_length = CharacterCount(stem);
  // A bare "*" matches every text; a length of 0 would compare whole texts.
  if (stem_length == 0) return 0;
  // The stem stays the first argument, so the order matches the list's; e.g. "ab*" against "abc"
  // compares "ab" with the first 2 characters of "abc" and gives 0.
  return Compare(stem, text, stem_length);
}

}  // namespace tessil
