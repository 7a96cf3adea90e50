/*
 * Answers a lone aggregate without reading rows, when it can. AggregateShortcut first checks that
 * the statement has one source, no WHERE, GROUP BY, HAVING or branches, and a single column whose
 * expression is a function over a column. It then copies that function node and turns the copy
 * into a constant holding the answer. ExtremeFromIndex switches the source cursor to the chosen
 * index and moves it, so the cursor is left on that index afterwards. A null result tells the
 * caller to run the query the usual way.
 */
#include "sql/aggregate_shortcut.h"

#include "engine/storage/record_values.h"
#include "expr/node_values.h"
#include "sql/data_query.h"
#include "sql/select_list.h"
#include "sql/select_row_host.h"
#include "sql/where_split.h"

namespace tessil {
namespace {

// The number of an index of `cursor` whose first field is `field`; -1.
int IndexStartingWith(TDataCursor& cursor, const TFieldDefinition& field) {
  // Numbers run from 0 up to SecondaryIndexCount() inclusive: with 2 secondary indexes, 0, 1 and 2
  // are tried, and the first index led by the field wins.
  for (uint32_t number = 0; number <= cursor.SecondaryIndexCount(); ++number) {
    const TIndexDefinition& index = cursor.IndexDescription(uint8_t(number));
    if (!index.fields.empty() && index.fields[0] == field.field_number) return int(number);
  }
  return -1;
}

// MIN or MAX from the ends of an index: the first (last) record whose value
// is not NULL, read from that end; a descending index swaps the ends.
bool ExtremeFromIndex(TSelectSource& source, TExpToken& aggregate) {
  const TExpToken& column = *aggregate.args[0];
  TDataCursor& cursor = source.Cursor();
  const TFieldDefinition& field = cursor.Field(column.field_no);
  const int index = IndexStartingWith(cursor, field);
  if (index < 0) return false;
  cursor.SwitchIndexNumber(uint8_t(index));
  const bool descending = cursor.CurrentIndex().descending[0];
  // MIN on an ascending index reads from the start and MAX from the end; a descending first key
  // flips both, so MAX on a descending index reads from the start.
  const bool from_start = (aggregate.op == TExpOp::Min) != descending;
  from_start ? cursor.MoveToBeginning() : cursor.MoveToEnd();
  // The result starts as NULL, so an empty table or a column holding only NULLs still yields NULL.
  StoreNull(aggregate);
  while ((from_start ? cursor.GetNextRecord(source.Record())
                     : cursor.GetPriorRecord(source.Record())) == 0) {
    if (IsFieldNull(field, source.Record())) continue;
    LoadFieldValue(cursor, field, source.Record(), column.field_no, aggregate);
    return true;
  }
  // Reaching here means no non-NULL value was found; the NULL stored above is the answer, so this
  // still counts as answered.
  return true;
}

}  // namespace

std::unique_ptr<TExpToken> AggregateShortcut(const TDataQuery& query, const TSelectList& list,
                                             TSelectSources& sources) {
  const bool alone = sources.size() == 1 && query.where == nullptr && query.group_by.empty() &&
                     query.having == nullptr && query.Branches().empty() &&
                     list.Columns().size() == 1;
  if (!alone) return nullptr;
  const TExpToken& node = *list.Columns()[0].expression;
  if (node.kind != TExpKind::Function || node.args.empty() || !IsColumnNode(*node.args[0])) {
    return nullptr;
  }
  auto value = CopyNode(node);
  value->kind = TExpKind::Constant;
  value->Reserve(kMinDataCapacity);
  // COUNT(*) needs no index: the table's record count is the value.
  if (node.op == TExpOp::Count && node.args[0]->column_name == "*") {
    StoreInteger(*value, sources[0]->Cursor().GetTableRecordCount());
    return value;
  }
  const bool extreme = node.op == TExpOp::Min || node.op == TExpOp::Max;
  // MIN(*) and MAX(*) are left to the usual path. The copy's arguments become a copy of the column
  // alone, which ExtremeFromIndex reads as args[0].
  if (extreme && node.args[0]->column_name != "*") {
    value->args.clear();
    value->args.push_back(CopyTree(node.args[0].get()));
    value->op = node.op;
    if (ExtremeFromIndex(*sources[0], *value)) {
      // The arguments are dropped so that the result is a bare constant.
      value->args.clear();
      return value;
    }
  }
  // Other functions, such as SUM, and MIN or MAX over a column that leads no index.
  return nullptr;
}

}  // namespace tessil
