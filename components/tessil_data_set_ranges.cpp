// The current index, its key buffers, key searches and ranges. The key
// buffers are edited in the set-key state through the index's fields.
#include <algorithm>
#include <cstring>

#include "components/tessil_data_set.h"
#include "engine/core/engine_error.h"
#include "engine/storage/record_values.h"
#include "framework/field.h"

namespace tessil {

// Covers the position size and the key size of index 0 and of each secondary index, since the loop
// includes SecondaryIndexCount itself. The minimum is 4. For example, position 8 with keys 6 and
// 12 gives 12.
uint32_t TTESSILDataSet::BookmarkCapacity() const {
  uint32_t capacity = std::max<uint32_t>(4, cursor_->PositionSize());
  for (uint32_t index = 0; index <= cursor_->SecondaryIndexCount(); ++index) {
    capacity = std::max<uint32_t>(capacity, cursor_->IndexDescription(uint8_t(index)).key_size);
  }
  return capacity;
}

void TTESSILDataSet::SetIndexName(const std::string& name) {
  CheckBrowseMode();
  cursor_->SwitchIndex(name);
  ReadIndexDescription();
  // bookmark_size_ is refreshed by ReadIndexDescription for the new index.
  if (bookmark_size_ > bookmark_capacity_) {
    throw EDatabaseError("Index '" + name + "' has keys longer than a bookmark can hold");
  }
  // Keys laid out for the old index mean nothing under the new one, so all key buffers are zeroed
  // and their counts reset.
  for (std::vector<uint8_t>& key : key_buffers_)
    std::fill(key.begin(), key.end(), 0);
  key_field_counts_.fill(0);
  First();
}

// Copies the chosen buffer and its count to the slot kSavedCurrentKey places further on, which
// Cancel restores from.
void TTESSILDataSet::EnterKeyState(TKeyBuffer buffer) {
  CheckBrowseMode();
  key_buffer_ = buffer;
  const auto saved = static_cast<TKeyBuffer>(buffer + kSavedCurrentKey);
  key_buffers_[saved] = key_buffers_[buffer];
  key_field_counts_[saved] = key_field_counts_[buffer];
  SetState(TDataSetState::dsSetKey);
}

void TTESSILDataSet::SetKey() {
  EnterKeyState(kCurrentKey);
}
void TTESSILDataSet::SetRangeStart() {
  EnterKeyState(kRangeStart);
}
void TTESSILDataSet::SetRangeEnd() {
  EnterKeyState(kRangeEnd);
}

// Values match the index fields by position. Each value goes to every field whose FieldNo equals
// that index field. A failure cancels back to the saved key, and Post stores the count of leading
// set fields.
void TTESSILDataSet::FillKeyBuffer(TKeyBuffer buffer, const std::vector<TVariant>& values) {
  if (values.size() > index_fields_.size()) {
    throw EDatabaseError("More key values than the current index has fields");
  }
  EnterKeyState(buffer);
  std::fill(key_buffers_[buffer].begin(), key_buffers_[buffer].end(), 0);
  try {
    for (size_t i = 0; i < values.size(); ++i) {
      for (size_t f = 0; f < FieldCount(); ++f) {
        if (Fields(f).FieldNo() == index_fields_[i]) Fields(f).SetValue(values[i]);
      }
    }
  } catch (...) {
    Cancel();
    throw;
  }
  Post();
}

// Counting stops at the first null. With index fields A, B and C where B is null, the count is 1
// even if C is set.
uint32_t TTESSILDataSet::LeadingKeyFields(TKeyBuffer buffer) const {
  uint32_t count = 0;
  for (const uint16_t field : index_fields_) {
    if (IsFieldNull(cursor_->Field(field), key_buffers_[buffer].data())) break;
    ++count;
  }
  return count;
}

// A count of 0 means no bound. A key with every index field set passes field_count 0, and a
// partial key passes its count. For example, a 2-field index gives 1 for one field set and 0 for
// both.
TRangeEnd TTESSILDataSet::RangeEndOf(TKeyBuffer buffer) const {
  const uint32_t count = key_field_counts_[buffer];
  if (count == 0) return {};
  return {.record = key_buffers_[buffer].data(),
          .field_count = count >= index_fields_.size() ? 0 : count};
}

void TTESSILDataSet::ApplyRange() {
  CheckBrowseMode();
  cursor_->SetRange(RangeEndOf(kRangeStart), RangeEndOf(kRangeEnd));
  First();
}

void TTESSILDataSet::SetRange(const std::vector<TVariant>& start,
                              const std::vector<TVariant>& end) {
  FillKeyBuffer(kRangeStart, start);
  FillKeyBuffer(kRangeEnd, end);
  ApplyRange();
}

void TTESSILDataSet::CancelRange() {
  CheckBrowseMode();
  cursor_->CancelRange();
  // With both counts at 0, a later ApplyRange sets no bounds.
  key_field_counts_[kRangeStart] = 0;
  key_field_counts_[kRangeEnd] = 0;
  First();
}

bool TTESSILDataSet::GotoKey() {
  CheckBrowseMode();
  DoBeforeScroll();
  const uint32_t count = key_field_counts_[kCurrentKey];
  const TKeySearch search{.record = key_buffers_[kCurrentKey].data(),
                          .field_count = count >= index_fields_.size() ? 0 : count};
  // On a miss the dataset does not resync, but the after-scroll event still fires.
  const bool found = cursor_->FindKey(search);
  if (found) {
    CursorPosChanged();
    Resync();
  }
  DoAfterScroll();
  return found;
}

void TTESSILDataSet::GotoNearest() {
  CheckBrowseMode();
  DoBeforeScroll();
  const uint32_t count = key_field_counts_[kCurrentKey];
  const TKeySearch search{.record = key_buffers_[kCurrentKey].data(),
                          .field_count = count >= index_fields_.size() ? 0 : count,
                          .nearest = true};
  // The result is ignored, and the records are always resynced to where the cursor stopped.
  cursor_->FindKey(search);
  CursorPosChanged();
  Resync();
  DoAfterScroll();
}

bool TTESSILDataSet::FindKey(const std::vector<TVariant>& values) {
  FillKeyBuffer(kCurrentKey, values);
  return GotoKey();
}

}  // namespace tessil
