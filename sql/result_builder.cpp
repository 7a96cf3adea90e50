/*
 * Builds the result table of a SELECT from the rows a producer yields. The constructor turns ORDER
 * BY and GROUP BY items into select-list positions. Build then sizes the table and adds the order
 * and DISTINCT indexes before any row arrives. It fills the table through BuildRows or
 * BuildGroups, both of which write through AppendRow. After that it merges, orders and trims to
 * TOP, and Finish hands the table to a TQueryResult. The counters and keys in rows_, keep_best_,
 * merging_, last_key_ and known_keys_ are shared across these steps, and Finish moves table_ out,
 * so it comes last.
 */
#include "sql/result_builder.h"

#include "engine/core/data_session.h"
#include "engine/core/names.h"
#include "expr/expression_evaluator.h"
#include "expr/expression_verifier.h"
#include "sql/data_query.h"
#include "sql/grouping.h"
#include "sql/plan_report.h"
#include "sql/result_row.h"
#include "sql/result_table.h"
#include "sql/select_source.h"

namespace tessil {
namespace {

// Build switches the cursor by kOrderIndexName, so these names must stay the same as the ones the
// indexes are created with.
constexpr const char* kOrderIndexName = "Order";
constexpr const char* kGroupIndexName = "Group";
constexpr const char* kDistinctIndexName = "Distinct";

// The pointers stay owned by the query's items and are only valid while the query lives.
template <typename Items>
std::vector<const TExpToken*> ItemTrees(const Items& items) {
  std::vector<const TExpToken*> trees;
  for (const auto& item : items)
    trees.push_back(item.expression.get());
  return trees;
}

// Fields are 1-based and ascending, so columns {0, 2} give fields {1, 3}, each with descending
// false.
TIndexDefinition IndexOver(std::string name, const std::vector<size_t>& columns) {
  TIndexDefinition index;
  index.name = std::move(name);
  for (const size_t column : columns) {
    index.fields.push_back(uint16_t(column + 1));
    index.descending.push_back(false);
  }
  return index;
}

}  // namespace

// Resolving here raises bad ORDER BY or GROUP BY items before any row is produced.
TResultBuilder::TResultBuilder(TDataQuery& query, TSelectList& list, TExpressionVerifier& verifier,
                               TEvaluationHost& host, TDataSession& session)
    : query_(query), list_(list), verifier_(verifier), host_(host), session_(session) {
  order_columns_ = ResolveItems(ItemTrees(query_.order_by), "ORDER BY");
  group_columns_ = ResolveItems(ItemTrees(query_.group_by), "GROUP BY");
}

TResultBuilder::~TResultBuilder() = default;

std::unique_ptr<TQueryResult> TResultBuilder::Build(TRowProducer& producer, const TMerge& merge) {
  const bool grouped = list_.HasAggregates() || !query_.group_by.empty();
  // HAVING without GROUP BY is rejected; the error points at the condition's leftmost leaf,
  // reached by following left children.
  if (query_.having != nullptr && query_.group_by.empty()) {
    const TExpToken* first = query_.having.get();
    while (first->left != nullptr)
      first = first->left.get();
    verifier_.RaiseAt(*first, "A GROUP BY clause must exist in order to use the HAVING clause");
  }
  // Set before the table is made, because the table's size bound and keep_best_ both depend on it.
  merging_ = static_cast<bool>(merge);
  // One grouped row, or at most TOP n rows when nothing can add rows beyond
  // the n kept.
  const bool one_row = grouped && query_.group_by.empty();
  const bool top_bound = query_.top.has_value() && !grouped && !query_.distinct && !merging_;
  // SELECT COUNT(*) gives 1, and a plain TOP 10 gives 10; anything else gives 0, meaning no known
  // bound, so the table goes to disk.
  MakeTable(one_row ? 1 : top_bound ? *query_.top : 0);
  keep_best_ = query_.top.has_value() && !order_columns_.empty() && !grouped && !query_.distinct &&
               !merging_;
  // An order of plain rows is kept as they come (building the index over
  // a finished result would sort every key in memory).
  const bool order_first = !order_columns_.empty() && !grouped && !merging_;
  // AddIndex switches the cursor to the index it adds. With DISTINCT the Distinct index is current
  // while rows are written, and Duplicate looks rows up through it. Otherwise the Order index is
  // current, and KeepBest reads its end.
  if (order_first) table_->AddIndex(OrderIndex());
  if (query_.distinct) table_->AddIndex(DistinctIndex());
  if (grouped) {
    BuildGroups(producer);
  } else {
    BuildRows(producer);
  }
  // Branch rows join before ORDER BY and TOP, so those apply to the merged whole.
  if (merging_) merge(*table_);
  // Switches back from the Distinct index that was current while rows were written.
  if (order_first) table_->Cursor().SwitchIndex(kOrderIndexName);
  // Grouped or merged rows are only ordered once they all exist.
  if (!order_columns_.empty() && !order_first) table_->AddIndex(OrderIndex());
  if (query_.top.has_value()) TrimToTop();
  return Finish();
}

// The bound of 1 lets the table live in memory when the field fits.
std::unique_ptr<TQueryResult> TResultBuilder::BuildOne(TExpToken& value) {
  MakeTable(1);
  std::vector<TExpToken*> values{&value};
  AppendRow(values);
  return Finish();
}

// A result of at most `most_rows` rows (0: no bound known) without BLOB
// columns whose rows take at most kMemoryResultBytes is built in memory.
bool TResultBuilder::FitsInMemory(uint64_t most_rows) const {
  // A most_rows of 0 means no bound is known, so the table is built on disk.
  if (most_rows == 0) return false;
  uint64_t row_bytes = 0;
  for (const TFieldDefinition& field : list_.ResultFields()) {
    if (field.IsBlob()) return false;
    // Each field counts its stored size plus one byte. Three 4-byte fields give 15 bytes a row, so
    // TOP 1000 needs 15000 bytes, well under kMemoryResultBytes (1048576).
    row_bytes += field.stored_size + 1u;
  }
  return most_rows * row_bytes <= kMemoryResultBytes;
}

void TResultBuilder::MakeTable(uint64_t most_rows) {
  // Large index pages: the keys of ORDER BY and DISTINCT may be wide.
  TTableAttributes attributes;
  attributes.index_page_size = kMaxIndexPageSize;
  // LOCALE and ENCRYPTED WITH of the statement are the result table's.
  if (query_.locale.has_value()) attributes.locale_id = query_.locale->code;
  if (query_.password.has_value()) {
    attributes.encrypted = true;
    attributes.password = *query_.password;
  }
  table_ = std::make_unique<TResultTable>(session_, list_.ResultFields(), attributes,
                                          FitsInMemory(most_rows));
}

std::unique_ptr<TQueryResult> TResultBuilder::Finish() {
  // A cursor left on an added index keeps that order; only a cursor without one is moved to the
  // primary index.
  TDataCursor& cursor = table_->Cursor();
  // Without an order of its own the result shows its rows as they were
  // added: the primary (RecordID) index, which holds no deleted slots.
  if (cursor.InNaturalOrder()) cursor.SwitchIndexNumber(kPrimaryIndex);
  cursor.MoveToBeginning();
  std::vector<TResultColumn> columns;
  for (size_t i = 0; i < list_.Columns().size(); ++i)
    columns.push_back({list_.Columns()[i].name, uint32_t(i + 1)});
  // table_ is moved out, so the builder holds no table after this.
  return std::make_unique<TQueryResult>(std::move(table_), std::move(columns));
}

// Names match the result names first, then the source columns of plain
// columns; numbers are 1-based places in the select list.
std::vector<size_t> TResultBuilder::ResolveItems(const std::vector<const TExpToken*>& items,
                                                 const std::string& clause) const {
  std::vector<size_t> resolved;
  const std::vector<TOutputColumn>& columns = list_.Columns();
  for (const TExpToken* item : items) {
    // A constant is a place in the select list. ORDER BY 2 over three columns gives index 1, while
    // 0 or 4 raises.
    if (item->kind == TExpKind::Constant) {
      const int64_t number = item->IntegerValue();
      if (number < 1 || size_t(number) > columns.size()) {
        verifier_.RaiseAt(*item, "Invalid " + clause + " column number " + item->text);
      }
      resolved.push_back(size_t(number - 1));
      continue;
    }
    // columns.size() stands for "not found", and both loops stop once found changes.
    size_t found = columns.size();
    for (size_t i = 0; i < columns.size() && found == columns.size(); ++i) {
      // The first pass matches only unqualified items against result names.
      if (item->table_name.empty() && SameName(columns[i].name, item->column_name)) found = i;
    }
    // The second pass matches plain columns by their source column name; a qualified item must
    // also match the source's reference name.
    for (size_t i = 0; i < columns.size() && found == columns.size(); ++i) {
      const TOutputColumn& column = columns[i];
      if (column.source == nullptr ||
          !SameName(column.expression->column_name, item->column_name)) {
        continue;
      }
      if (item->table_name.empty() ||
          SameName(column.source->Parsed().ReferenceName(), item->table_name)) {
        found = i;
      }
    }
    if (found == columns.size()) {
      verifier_.RaiseAt(*item, "Invalid " + clause + " column name " + item->column_name);
    }
    // BLOB columns can't key an order or a grouping.
    if (columns[found].field.IsBlob()) {
      verifier_.RaiseAt(*item, "Invalid " + clause + " BLOB column name " + item->column_name);
    }
    resolved.push_back(found);
  }
  return resolved;
}

// States in text the choices Build makes for the same query.
void TResultBuilder::ReportGeneration(TPlanReport& plan) const {
  const std::vector<TOutputColumn>& columns = list_.Columns();
  plan.AddHeading("Result Set Generation");
  plan.Add("Result set will be canned");
  plan.AddEmpty();
  const bool grouped = list_.HasAggregates() || !query_.group_by.empty();
  if (grouped && query_.group_by.empty()) {
    plan.Add("Result set will consist of one grouped row");
    plan.AddEmpty();
  } else if (grouped) {
    plan.Add("Result set will consist of one or more grouped rows");
    plan.AddEmpty();
    plan.Add("Result set will be grouped by the following column(s) using a temporary index:");
    plan.AddEmpty();
    for (const size_t column : group_columns_)
      plan.Add(columns[column].name);
    plan.AddEmpty();
    if (query_.having != nullptr) {
      plan.AddExpression(*query_.having);
      plan.Add(
          "will be applied to each grouped row in the result set after the result set is "
          "generated");
      plan.AddEmpty();
    }
  } else if (query_.distinct) {
    plan.Add("Result set will consist of one or more distinct rows");
    plan.AddEmpty();
    plan.Add(
        "Duplicate result set rows will be removed using a temporary index on all of the result "
        "set columns");
    plan.AddEmpty();
  } else {
    plan.Add("Result set will consist of one or more rows");
    plan.AddEmpty();
  }
  if (!order_columns_.empty()) {
    plan.Add(std::string("Result set will be ordered by the following column(s) using a ") +
             (query_.order_no_case ? "case-insensitive" : "case-sensitive") + " temporary index:");
    plan.AddEmpty();
    // order_columns_ and query_.order_by are parallel, entry by entry.
    for (size_t i = 0; i < order_columns_.size(); ++i) {
      plan.Add(columns[order_columns_[i]].name +
               (query_.order_by[i].descending ? " DESC" : " ASC"));
    }
    plan.AddEmpty();
  } else if (grouped && !query_.group_by.empty()) {
    plan.Add("Result set will be ordered by the temporary index created for the grouping");
    plan.AddEmpty();
  }
  if (!query_.Branches().empty()) {
    plan.Add(
        "Result set will be merged with another result set by the UNION, INTERSECT, or EXCEPT "
        "operations, and any distinct merging will use a temporary index");
    plan.AddEmpty();
  }
}

TIndexDefinition TResultBuilder::OrderIndex() const {
  TIndexDefinition index = IndexOver(kOrderIndexName, order_columns_);
  for (size_t i = 0; i < query_.order_by.size(); ++i) {
    index.descending[i] = query_.order_by[i].descending;
    // has_descending is true when any item is descending.
    index.has_descending = index.has_descending || query_.order_by[i].descending;
  }
  index.case_insensitive = query_.order_no_case;
  return index;
}

bool TResultBuilder::RowLimitReached() const {
  // Counts rows written, so rows dropped by DISTINCT or by keeping the best don't count.
  return query_.row_limit.has_value() && rows_ >= *query_.row_limit;
}

void TResultBuilder::BuildRows(TRowProducer& producer) {
  // Without ORDER BY, DISTINCT or merging, the first n rows are the final ones, so production can
  // stop at n.
  const bool stop_at_top =
      query_.top.has_value() && order_columns_.empty() && !query_.distinct && !merging_;
  // values is reused for each row; it points at the select list's own nodes, which hold each
  // column's evaluated value.
  std::vector<TExpToken*> values(list_.Columns().size());
  const uint32_t locale = table_->RowCursor().LocaleID();
  while (!RowLimitReached() && !(stop_at_top && rows_ >= *query_.top) && producer.Next()) {
    for (size_t i = 0; i < values.size(); ++i) {
      TExpToken& node = *list_.Columns()[i].expression;
      Evaluate(node, nullptr, &host_, locale);
      values[i] = &node;
    }
    AppendRow(values);
  }
}

bool TResultBuilder::AppendRow(std::vector<TExpToken*>& values) {
  // The record is filled completely before either check, because both build a key from it. A
  // dropped row returns false without being written or counted.
  std::vector<uint8_t> record = table_->NewRecord();
  for (size_t i = 0; i < values.size(); ++i)
    StoreResultValue(table_->RowCursor(), uint32_t(i + 1), record.data(), *values[i]);
  if (keep_best_ && BehindTheBest(record.data())) return false;
  if (query_.distinct && Duplicate(record.data())) return false;
  table_->Append(record.data());
  // Counted before KeepBest, so with TOP 3 the fourth row makes rows_ 4, and KeepBest sees more
  // than three rows.
  ++rows_;
  if (keep_best_) KeepBest();
  return true;
}

// DISTINCT: whether the result holds a row with `record`'s values already.
bool TResultBuilder::Duplicate(const uint8_t* record) {
  // known_keys_ answers without searching the index. Otherwise FindRecordKey searches the current
  // cursor index, which is Distinct.
  const TKeyBytes key = table_->RowCursor().BuildKey(record);
  if (known_keys_.Known(key)) return true;
  std::vector<uint8_t> found = table_->NewRecord();
  const bool stored = table_->Cursor().FindRecordKey(record, found.data());
  // A new row is remembered as it is about to be written.
  known_keys_.Remember(key);
  return stored;
}

// With the best n rows kept: the row past the n-th goes, and the n-th row's
// key is what a new row must beat.
void TResultBuilder::KeepBest() {
  TDataCursor& cursor = table_->Cursor();
  std::vector<uint8_t> last = table_->NewRecord();
  // With TOP 3, the fourth write removes the row at the end of the Order index and brings rows_
  // back to 3.
  if (rows_ > *query_.top) {
    cursor.MoveToEnd();
    cursor.GetPriorRecord(last.data());
    cursor.DeleteRecord(last.data(), false);
    --rows_;
  }
  // Once exactly n rows are held, the n-th row's key becomes the bar that BehindTheBest checks
  // against.
  if (rows_ == *query_.top) {
    cursor.MoveToEnd();
    cursor.GetPriorRecord(last.data());
    last_key_ = cursor.BuildKey(last.data());
  }
}

// With the best n rows kept: whether `record` sorts at or after the n-th.
bool TResultBuilder::BehindTheBest(const uint8_t* record) {
  // Nothing is behind until n rows are held and the n-th key is known.
  if (rows_ < *query_.top || last_key_.empty()) return false;
  TDataCursor& cursor = table_->RowCursor();
  const TKeyBytes key = cursor.BuildKey(record);
  // Without the RecordID tie-break: equal keys keep the earlier row.
  const uint32_t length = uint32_t(key.size()) - kRecordIDKeyTieSize;
  return cursor.CompareKeys(key.data(), last_key_.data(), length) >= 0;
}

void TResultBuilder::BuildGroups(TRowProducer& producer) {
  PrepareHaving();
  const uint32_t locale = table_->RowCursor().LocaleID();
  // PrepareHaving runs first so PassesHaving can fill its holders. Grouping takes in every
  // producer row before Finish hands back each grouped row.
  TGrouping grouping(list_.Columns(), group_columns_, host_, locale);
  while (producer.Next())
    grouping.Add();
  grouping.Finish([&](std::vector<TExpToken*>& values) {
    if (PassesHaving(values)) AppendRow(values);
  });
  // Added after the rows; AddIndex makes it current, so AddRunningSums walks the rows in group
  // order.
  if (!group_columns_.empty()) table_->AddIndex(IndexOver(kGroupIndexName, group_columns_));
  AddRunningSums();
}

// DISTINCT: a unique index over every result column, through which each
// row is looked for before it is written.
TIndexDefinition TResultBuilder::DistinctIndex() const {
  // Every column is a key field, so an insert with the same values as a stored row counts as a
  // duplicate.
  std::vector<size_t> all(list_.Columns().size());
  for (size_t i = 0; i < all.size(); ++i) {
    if (list_.Columns()[i].field.IsBlob()) {
      verifier_.RaiseAt(*list_.Columns()[i].expression, "Invalid DISTINCT BLOB column");
    }
    all[i] = i;
  }
  TIndexDefinition index = IndexOver(kDistinctIndexName, all);
  index.unique = true;
  index.compression = TKeyCompression::kDuplicate;
  return index;
}

void TResultBuilder::TrimToTop() {
  TDataCursor& cursor = table_->Cursor();
  std::vector<uint8_t> last = table_->NewRecord();
  // Removes the last row of the current index until at most n remain. A nonzero GetPriorRecord
  // stops the loop.
  while (uint32_t(cursor.GetRecordCount()) > *query_.top) {
    cursor.MoveToEnd();
    if (cursor.GetPriorRecord(last.data()) != 0) break;
    cursor.DeleteRecord(last.data(), false);
  }
}

}  // namespace tessil
