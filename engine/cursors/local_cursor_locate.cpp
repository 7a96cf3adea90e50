// TLocalCursor: locating the first record with given field values, through
// an index whose leading fields they are when there is one, else by reading
// the records in the cursor's order.
#include <algorithm>

#include "consts/data_types.h"
#include "engine/cursors/local_cursor.h"
#include "engine/cursors/locate_matcher.h"
#include "engine/storage/record_prefix.h"

namespace tessil {

int TLocalCursor::FittingIndex(const TLocateRequest& request) const {
  std::vector<uint16_t> numbers;
  bool any_string = false;
  for (uint16_t field : request.fields) {
    const TFieldDefinition& definition = Field(field);
    numbers.push_back(definition.field_number);
    any_string = any_string || definition.data_type == kTypeString;
  }
  const TIndexFile& index = table_->IndexFile();
  for (uint8_t number = 0; number <= kMaxSecondaryIndexes; ++number) {
    if (!index.IsDefined(number)) continue;
    const TIndexDefinition& definition = index.Definition(number);
    const bool leading = definition.fields.size() >= numbers.size() &&
                         std::equal(numbers.begin(), numbers.end(), definition.fields.begin());
    // An index that folds case (or does not) answers only that question.
    const bool same_case = !any_string || definition.case_insensitive == request.case_insensitive;
    if (leading && same_case) return number;
  }
  return -1;
}

bool TLocalCursor::Locate(const TLocateRequest& request, uint8_t* result) {
  if (request.values == nullptr || request.fields.empty()) return false;
  TReadBracket bracket(*this);
  // It stands on the record it finds: which records are visible must be known.
  BuildDueBitmaps();
  const int fitting = FittingIndex(request);
  const bool by_index = fitting >= 0 && (!range_.active || fitting == IndexNumber());
  const bool found = by_index ? LocateByIndex(uint8_t(fitting), request) : LocateByScan(request);
  if (found && result != nullptr) Deliver(0, result);
  return found;
}

bool TLocalCursor::LocateByIndex(uint8_t index, const TLocateRequest& request) {
  const uint32_t count = uint32_t(request.fields.size());
  const uint32_t partial = request.partial_length;
  // The partial length belongs to the last field.
  const uint32_t whole_fields = partial > 0 ? count - 1 : count;
  if (index == IndexNumber()) {
    return FindKey(
        {.record = request.values, .field_count = whole_fields, .partial_length = partial});
  }
  const TCursorKeys keys(table_->IndexFile().Definition(index), table_->DataFile());
  TIndexWalker walker(table_->IndexFile(), index, keys);
  TKeyBytes key = keys.BuildKey(request.values);
  const uint32_t length = keys.CompareLength(whole_fields, partial);
  keys.PadKeyLow(key.data(), length);
  std::vector<uint8_t> record(RecordSize());
  const uint32_t slot = FirstRecordWithKey(walker, keys, key.data(), length, record.data());
  if (slot == 0) return false;
  // The record found, found again in the cursor's own order.
  if (InNaturalOrder()) {
    // One the filters leave out is none of this cursor's records; another
    // record with the same values may be.
    if (!Visible(slot)) return LocateByScan(request);
    physical_ = slot;
    SetFlags(false, false);
    ReadCurrent(TReadDirection::kNone);
    return true;
  }
  TPlace before = SavePlace();
  const TKeyBytes own = Keys().BuildKey(record.data());
  if (SeekKey(own.data(), false)) {
    ReadCurrent(TReadDirection::kForward);
    SkipForward();
    if (!AtBeginning() && !AtEnd() &&
        Keys().Compare(Keys().BuildKey(current_.data()).data(), own.data()) == 0) {
      return true;
    }
  }
  RestorePlace(std::move(before));
  return false;
}

uint32_t TLocalCursor::FirstRecordWithKey(TIndexWalker& walker, const TCursorKeys& keys,
                                          const uint8_t* key, uint32_t length, uint8_t* record) {
  return Retrying([&]() -> uint32_t {
    TIndexSpot spot;
    bool exact = false;
    if (!walker.Seek(key, spot, exact) || keys.Compare(spot.key.data(), key, length) != 0) {
      return 0;
    }
    // An entry from before a change, or damage: Retrying finds it again,
    // and gives up on a damaged index with 8965.
    if (!ReadSlot(spot.Record(), TReadDirection::kNone, record)) throw TIndexFile::TTableChanged{};
    return spot.Record();
  });
}

bool TLocalCursor::LocateByScan(const TLocateRequest& request) {
  std::vector<const TFieldDefinition*> fields;
  for (uint16_t field : request.fields)
    fields.push_back(&Field(field));
  const TLocateMatcher matcher(std::move(fields), request.values, request.partial_length,
                               request.case_insensitive, LocaleID());
  TPlace before = SavePlace();
  // One read bracket over the whole walk, reading ahead.
  for (GoFirst(); !AtEnd(); Move(1)) {
    ReadCurrent(TReadDirection::kForward);
    const bool live = current_[kRecordStatusOffset] != kRecordDeleted;
    if (live && CurrentVisible() && matcher.Matches(current_.data())) return true;
  }
  RestorePlace(std::move(before));
  return false;
}

}  // namespace tessil
