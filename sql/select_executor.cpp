/*
 * Runs one SELECT from parsed query to result. Execute opens every source, runs the IN
 * sub-queries, builds the select list and checks the WHERE and ON conditions, then picks a live or
 * canned result. The canned path splits WHERE into per-source filters, join conditions and a scan
 * expression, fixes the join order, attaches conditions to join steps and hands a TRowProducer to
 * TResultBuilder. Sub-queries and set-operation branches each run in a nested executor over the
 * same directory and options, writing framed sections into the same plan.
 */
#include "sql/select_executor.h"

#include <algorithm>
#include <utility>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/names.h"
#include "engine/cursors/filters/filter_expression.h"
#include "engine/tables/data_directory.h"
#include "expr/tree_preparation.h"
#include "sql/aggregate_shortcut.h"
#include "sql/data_query.h"
#include "sql/plan_report.h"
#include "sql/result_builder.h"
#include "sql/result_row.h"
#include "sql/set_operations.h"

namespace tessil {

TSelectExecutor::TSelectExecutor(TDataQuery& query, TDataDirectory& directory,
                                 TParseErrorContext context)
    : query_(query), directory_(directory), context_(std::move(context)) {
  verifier_.SetErrorContext(context_);
  // The verifier resolves columns through BindColumn, so sources_ and sub_results_ must be filled
  // before any CheckTree; Execute's order of calls depends on this.
  verifier_.SetBinding([this](TExpToken& column) { return BindColumn(column); });
}

TSelectExecutor::~TSelectExecutor() = default;

std::unique_ptr<TQueryResult> TSelectExecutor::Execute(const TExecuteOptions& options) {
  plan_ = options.plan;
  OpenSources();
  ReportTables();
  // Must come before the select list and CheckConditions: binding an IN sub-query node looks its
  // result up in sub_results_ and fails without it.
  RunSubQueries(options);
  list_ = std::make_unique<TSelectList>(query_, sources_, verifier_);
  CheckConditions();
  if (LiveResultPossible()) return ExecuteLive();
  return ExecuteCanned(options);
}

void TSelectExecutor::OpenSources() {
  for (TSourceTable& parsed : query_.sources) {
    sources_.push_back(std::make_unique<TSelectSource>(parsed, directory_));
    sources_.back()->Open();
  }
  // Both vectors are indexed by source position. Every source starts cartesian, and
  // CheckConditions overwrites those that a join names.
  on_conditions_.resize(sources_.size());
  join_kinds_.assign(sources_.size(), TJoinKind::kCartesian);
}

bool TSelectExecutor::BindColumn(TExpToken& column) {
  if (column.column_name == "*") return true;  // COUNT(*)
  if (IsSubQueryNode(column)) {
    // IN (SELECT ...): the sub-query's one column gives the type.
    const auto it = sub_results_.find(column.query);
    // Answers false rather than raising, leaving the verifier to handle an unbound column.
    if (it == sub_results_.end()) return false;
    const TQueryResult& result = *it->second;
    if (result.Columns().size() != 1) {
      verifier_.RaiseAt(column, "The number of columns in an IN sub-query cannot be more than 1");
    }
    const TFieldDefinition& field = result.Cursor().Field(result.Columns()[0].field);
    tessil::BindColumn(column,
                       {1, field.data_type, field.sub_type, field.stored_size, field.stored_scale});
    return true;
  }
  // An unqualified column binds to the earliest source having a field of that name. Field numbers
  // are 1-based, so fields[2] binds as field 3.
  for (auto& source : sources_) {
    if (!column.table_name.empty() &&
        !SameName(source->Parsed().ReferenceName(), column.table_name)) {
      continue;
    }
    TDataCursor& cursor = source->Cursor();
    const std::vector<TFieldDefinition>& fields = cursor.Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
      if (!SameName(fields[i].name, column.column_name)) continue;
      column.source = &cursor;
      tessil::BindColumn(column, {uint16_t(i + 1), fields[i].data_type, fields[i].sub_type,
                                  fields[i].stored_size, fields[i].stored_scale});
      return true;
    }
  }
  return false;
}

void TSelectExecutor::CheckConditions() {
  if (query_.where != nullptr) {
    CheckWhereCorrelationNames(*query_.where);
    where_ = CopyTree(query_.where.get());
    verifier_.CheckTree(where_, nullptr, true);
  }
  for (const TJoinExpression& join : query_.joins) {
    // source_number counts from 1, so a join on source 2 fills index 1.
    const size_t index = join.source_number - 1;
    auto condition = CopyTree(join.condition.get());
    verifier_.CheckTree(condition, nullptr, true);
    CheckJoinTables(index, *condition);
    on_conditions_[index] = std::move(condition);
    join_kinds_[index] = join.type == TJoinType::Inner ? TJoinKind::kInner : TJoinKind::kLeftOuter;
    // Runs after the condition is stored, because it moves on_conditions_[1] to index 0.
    if (join.type == TJoinType::RightOuter) ReverseRightJoin(index);
  }
}

// "a RIGHT OUTER JOIN b ON ..." reads as "b LEFT OUTER JOIN a ON ...": b
// drives and a is the outer join's target.
void TSelectExecutor::ReverseRightJoin(size_t index) {
  if (index != 1) {
    TDataEngine::Instance().RaiseError(
        TESSIL_SQLEXEC,
        {.detail = "A RIGHT OUTER JOIN is only supported as the first join of a query"});
  }
  right_reversed_ = true;
  // Source 1 loses its join kind and source 0 becomes the left-outer target with the moved
  // condition. JoinOrder then swaps the first two sources so that source 1 drives.
  join_kinds_[1] = TJoinKind::kCartesian;
  join_kinds_[0] = TJoinKind::kLeftOuter;
  on_conditions_[0] = std::move(on_conditions_[1]);
}

// Each IN sub-query runs once into a result ordered by its one column, and
// IN asks that result's index for the value.
void TSelectExecutor::RunSubQueries(const TExecuteOptions& options) {
  for (const auto& sub : query_.SubQueries()) {
    TSelectExecutor executor(*sub, directory_, context_);
    OpenFrame("Sub-query", sub->text);
    std::unique_ptr<TQueryResult> result = executor.Execute(options);
    CloseFrame();
    TQueryResult* answer = result.get();
    const TDataQuery* query = sub.get();
    host_.SetSubQueryAnswer(
        sub.get(), [this, answer, query, reported = false](const TExpToken& value) mutable {
          TDataCursor& cursor = answer->Cursor();
          std::vector<uint8_t> probe(cursor.RecordSize());
          std::vector<uint8_t> found(cursor.RecordSize());
          StoreResultValue(cursor, answer->Columns()[0].field, probe.data(), value);
          if (!std::exchange(reported, true)) ReportSubQuery(*query, *answer, probe.data());
          return cursor.FindRecordKey(probe.data(), found.data());
        });
    sub_results_[sub.get()] = std::move(result);
  }
}

bool TSelectExecutor::LiveResultPossible() const {
  const TDataQuery& q = query_;
  // Every condition must hold. Any join, grouping, ordering, TOP, set branch or sub-query sends
  // the query down the canned path.
  return q.live_requested && q.into_table.empty() && !q.distinct && q.group_by.empty() &&
         q.having == nullptr && !list_->HasAggregates() && sources_.size() == 1 &&
         q.joins.empty() && q.order_by.empty() && !q.top.has_value() && q.Branches().empty() &&
         q.SubQueries().empty() && list_->AllPlain();
}

std::unique_ptr<TQueryResult> TSelectExecutor::ExecuteLive() {
  TSelectSource& source = *sources_.front();
  source.Cursor().SwitchIndexNumber(kPrimaryIndex);
  if (plan_ != nullptr) {
    plan_->AddHeading("Result Set Generation");
    plan_->Add("Result set will be live");
    plan_->AddEmpty();
    plan_->Add("Result set will consist of one or more rows");
    plan_->AddEmpty();
    plan_->Add("Result set will be ordered by the primary index for the table " +
               source.Parsed().table_name);
    plan_->AddEmpty();
  }
  if (where_ != nullptr) {
    ReportWhereHeading(*where_);
    // The whole WHERE becomes one filter on the single cursor, and where_ is left empty.
    InstallFilter(source, std::move(where_));
  }
  std::vector<TResultColumn> columns;
  for (const TOutputColumn& column : list_->Columns())
    columns.push_back({column.name, column.source_field});
  // TakeCursor lets the result keep the cursor after the executor's sources close.
  return std::make_unique<TQueryResult>(source.TakeCursor(), std::move(columns));
}

TFilter* TSelectExecutor::InstallFilter(TSelectSource& source,
                                        std::unique_ptr<TExpToken> condition) {
  PutColumnsLeft(*condition);
  TDataCursor& cursor = source.Cursor();
  std::unique_ptr<TExpToken> prepared =
      PrepareTree(*condition, &host_, true, false, cursor.LocaleID());
  // The prepared tree is released into the cursor's filter. Only the returned filter pointer stays
  // with the caller.
  TFilter* filter = cursor.AddFilter(prepared.release(), true, {});
  cursor.ActivateFilter(filter);
  ReportFilter(source, *filter);
  return filter;
}

void TSelectExecutor::InstallFilters(TWhereParts& parts) {
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (parts.filters[i] != nullptr) InstallFilter(*sources_[i], std::move(parts.filters[i]));
  }
}

// Every inner join condition (ON, or a WHERE comparison of two tables)
// goes to the latest source, in `order`, that it reads; what reads the
// driver alone joins the scan expression. A step left without one is a
// cartesian join.
std::vector<std::unique_ptr<TExpToken>> TSelectExecutor::AttachJoinConditions(
    const std::vector<size_t>& order, TWhereParts& parts) {
  // Maps each source to its place in the join order. With order {2,0,1}, position[2]=0,
  // position[0]=1 and position[1]=2.
  std::vector<size_t> position(sources_.size());
  for (size_t p = 0; p < order.size(); ++p)
    position[order[p]] = p;
  std::vector<std::unique_ptr<TExpToken>> by_step(order.size());
  for (size_t i = 0; i < sources_.size(); ++i) {
    // A left-outer target keeps its ON condition in on_conditions_ for MakeProducer.
    if (join_kinds_[i] == TJoinKind::kLeftOuter) continue;
    for (auto* slot : {&on_conditions_[i], &parts.joins[i]}) {
      if (*slot == nullptr) continue;
      // A condition that reads no source column stays at 0 and joins the scan expression.
      size_t latest = 0;
      ForEachColumn(**slot, [&](const TExpToken& column) {
        const int index = SourceIndexOf(sources_, column);
        if (index >= 0) latest = std::max(latest, position[size_t(index)]);
      });
      // With order {2,0,1}, a condition reading sources 0 and 2 gets positions 1 and 0. It goes to
      // position 1, the step that joins source 0.
      by_step[latest] = AndOf(std::move(by_step[latest]), std::move(*slot));
    }
  }
  // Slot 0 is the driver, which has no join step, so its conditions are tested as part of the
  // scan.
  if (by_step[0] != nullptr) scan_ = AndOf(std::move(scan_), std::move(by_step[0]));
  return by_step;
}

// The driver first: without outer joins and unless NOJOINOPTIMIZE, the
// source with the fewest (filtered) rows drives when it has strictly fewer
// than the first; the others keep their order.
std::vector<size_t> TSelectExecutor::JoinOrder() const {
  std::vector<size_t> order(sources_.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  if (right_reversed_) std::swap(order[0], order[1]);
  const bool outer = std::any_of(join_kinds_.begin(), join_kinds_.end(),
                                 [](TJoinKind kind) { return kind == TJoinKind::kLeftOuter; });
  if (outer || query_.no_join_optimize || keep_driver_ || order.size() < 2) return order;
  size_t best = 0;
  // The comparison is strict, so on a tie the earlier source keeps the lead.
  int32_t best_count = sources_[0]->Cursor().GetRecordCount();
  for (size_t i = 1; i < sources_.size(); ++i) {
    const int32_t count = sources_[i]->Cursor().GetRecordCount();
    if (count < best_count) {
      best = i;
      best_count = count;
    }
  }
  // Moves only the chosen source to the front: {0,1,2,3} with best 2 becomes {2,0,1,3}.
  std::rotate(order.begin(), order.begin() + std::ptrdiff_t(best),
              order.begin() + std::ptrdiff_t(best) + 1);
  return order;
}

std::unique_ptr<TRowProducer> TSelectExecutor::MakeProducer(TWhereParts& parts) {
  NoteDeclaredJoins(parts);
  const std::vector<size_t> order = JoinOrder();
  std::vector<std::unique_ptr<TExpToken>> by_step = AttachJoinConditions(order, parts);
  std::vector<std::unique_ptr<TJoinStep>> steps;
  std::vector<TSelectSource*> earlier{sources_[order[0]].get()};
  for (size_t p = 1; p < order.size(); ++p) {
    const size_t index = order[p];
    TJoinKind kind = join_kinds_[index];
    std::unique_ptr<TExpToken> condition = std::move(by_step[p]);
    // An outer step takes its own ON condition. For other steps the kind follows from whether any
    // condition was attached.
    if (kind == TJoinKind::kLeftOuter) {
      condition = std::move(on_conditions_[index]);
    } else {
      kind = condition != nullptr ? TJoinKind::kInner : TJoinKind::kCartesian;
    }
    auto step = std::make_unique<TJoinStep>(*sources_[index], kind, std::move(condition));
    // Setup is given every source earlier in the order, the sources whose current rows position
    // this step.
    step->Setup(earlier);
    earlier.push_back(sources_[index].get());
    steps.push_back(std::move(step));
  }
  auto producer =
      std::make_unique<TRowProducer>(*sources_[order[0]], std::move(steps), scan_.get(), host_);
  ReportJoinOrder(order, *producer);
  ReportScanAndJoins();
  return producer;
}

std::unique_ptr<TQueryResult> TSelectExecutor::ExecuteCanned(const TExecuteOptions& options) {
  std::vector<bool> outer_targets(sources_.size());
  for (size_t i = 0; i < sources_.size(); ++i)
    outer_targets[i] = join_kinds_[i] == TJoinKind::kLeftOuter;
  TResultBuilder builder(query_, *list_, verifier_, host_, directory_.Session());
  if (plan_ != nullptr) builder.ReportGeneration(*plan_);
  // An aggregate the shortcut answers is built as a single row, without filters or a row producer.
  if (std::unique_ptr<TExpToken> value = AggregateShortcut(query_, *list_, sources_)) {
    return builder.BuildOne(*value);
  }
  // Reported before SplitWhere, which takes where_ over.
  if (where_ != nullptr) ReportWhereHeading(*where_);
  TWhereParts parts = SplitWhere(std::move(where_), sources_, outer_targets);
  scan_ = std::move(parts.scan);
  InstallFilters(parts);
  std::unique_ptr<TRowProducer> producer = MakeProducer(parts);
  producer->SetProgress(options.progress, directory_.Session().ProgressStep());
  producer->HoldReads(std::make_unique<TSourceReadHold>(sources_, directory_));
  if (query_.Branches().empty()) return builder.Build(*producer);
  // The builder hands its result table to MergeBranches, which merges each branch's rows into it.
  return builder.Build(*producer, [&](TResultTable& table) { MergeBranches(table, options); });
}

// A sub-query's or branch's part of the plan: its rules and its text.
void TSelectExecutor::OpenFrame(const std::string& title, const std::string& text) {
  if (plan_ == nullptr) return;
  plan_->AddRule('-');
  plan_->Add(title);
  plan_->AddRule('-');
  plan_->AddEmpty();
  // Trailing blanks are cut. For all-blank text, npos + 1 wraps to 0 and gives an empty line.
  plan_->Add(text.substr(0, text.find_last_not_of(' ') + 1));
  plan_->AddEmpty();
}

void TSelectExecutor::CloseFrame() {
  if (plan_ == nullptr) return;
  plan_->AddRule('-');
  plan_->AddEmpty();
}

// Each branch runs into a result of its own, merged in order.
void TSelectExecutor::MergeBranches(TResultTable& table, const TExecuteOptions& options) {
  TSetMerger merger(table);
  // Stays true while every operation so far is UNION ALL. Each Merge sees the value from before
  // its own branch.
  bool all_so_far = true;
  const uint32_t columns = uint32_t(list_->Columns().size());
  for (const auto& branch : query_.Branches()) {
    TSelectExecutor executor(*branch, directory_, context_);
    OpenFrame(std::string(SetOperationText(branch->set_operation)) + " query", branch->text);
    std::unique_ptr<TQueryResult> result = executor.Execute(options);
    CloseFrame();
    // The mismatch is raised at the branch's first select-list expression.
    if (result->Columns().size() != columns) {
      verifier_.RaiseAt(*branch->columns.front().expression,
                        "The number of columns in queries involved in a UNION, INTERSECT, or "
                        "EXCEPT operation must match");
    }
    merger.Merge(*result, branch->set_operation, all_so_far, columns);
    all_so_far = all_so_far && branch->set_operation == TSetOperation::UnionAll;
  }
  merger.Finish();
}

}  // namespace tessil
