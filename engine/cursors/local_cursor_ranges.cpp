// TLocalCursor: ranges of keys and the ordinals of their first and last
// entries, which give their record counts and sequence numbers.
#include "engine/cursors/local_cursor.h"

namespace tessil {

TKeyBytes TLocalCursor::RangeKey(const TRangeEnd& end, bool high) const {
  if (end.key == nullptr && end.record == nullptr) return {};
  const TCursorKeys& keys = Keys();
  TKeyBytes key =
      end.key != nullptr ? TKeyBytes(end.key, end.key + keys.KeySize()) : keys.BuildKey(end.record);
  const uint32_t fields = end.field_count;
  if ((fields >= 1 && fields < keys.FieldCount()) || !keys.Unique()) {
    // Every key that starts with the given fields lies inside the range.
    const uint32_t length = keys.CompareLength(fields == 0 ? keys.FieldCount() : fields);
    high ? keys.PadKeyHigh(key.data(), length) : keys.PadKeyLow(key.data(), length);
  }
  return key;
}

void TLocalCursor::ComputeRangeOrdinals() {
  if (!range_.active) return;
  const TKeyBytes& start = range_.start;
  const TKeyBytes& end = range_.end;
  if (!start.empty() && !end.empty() && Keys().Compare(start.data(), end.data()) > 0) {
    range_.first = 1;
    range_.last = 0;
    return;
  }
  range_.first = start.empty() ? 1 : int64_t(walker_->CountBelow(start.data())) + 1;
  range_.last =
      end.empty() ? int64_t(walker_->Count()) : int64_t(walker_->CountAtOrBelow(end.data()));
}

int64_t TLocalCursor::LastOrdinal() const {
  return range_.active ? range_.last : int64_t(table_->DataFile().RecordCount());
}

void TLocalCursor::SetRange(const TRangeEnd& start, const TRangeEnd& end) {
  // Physical order has no keys to range over.
  if (InNaturalOrder()) return;
  TReadBracket bracket(*this);
  range_.start = RangeKey(start, false);
  range_.end = RangeKey(end, true);
  range_.active = true;
  Retrying([&] {
    ComputeRangeOrdinals();
    if (visible_mode_) RebuildVisibleSet();
    Reposition();
  });
}

void TLocalCursor::CancelRange() {
  if (!range_.active) return;
  TReadBracket bracket(*this);
  range_ = {};
  Retrying([&] {
    if (visible_mode_) RebuildVisibleSet();
    Reposition();
  });
}

}  // namespace tessil
