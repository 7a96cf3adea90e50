/*
 * Merges a branch by reading each of its rows and converting it with CopyRow into a result record.
 * The record is then appended, looked up, marked or deleted through the "Merge" index over all
 * result columns. INTERSECT marks matched physical records in marks_ and drops every unmarked row
 * once the branch is read. EXCEPT deletes matches as it finds them. Finish removes the index after
 * the last branch.
 */
#include "sql/set_operations.h"

#include "engine/core/coding.h"

#include "sql/query_result.h"
#include "sql/result_row.h"
#include "sql/result_table.h"
#include "sql/select_row_host.h"

namespace tessil {
namespace {

constexpr const char* kMergeIndexName = "Merge";

}  // namespace

// The index covers fields 1..FieldCount ascending and keeps duplicate keys, so equal rows lie next
// to each other in its order.
void TSetMerger::EnsureMergeIndex(bool distinct) {
  TDataCursor& cursor = result_.Cursor();
  if (!has_index_) {
    TIndexDefinition index;
    index.name = kMergeIndexName;
    for (uint32_t field = 1; field <= cursor.FieldCount(); ++field) {
      index.fields.push_back(uint16_t(field));
      index.descending.push_back(false);
    }
    index.compression = TKeyCompression::kDuplicate;
    result_.AddIndex(index);
    has_index_ = true;
  }
  if (distinct) DropDuplicates();
}

// Every row equal to the row before it in the "Merge" index goes.
void TSetMerger::DropDuplicates() {
  TDataCursor& cursor = result_.Cursor();
  std::vector<uint32_t> doomed;
  std::vector<uint8_t> row = result_.NewRecord();
  TKeyBytes previous;
  cursor.MoveToBeginning();
  while (cursor.GetNextRecord(row.data()) == 0) {
    TKeyBytes key = cursor.BuildKey(row.data());
    // A key ends in a record-id tie. Comparing without it makes two rows with equal columns
    // compare equal, whichever records they sit in.
    const uint32_t length = uint32_t(key.size()) - kRecordIDKeyTieSize;
    if (!previous.empty() && cursor.CompareKeys(key.data(), previous.data(), length) == 0) {
      // The first row of each equal run stays. Later ones are only collected, and deleted after
      // the scan so the index walk is not disturbed.
      doomed.push_back(uint32_t(cursor.GetPhysicalRecordNumber()));
    }
    previous = std::move(key);
  }
  DeleteSlots(doomed);
}

void TSetMerger::DeleteSlots(const std::vector<uint32_t>& slots) {
  if (slots.empty()) return;
  TDataCursor& cursor = result_.Cursor();
  // Slots are physical record numbers, so they are reached in natural order; each is passed to
  // GotoPosition as 4 little-endian bytes. The "Merge" index is switched back afterwards.
  cursor.SwitchIndexNumber(kNaturalOrder);
  std::vector<uint8_t> row = result_.NewRecord();
  for (const uint32_t slot : slots) {
    uint8_t position[4];
    StoreLE<uint32_t>(position, slot);
    if (cursor.GotoPosition(position) && cursor.GetCurrentRecord(row.data()) == 0) {
      cursor.DeleteRecord(row.data());
    }
  }
  cursor.SwitchIndex(kMergeIndexName);
}

void TSetMerger::CopyRow(TQueryResult& branch, const uint8_t* branch_row, uint8_t* row,
                         uint32_t columns) {
  TDataCursor& from = branch.Cursor();
  TDataCursor& to = result_.RowCursor();
  // The branch row is copied, because LoadFieldValue takes a writable record.
  std::vector<uint8_t> source(branch_row, branch_row + from.RecordSize());
  TExpToken value;
  for (uint32_t i = 0; i < columns; ++i) {
    const uint32_t field = branch.Columns()[i].field;
    LoadFieldValue(from, from.Field(field), source.data(), field, value);
    // The node carries the branch field's type, subtype and scale, so StoreResultValue can convert
    // it to result column i+1.
    value.data_type = from.Field(field).data_type;
    value.sub_type = from.Field(field).sub_type;
    value.scale = from.Field(field).stored_scale;
    StoreResultValue(to, i + 1, row, value);
  }
}

// Stands on a row equal to `row` (with `unmarked_only`, the first not yet
// marked); false when there is none.
bool TSetMerger::FindEqual(const uint8_t* row, bool unmarked_only) {
  TDataCursor& cursor = result_.Cursor();
  std::vector<uint8_t> found = result_.NewRecord();
  // FindRecordKey stands on the first equal row. With unmarked_only, the loop walks on while keys
  // stay equal; for example, with three equal rows of which the first two are marked, the third is
  // returned.
  if (!cursor.FindRecordKey(row, found.data())) return false;
  if (!unmarked_only) return true;
  const TKeyBytes key = cursor.BuildKey(row);
  const uint32_t length = uint32_t(key.size()) - kRecordIDKeyTieSize;
  do {
    const TKeyBytes other = cursor.BuildKey(found.data());
    if (cursor.CompareKeys(key.data(), other.data(), length) != 0) return false;
    if (!marks_.Test(uint32_t(cursor.GetPhysicalRecordNumber()))) return true;
  } while (cursor.GetNextRecord(found.data()) == 0);
  return false;
}

void TSetMerger::DropUnmarked() {
  TDataCursor& cursor = result_.Cursor();
  // The primary index holds the live rows only (physical order shows
  // deleted slots too).
  cursor.SwitchIndexNumber(kPrimaryIndex);
  std::vector<uint32_t> doomed;
  std::vector<uint8_t> row = result_.NewRecord();
  cursor.MoveToBeginning();
  while (cursor.GetNextRecord(row.data()) == 0) {
    const uint32_t slot = uint32_t(cursor.GetPhysicalRecordNumber());
    if (!marks_.Test(slot)) doomed.push_back(slot);
  }
  DeleteSlots(doomed);
}

void TSetMerger::Finish() {
  // Nothing was built when only UNION ALL merged.
  if (!has_index_) return;
  result_.Cursor().DeleteIndex(kMergeIndexName);
  has_index_ = false;
}

void TSetMerger::Merge(TQueryResult& branch, TSetOperation operation, bool all_so_far,
                       uint32_t columns) {
  // UNION ALL after nothing but UNION ALL only appends, so no index is made.
  const bool plain_append = operation == TSetOperation::UnionAll && all_so_far;
  const bool with_all = operation == TSetOperation::UnionAll ||
                        operation == TSetOperation::IntersectAll ||
                        operation == TSetOperation::ExceptAll;
  // Forms without ALL remove duplicates from the result first.
  if (!plain_append) EnsureMergeIndex(!with_all);
  const bool intersect =
      operation == TSetOperation::Intersect || operation == TSetOperation::IntersectAll;
  TDataCursor& cursor = result_.Cursor();
  if (intersect) {
    // The bitmap spans the result's record numbers at the start of this branch; a negative last
    // number gives size zero.
    marks_.SetSize(uint32_t(std::max(cursor.GetLastRecordNumber(), 0)));
    marks_.Clear();
  }
  TDataCursor& from = branch.Cursor();
  std::vector<uint8_t> branch_row(from.RecordSize());
  std::vector<uint8_t> row = result_.NewRecord();
  from.MoveToBeginning();
  while (from.GetNextRecord(branch_row.data()) == 0) {
    std::fill(row.begin(), row.end(), 0);
    CopyRow(branch, branch_row.data(), row.data(), columns);
    // UNION ALL after an earlier non-ALL branch also just appends, and the existing index takes
    // the new rows.
    if (plain_append || operation == TSetOperation::UnionAll) {
      result_.Append(row.data());
    } else if (operation == TSetOperation::Union) {
      if (!FindEqual(row.data(), false)) result_.Append(row.data());
    } else if (intersect) {
      // The cursor stands on the found row, so its physical number is marked. A branch row with no
      // unmarked equal row marks nothing.
      if (FindEqual(row.data(), true)) marks_.Include(uint32_t(cursor.GetPhysicalRecordNumber()));
    } else if (FindEqual(row.data(), false)) {
      std::vector<uint8_t> found = result_.NewRecord();
      cursor.GetCurrentRecord(found.data());
      // Only the one equal row the cursor stands on is deleted for each branch row.
      cursor.DeleteRecord(found.data(), false);
    }
  }
  if (intersect) DropUnmarked();
}

}  // namespace tessil
