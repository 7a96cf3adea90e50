// Merging the result of one UNION, INTERSECT or EXCEPT branch into the
// result built so far. Rows are matched by all their columns through a
// "Merge" index of the result table, made for the first branch that is not
// UNION ALL with only UNION ALL before it; before a form without ALL, the
// result loses its duplicates.
//
//   UNION          a branch row is added when no equal row is there
//   UNION ALL      every branch row is added
//   INTERSECT      the rows equal to some branch row stay, the others go;
//                  with ALL each branch row keeps one equal row
//   EXCEPT         each branch row removes one equal row (ALL), or the one
//                  equal row
//
// Branch values are copied by position and converted to the result's types.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/cursors/filters/records_bitmap.h"
#include "sql/statement_types.h"

namespace tessil {

class TQueryResult;
class TResultTable;

class TSetMerger {
 public:
  explicit TSetMerger(TResultTable& result) : result_(result) {}

  // Merges `branch` (a result with as many columns as the result table's
  // first `columns` fields) by `operation`; `all_so_far` tells whether
  // every branch before this one was UNION ALL.
  void Merge(TQueryResult& branch, TSetOperation operation, bool all_so_far, uint32_t columns);
  // Drops the "Merge" index: the result is in the order of its rows again.
  void Finish();

 private:
  void EnsureMergeIndex(bool distinct);
  void DropDuplicates();
  // Deletes the rows in physical records `slots`.
  void DeleteSlots(const std::vector<uint32_t>& slots);
  void CopyRow(TQueryResult& branch, const uint8_t* branch_row, uint8_t* row, uint32_t columns);
  bool FindEqual(const uint8_t* row, bool unmarked_only);
  void DropUnmarked();

  TResultTable& result_;
  bool has_index_ = false;
  TRecordsBitmap marks_;
};

}  // namespace tessil
