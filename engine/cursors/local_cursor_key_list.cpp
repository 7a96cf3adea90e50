// TLocalCursor: the key list. When the visible records are few (at most the
// engine's TableFilterIndexThreshold percent of the table) and the cursor
// walks an index without a range, it keeps the current index's keys of the
// visible records, sorted, and moves by steps in that list instead of
// walking the tree past every entry the filters leave out. The list is
// built when first needed after the visible set was built, and follows
// this cursor's own edits record by record.
#include <algorithm>

#include "engine/core/data_engine.h"
#include "engine/cursors/local_cursor.h"

namespace tessil {

namespace {
constexpr uint64_t kPercent = 100;
}  // namespace

bool TLocalCursor::UsesKeyList() {
  // The full-text index has no key of a whole record to list.
  if (!visible_mode_ || InNaturalOrder() || range_.active || visible_count_ == 0 ||
      Keys().FullText()) {
    return false;
  }
  if (key_list_index_ != IndexNumber()) BuildKeyList();
  return key_list_index_ == IndexNumber();
}

bool TLocalCursor::ListedBefore(const TListedKey& a, const TListedKey& b) const {
  return CompareKeys(a.key.data(), b.key.data()) < 0;
}

void TLocalCursor::BuildKeyList() {
  DropKeyList();
  const uint64_t last = table_->DataFile().NextRecordNumber() - 1;
  const uint64_t threshold = TDataEngine::Instance().settings.table_filter_index_threshold;
  if (last == 0 || uint64_t{visible_count_} * kPercent > threshold * last) return;
  TRecordsBitmap visible = VisibleSet();
  Scan(visible, true, [&](const uint8_t* record, uint32_t slot) {
    key_list_.push_back({BuildKey(record), slot});
    return true;
  });
  std::sort(key_list_.begin(), key_list_.end(),
            [&](const TListedKey& a, const TListedKey& b) { return ListedBefore(a, b); });
  key_list_index_ = IndexNumber();
}

void TLocalCursor::DropKeyList() {
  key_list_.clear();
  key_list_index_ = kNaturalOrder;
}

void TLocalCursor::ListWritten(uint32_t slot, const uint8_t* record) {
  if (key_list_index_ != IndexNumber() || InNaturalOrder()) return DropKeyList();
  std::erase_if(key_list_, [&](const TListedKey& listed) { return listed.slot == slot; });
  if (record == nullptr || !VisibleSet().Test(slot)) return;
  TListedKey written{BuildKey(record), slot};
  const auto place = std::upper_bound(
      key_list_.begin(), key_list_.end(), written,
      [&](const TListedKey& a, const TListedKey& b) { return ListedBefore(a, b); });
  key_list_.insert(place, std::move(written));
}

bool TLocalCursor::StandOnListed(size_t place) {
  TIndexSpot spot;
  bool exact = false;
  const bool found =
      Retrying([&] { return walker_->Seek(key_list_[place].key.data(), spot, exact); });
  if (!found || !exact) return false;
  StandOn(std::move(spot));
  return true;
}

void TLocalCursor::MoveInKeyList(int64_t count) {
  const int64_t size = int64_t(key_list_.size());
  int64_t place = 0;
  if (AtBeginning()) {
    place = -1;
  } else if (AtEnd()) {
    place = size;
  } else {
    const TListedKey here{spot_.key, 0};
    const auto at = std::lower_bound(
        key_list_.begin(), key_list_.end(), here,
        [&](const TListedKey& a, const TListedKey& b) { return ListedBefore(a, b); });
    place = at - key_list_.begin();
    // In the gap before the entry found, a step forward lands on it.
    const bool on_it =
        at != key_list_.end() && !between_ && CompareKeys(at->key.data(), spot_.key.data()) == 0;
    if (count > 0 && !on_it) --place;
  }
  const int64_t target = place + count;
  const bool off = target < 0 || target >= size;
  if (size == 0 || !StandOnListed(size_t(std::clamp<int64_t>(target, 0, size - 1)))) {
    // A key the index no longer holds: the list is out of date.
    DropKeyList();
    return SetNowhere();
  }
  if (off) SetFlags(count<0, count> 0);
}

}  // namespace tessil
