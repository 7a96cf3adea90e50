// TSelectExecutor: the sections of the plan report that the executor's own
// steps decide: the tables involved, the WHERE conditions given to the
// tables, the join ordering and the conditions checked on every candidate
// row.
#include "consts/data_types.h"
#include "engine/core/engine_error.h"
#include "engine/cursors/filters/filter.h"
#include "engine/storage/record_values.h"
#include "expr/node_values.h"
#include "expr/tree_text.h"
#include "sql/data_query.h"
#include "sql/plan_report.h"
#include "sql/select_executor.h"

namespace tessil {
namespace {

// Gives, for example, "Orders table (o)": the table name followed by its reference name.
std::string Named(const TSelectSource& source) {
  const TSourceTable& parsed = source.Parsed();
  return parsed.table_name + " table (" + parsed.ReferenceName() + ")";
}

// Returns true when any operator or function node in the tree carries `op`. Column and constant
// nodes are not counted, even if their op field matches.
bool HasOp(const TExpToken& node, TExpOp op) {
  if (node.op == op && node.kind != TExpKind::Column && node.kind != TExpKind::Constant) {
    return true;
  }
  for (const TExpToken* child : {node.left.get(), node.right.get()}) {
    if (child != nullptr && HasOp(*child, op)) return true;
  }
  for (const auto& arg : node.args) {
    if (arg != nullptr && HasOp(*arg, op)) return true;
  }
  return false;
}

// The IN node whose sub-query is `sub`, or null.
const TExpToken* InNodeOf(const TExpToken& tree, const TDataQuery& sub) {
  // Left, right and then args are searched depth first. The result is the parent of the sub-query
  // node, that is, the IN node itself, and not the sub-query node.
  std::vector<const TExpToken*> children{tree.left.get(), tree.right.get()};
  for (const auto& arg : tree.args)
    children.push_back(arg.get());
  for (const TExpToken* child : children) {
    if (child == nullptr) continue;
    // The sub-query is matched by the address of its query, not by its text.
    if (IsSubQueryNode(*child) && child->query == &sub) return &tree;
    if (const TExpToken* found = InNodeOf(*child, sub)) return found;
  }
  return nullptr;
}

// "column = value" over a sub-query's result, `probe` holding the value.
std::string ProbeCondition(const TQueryResult& answer, const uint8_t* probe) {
  // The condition is built on the result's first column only.
  const TFieldDefinition& field = answer.Cursor().Field(answer.Columns()[0].field);
  // A field with no value is written as NULL.
  const std::string value = FieldValueText(field, probe).value_or("NULL");
  const TValueClass kind = ClassOf(field.data_type);
  // Numbers, booleans and NULL are written bare. Any other value is single-quoted with inner
  // quotes doubled, so O'Brien becomes 'O''Brien'. The column name is double-quoted in the same
  // way, so a column Id with value 5 gives "Id" = 5.
  const bool bare = kind == TValueClass::Integer || kind == TValueClass::Float ||
                    kind == TValueClass::Bcd || kind == TValueClass::Boolean || value == "NULL";
  std::string quoted = "'";
  for (const char c : value)
    quoted += c == '\'' ? std::string("''") : std::string(1, c);
  quoted += "'";
  std::string name;
  for (const char c : answer.Columns()[0].name)
    name += c == '"' ? std::string("\"\"") : std::string(1, c);
  return "\"" + name + "\" = " + (bare ? value : quoted);
}

// Every kind other than left outer is named INNER JOIN. DescribeJoins never calls this for a join
// with no condition, because that join is reported as CARTESIAN first.
const char* KindText(TJoinKind kind) {
  return kind == TJoinKind::kLeftOuter ? "LEFT OUTER JOIN" : "INNER JOIN";
}

}  // namespace

void TSelectExecutor::ReportTables() {
  // Each report method returns at once when no plan report is being built.
  if (plan_ == nullptr) return;
  plan_->AddHeading("Tables Involved");
  for (const auto& source : sources_) {
    const char* mode = source->Parsed().exclusive ? "exclusive" : "shared";
    const TSourceTable& parsed = source->Parsed();
    plan_->Add(parsed.table_name + " (" + parsed.ReferenceName() + ") table opened " + mode +
               ", has " + std::to_string(source->Cursor().GetTableRecordCount()) + " rows");
  }
  plan_->AddEmpty();
}

void TSelectExecutor::ReportWhereHeading(const TExpToken& where) {
  if (plan_ == nullptr) return;
  plan_->AddHeading("WHERE Clause Execution");
  // Each note is added when the operator appears anywhere in the WHERE tree, however deeply
  // nested.
  if (HasOp(where, TExpOp::TextSearch)) {
    plan_->Add(
        "NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) for "
        "any I/O costs");
    plan_->AddEmpty();
  }
  if (HasOp(where, TExpOp::Not)) {
    plan_->Add(
        "NOTE: Using a NOT operator will force an optimized condition to be partially-optimized "
        "due to the need for an additional record scan to remove deleted records");
    plan_->AddEmpty();
  }
}

void TSelectExecutor::ReportFilter(const TSelectSource& source, const TFilter& filter) {
  if (plan_ == nullptr) return;
  const TExpToken& condition = *filter.Condition();
  const TNodeEstimate& estimate = filter.Estimate(condition);
  plan_->AddExpression(condition);
  // The level and whether the condition was rewritten both come from the filter, as set when the
  // cursor took it.
  const std::string level(LevelName(int(filter.Level())));
  plan_->Add(std::string(filter.Reordered() ? "has been rewritten and is " : "is ") + level +
             ", covers " + std::to_string(estimate.count) + " rows or index keys, costs " +
             std::to_string(estimate.cost) + " bytes, and will be applied to the " + Named(source) +
             " before any joins");
  plan_->AddEmpty();
}

// The first time an IN sub-query is asked, the condition its result is
// searched by is offered to that result's cursor as a filter, whose level
// and cost the plan reports.
void TSelectExecutor::ReportSubQuery(const TDataQuery& sub, TQueryResult& answer,
                                     const uint8_t* probe) {
  if (plan_ == nullptr || query_.where == nullptr) return;
  const TExpToken* in = InNodeOf(*query_.where, sub);
  // A sub-query that is not under the WHERE clause gets no section.
  if (in == nullptr) return;
  TDataCursor& cursor = answer.Cursor();
  try {
    // The filter is added only to be measured. Its cost, level and rewritten flag are read before
    // DropFilter, and the filter is not used afterwards.
    TFilter* filter = cursor.AddFilter(ProbeCondition(answer, probe));
    const uint64_t cost = filter->Estimate(*filter->Condition()).cost;
    const std::string level(LevelName(int(filter->Level())));
    const bool rewritten = filter->Reordered();
    cursor.DropFilter(filter);
    // The heading is written only after the estimate has succeeded, so a failure leaves no partial
    // section.
    plan_->AddHeading("Sub-Query Execution");
    plan_->AddExpression(*in);
    plan_->Add(std::string(rewritten ? "has been rewritten and is " : "is ") + level +
               " and is estimated to cost " + std::to_string(cost) + " bytes per candidate row");
    plan_->AddEmpty();
  } catch (const ETESSILEngineError&) {
    // A value the filter language cannot write: the section is left out.
  }
}

void TSelectExecutor::DescribeJoins(const std::vector<size_t>& order,
                                    const std::vector<std::string>& conditions,
                                    const std::vector<TJoinKind>& kinds) {
  // order[0] is the driver table. For p of 1 or more, conditions[p] and kinds[p] describe how
  // order[p] joins to the table before it, so index 0 of both is not read.
  plan_->Add("The driver table is the " + Named(*sources_[order[0]]));
  for (size_t p = 1; p < order.size(); ++p) {
    plan_->AddEmpty();
    const std::string joined =
        "The " + Named(*sources_[order[p]]) + " is joined to the " + Named(*sources_[order[p - 1]]);
    if (conditions[p].empty()) {
      plan_->Add(joined + " with a CARTESIAN JOIN");
      continue;
    }
    plan_->Add(joined + " with the " + KindText(kinds[p]) + " expression:");
    plan_->AddEmpty();
    plan_->Add(conditions[p]);
  }
  plan_->AddEmpty();
}

void TSelectExecutor::ReportJoinOrder(const std::vector<size_t>& order,
                                      const TRowProducer& producer) {
  // A single table gives no join section.
  if (plan_ == nullptr || sources_.size() < 2) return;
  plan_->AddHeading("Join Ordering");
  // The joins as written are always described first, whatever the optimizer chooses.
  DescribeJoins(declared_order_, declared_conditions_, declared_kinds_);
  // Slot 0 stands for the driver, so producer step i lines up with join position i + 1.
  std::vector<std::string> conditions{std::string()};
  std::vector<TJoinKind> kinds{TJoinKind::kCartesian};
  for (const auto& step : producer.Steps()) {
    conditions.push_back(step->Condition() != nullptr ? TreeText(step->Condition()) : "");
    kinds.push_back(step->Kind());
  }
  if (query_.no_join_optimize) {
    plan_->Add(
        "The joins have not been attempted to be optimized due to the inclusion of the "
        "NOJOINOPTIMIZE clause");
  } else {
    plan_->Add("Optimizer will attempt to re-order the joins to a more optimal order");
    plan_->Add(
        "Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the optimizer to "
        "leave the joins in their declared order");
    plan_->AddEmpty();
    // The optimized order is described only when it differs from the declared one. The early
    // return skips the trailing blank line, because DescribeJoins has already added one.
    if (order != declared_order_) {
      plan_->AddHeading("Optimized Join Ordering");
      DescribeJoins(order, conditions, kinds);
      return;
    }
    plan_->Add("The joins are already in optimal order and cannot be optimized any further");
  }
  plan_->AddEmpty();
}

void TSelectExecutor::ReportScanAndJoins() {
  if (plan_ == nullptr) return;
  // Scan expressions are reported even for a single table; the join section needs two or more.
  if (scan_ != nullptr) plan_->AddScanExpressions({scan_.get()});
  if (sources_.size() < 2) return;
  plan_->AddHeading("Join Execution");
  if (query_.join_optimize_costs) {
    plan_->Add("Costs ARE being taken into account when executing this join");
    plan_->Add(
        "Remove the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the "
        "optimizer to stop considering costs when optimizing this join");
  } else {
    plan_->Add("Costs ARE NOT being taken into account when executing this join");
    plan_->Add(
        "Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the optimizer "
        "to consider costs when optimizing this join");
  }
  plan_->AddEmpty();
}

// The joins as written: each ON condition and the WHERE comparisons of two
// tables with the later table, before anything moves.
void TSelectExecutor::NoteDeclaredJoins(const TWhereParts& parts) {
  if (plan_ == nullptr) return;
  // The declared order is simply 0 to n-1. A table's ON text and its WHERE join part are combined
  // with AND, as in "ON cond AND where-cond". Any kind other than left outer is recorded as inner,
  // and a table with neither condition is still reported as CARTESIAN.
  for (size_t i = 0; i < sources_.size(); ++i) {
    declared_order_.push_back(i);
    std::string text = on_conditions_[i] != nullptr ? TreeText(on_conditions_[i].get()) : "";
    if (parts.joins[i] != nullptr) {
      text += (text.empty() ? "" : " AND ") + TreeText(parts.joins[i].get());
    }
    declared_conditions_.push_back(text);
    declared_kinds_.push_back(join_kinds_[i] == TJoinKind::kLeftOuter ? TJoinKind::kLeftOuter
                                                                      : TJoinKind::kInner);
  }
}

}  // namespace tessil
