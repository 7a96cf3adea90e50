// TUnsequencedRows: finds the rows of a dataset that numbers no records
// (IsSequenced false: physical order, or a cursor counting through its
// filters), for a view that asks for rows by their place.
//
// Such a dataset can only be walked. The finder remembers the bookmark of
// every row it has stood on (the places it stepped through, kSpacing rows
// apart, and each row it was asked for); a row is reached from the nearest
// of those, the first row or the last, and the window of the link is then
// laid around it. A jump far from any known place reads the records in
// between once; rows near known places cost at most kSpacing steps.
//
// The rows it knows hold until Clear: the owner clears them whenever the
// set of records may have changed (a reset of its model).
#pragma once

#include <map>

#include "framework/db_types.h"

namespace tessil {

class TDataLink;

class TUnsequencedRows {
 public:
  static constexpr int kSpacing = 32;

  explicit TUnsequencedRows(TDataLink& link) : link_(link) {}

  void Clear();
  // The row of the dataset's active record; -1 when the window holds no
  // row whose place is known.
  int ActiveRow() const;
  // The row of the link's window that holds record `row` (0-based); -1
  // when the window holds no row it knows the place of, or not that one.
  int WindowRowOf(int row) const;
  // Moves the dataset (in browse state) so that record `row` of
  // `row_count` stands in the middle of the window where it can; false
  // when the dataset has fewer records than that.
  bool MoveTo(int row, int row_count, int window_middle);

 private:
  // The first row of the window whose place is known, and that place;
  // false when there is none. The window holds consecutive records, so
  // one known row places them all.
  bool KnownWindowRow(int& window_row, int& row) const;
  // Goes to the known place nearest `row` and answers its row.
  int GoNear(int row, int row_count);
  void RememberActiveRecord(int row);

  TDataLink& link_;
  std::map<int, TBookmark> bookmarks_;
  std::map<TBookmark, int> rows_;
};

}  // namespace tessil
