/*
 * Maps rows to records through two maps kept in step, row to bookmark and bookmark to row, and
 * only RememberActiveRecord fills them. A lookup scans the link's window for a record with a
 * remembered bookmark and places the other records by their offset from it. MoveTo walks from the
 * nearest remembered place in steps of at most kSpacing and remembers each stop.
 */
#include "app/unsequenced_rows.h"

#include <algorithm>
#include <cstdlib>

#include "app/active_record_keeper.h"
#include "framework/data_link.h"
#include "framework/data_set.h"

namespace tessil {

void TUnsequencedRows::Clear() {
  bookmarks_.clear();
  rows_.clear();
}

bool TUnsequencedRows::KnownWindowRow(int& window_row, int& row) const {
  TDataSet& data_set = *link_.DataSet();
  // SetActiveRecord changes which buffered record the dataset reads; the keeper restores it.
  const TActiveRecordKeeper keeper(link_);
  for (int i = 0; i < link_.RecordCount(); ++i) {
    link_.SetActiveRecord(i);
    const auto known = rows_.find(data_set.GetBookmark());
    if (known == rows_.end()) continue;
    window_row = i;
    row = known->second;
    return true;
  }
  return false;
}

int TUnsequencedRows::WindowRowOf(int row) const {
  int known_window_row = 0;
  int known_row = 0;
  if (!KnownWindowRow(known_window_row, known_row)) return -1;
  // The window holds consecutive records, so if window row 5 is row 100, row 103 is window row 8.
  // That result is kept only if it is below the link's record count.
  const int window_row = known_window_row + row - known_row;
  return window_row >= 0 && window_row < link_.RecordCount() ? window_row : -1;
}

int TUnsequencedRows::ActiveRow() const {
  int known_window_row = 0;
  int known_row = 0;
  if (!KnownWindowRow(known_window_row, known_row)) return -1;
  // The same offset is used the other way: with the active window record at 7 and window row 5
  // known as row 100, the answer is row 102.
  return known_row + link_.ActiveRecord() - known_window_row;
}

void TUnsequencedRows::RememberActiveRecord(int row) {
  TBookmark bookmark = link_.DataSet()->GetBookmark();
  // An empty bookmark cannot be returned to, so nothing is stored for it.
  if (bookmark.empty()) return;
  rows_[bookmark] = row;
  bookmarks_[row] = std::move(bookmark);
}

int TUnsequencedRows::GoNear(int row, int row_count) {
  TDataSet& data_set = *link_.DataSet();
  const int last = row_count - 1;
  // The walk starts from the nearer end: with 1000 rows, row 300 starts at 0 and row 700 at 999. A
  // remembered row strictly closer wins, checking the first at or above the row and the last below
  // it.
  int nearest = row < last - row ? 0 : last;
  const auto above = bookmarks_.lower_bound(row);
  if (above != bookmarks_.end() && above->first - row < std::abs(row - nearest)) {
    nearest = above->first;
  }
  if (above != bookmarks_.begin() && row - std::prev(above)->first < std::abs(row - nearest)) {
    nearest = std::prev(above)->first;
  }
  // An end row may not have a bookmark yet, and First or Last reaches it directly.
  if (const auto known = bookmarks_.find(nearest); known != bookmarks_.end()) {
    data_set.GotoBookmark(known->second);
  } else if (nearest == 0) {
    data_set.First();
  } else {
    data_set.Last();
  }
  RememberActiveRecord(nearest);
  return nearest;
}

bool TUnsequencedRows::MoveTo(int row, int row_count, int window_middle) {
  if (row < 0 || row >= row_count) return false;
  TDataSet& data_set = *link_.DataSet();
  for (int at = GoNear(row, row_count); at != row;) {
    // From 0 to row 100 the steps are 32, 32, 32 and 4, and rows 32, 64, 96 and 100 are
    // remembered.
    const int step = std::clamp(row - at, -kSpacing, kSpacing);
    // A short move means the dataset ended sooner than row_count said, so the walk stops and
    // returns false.
    if (data_set.MoveBy(step) != step) return false;
    at += step;
    RememberActiveRecord(at);
  }
  // Laid around the row: the ring keeps the active record's place in it.
  const TBookmark target = data_set.GetBookmark();
  // The bookmark is taken before the ring is reshaped, and going back to it makes the target
  // active again at the middle index, 32 for the model's window.
  data_set.SetActiveRecord(std::min(data_set.BufferedRecordCount() - 1, window_middle));
  data_set.GotoBookmark(target);
  return true;
}

}  // namespace tessil
