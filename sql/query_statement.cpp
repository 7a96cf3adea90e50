/*
 * Prepares and runs one SQL statement. Prepare parses the text into a fresh root query and
 * verifies it, and only then keeps it, so a failure leaves nothing prepared. Execute sends table
 * statements to the table-statement runner, INSERT to the insert executor, UPDATE and DELETE to
 * the change executor and SELECT to the select executor, and it times the run. When a plan is
 * wanted, the steps write into one TPlanReport framed by a heading with the statement text and a
 * closing line of rows and seconds, and the result keeps its lines. Sub-queries are parsed through
 * the expression parser calling back into ParseSubQuery.
 */
#include "sql/query_statement.h"

#include <chrono>

#include "consts/error_codes.h"
#include "consts/sql_messages.h"
#include "engine/core/data_engine.h"
#include "engine/core/names.h"
#include "engine/tables/data_directory.h"
#include "sql/change_executor.h"
#include "sql/change_values.h"
#include "sql/insert_executor.h"
#include "sql/plan_report.h"
#include "sql/select_into.h"
#include "sql/statement_parser.h"
#include "sql/table_statements.h"

namespace tessil {

TQueryStatement::TQueryStatement(TDataDirectory* directory) : directory_(directory) {}

void TQueryStatement::Prepare(std::string_view text, uint32_t line, uint32_t column) {
  // The old root and parameters are dropped first, so a failed Prepare leaves Prepared() false
  // instead of keeping the earlier statement.
  root_.reset();
  params_.clear();
  TParseErrorContext context{TESSIL_SQLPARSE, "SQL statement", {}, {}};
  if (directory_ != nullptr) context.database = directory_->DatabaseName();
  parser_.SetErrorContext(context);
  verifier_.SetErrorContext(context);
  // The query is built in a local and moved into root_ only after verification passes.
  auto root = std::make_unique<TDataQuery>();
  try {
    parser_.SetCurrentQuery(root.get());
    parser_.SetText(text, line, column);
    parser_.NextToken();
    TStatementParser(parser_, verifier_).ParseStatement(*root);
    if (root->type == TStatementType::Select) {
      // A SELECT ... INTO never gets a live result, even when one is requested.
      root->live_requested = request_live_ && root->into_table.empty();
      root->row_limit = row_limit_;
    }
    VerifyQuery(*root);
  } catch (...) {
    // The markers gathered so far belong to the tree being discarded, so they are cleared before
    // the exception goes on.
    params_.clear();
    throw;
  }
  root_ = std::move(root);
  CopyResultFlags();
}

std::unique_ptr<TQueryResult> TQueryStatement::Execute(const TExecuteOptions& options) {
  if (!Prepared()) RaiseNotExecutable("no statement is prepared");
  if (directory_ == nullptr) RaiseNotExecutable("the statement has no database");
  // Table statements take their own path, with their own timing and plan frame.
  if (IsTableStatement(root_->type)) return ExecuteTableStatement(options);
  const TStatementType type = root_->type;
  const bool change = type == TStatementType::Insert || type == TStatementType::Update ||
                      type == TStatementType::Delete;
  if (type != TStatementType::Select && !change) {
    RaiseNotExecutable("this statement does not run here yet");
  }
  const auto start = std::chrono::steady_clock::now();
  TPlanReport plan;
  // The plan pointer is set on a copy, so the caller's options are not changed.
  TExecuteOptions effective = options;
  if (want_plan_) {
    effective.plan = &plan;
    OpenPlanFrame(plan);
  }
  std::unique_ptr<TQueryResult> result;
  uint32_t rows = 0;
  if (change) {
    rows = ExecuteChange(effective);
    result = std::make_unique<TQueryResult>();
  } else {
    result = ExecuteSelect(effective);
    // A negative record count is clamped to 0 before it becomes the row count.
    rows = uint32_t(std::max(result->Cursor().GetRecordCount(), 0));
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (want_plan_) ClosePlanFrame(plan, rows, elapsed.count());
  // The lines are taken even when no plan was wanted; the report is then empty.
  result->SetOutcome(rows, elapsed.count(), plan.TakeLines());
  return result;
}

std::unique_ptr<TQueryResult> TQueryStatement::ExecuteSelect(const TExecuteOptions& options) {
  // SELECT @@IDENTITY is answered from the session without running the select executor.
  if (root_->last_identity) return IdentityResult(directory_->Session());
  TParseErrorContext context{
      TESSIL_SQLPARSE, "SELECT SQL statement", directory_->DatabaseName(), {}};
  std::unique_ptr<TQueryResult> result =
      TSelectExecutor(*root_, *directory_, context).Execute(options);
  // INTO writes the finished result into the named table.
  if (!root_->into_table.empty()) WriteIntoTable(*result, *directory_, root_->into_table);
  return result;
}

uint32_t TQueryStatement::ExecuteChange(const TExecuteOptions& options) {
  TParseErrorContext context{
      TESSIL_SQLPARSE,
      std::string(StatementTypeName(uint8_t(root_->type))) + " SQL statement",
      directory_->DatabaseName(),
      {}};
  if (root_->type == TStatementType::Insert) {
    return TInsertExecutor(*root_, *directory_, context).Execute(options);
  }
  return TChangeExecutor(*root_, *directory_, context).Execute(options);
}

// A table statement's plan is the statement's frame alone.
std::unique_ptr<TQueryResult> TQueryStatement::ExecuteTableStatement(
    const TExecuteOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  // The table statement runs before the frame is written, so the frame holds only the heading, the
  // text and the closing totals.
  const uint32_t rows = tessil::ExecuteTableStatement(*root_, *directory_, options);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  TPlanReport plan;
  if (want_plan_) {
    OpenPlanFrame(plan);
    ClosePlanFrame(plan, rows, elapsed.count());
  }
  auto result = std::make_unique<TQueryResult>();
  result->SetOutcome(rows, elapsed.count(), plan.TakeLines());
  return result;
}

void TQueryStatement::OpenPlanFrame(TPlanReport& plan) const {
  plan.AddRule('=');
  plan.Add("SQL statement (Executed with 4.24 Build 1)");
  plan.AddRule('=');
  plan.AddEmpty();
  // Trailing blanks are trimmed; for an all-blank text find_last_not_of gives npos, npos + 1 wraps
  // to 0, and the line is empty.
  plan.Add(root_->text.substr(0, root_->text.find_last_not_of(' ') + 1));
  plan.AddEmpty();
}

void TQueryStatement::ClosePlanFrame(TPlanReport& plan, uint32_t rows, double seconds) {
  plan.AddRule('=');
  plan.Add(">>>>> " + std::to_string(rows) + " rows affected in " + SecondsText(seconds) +
           " seconds");
  plan.AddRule('=');
}

// Milliseconds as a real number of seconds: "0.015", "2", "0".
std::string TQueryStatement::SecondsText(double seconds) {
  // Sub-millisecond parts are truncated. For 0.015 s this gives 15 ms, "0", then "1015" minus its
  // first digit, "015", so "0.015". For 2.5 s it gives 2500, "2", then "500" with its trailing
  // zeros trimmed to "5", so "2.5".
  const int64_t milliseconds = int64_t(seconds * 1000);
  std::string text = std::to_string(milliseconds / 1000);
  if (milliseconds % 1000 == 0) return text;
  std::string fraction = std::to_string(1000 + milliseconds % 1000).substr(1);
  fraction.erase(fraction.find_last_not_of('0') + 1);
  return text + "." + fraction;
}

void TQueryStatement::RaiseNotExecutable(std::string_view why) const {
  TDataEngine::Instance().RaiseError(TESSIL_SQLEXEC, {.detail = why});
}

TDataQuery* TQueryStatement::ParseSubQuery(TExpressionParser& parser) {
  // The sub-query becomes a child of the query being parsed and then the current query, so markers
  // and nested sub-queries inside it attach to it.
  TDataQuery& sub_query = parser.CurrentQuery()->AddSubQuery();
  sub_query.is_sub_query = true;
  parser.SetCurrentQuery(&sub_query);
  TStatementParser(parser, verifier_).ParseNestedSelect(sub_query);
  return &sub_query;
}

void TQueryStatement::CopyResultFlags() {
  const TDataQuery& root = *root_;
  live_ = root.live_requested;
  // Only an unqualified "*" as the sole column counts; "t.*" has a table name and does not.
  select_star_ = root.type == TStatementType::Select && root.columns.size() == 1 &&
                 root.columns[0].expression->kind == TExpKind::Column &&
                 root.columns[0].expression->column_name == "*" &&
                 root.columns[0].expression->table_name.empty();
  target_table_.clear();
  switch (root.type) {
    case TStatementType::Insert:
    case TStatementType::Update:
    case TStatementType::Delete:
      target_table_ = root.sources.front().table_name;
      break;
    default:
      // This relies on every table statement's enum value lying between CreateTable and DropIndex.
      if (root.type >= TStatementType::CreateTable && root.type <= TStatementType::DropIndex) {
        target_table_ = root.table.table_name;
      }
  }
}

// The checks that need only the parsed text; those that need open tables
// come with planning.
void TQueryStatement::VerifyQuery(TDataQuery& query) {
  // Sub-queries and branches are verified recursively before their parent's own checks.
  for (const auto& child : query.SubQueries())
    VerifyQuery(*child);
  for (const auto& branch : query.Branches())
    VerifyQuery(*branch);
  CheckSourceNames(query);
  if (query.type == TStatementType::Insert || query.type == TStatementType::Update) {
    VerifyChangeTargets(query, verifier_);
  }
}

// No two sources of a query may be known by the same name; the fault is
// reported at the source that had the name first.
void TQueryStatement::CheckSourceNames(const TDataQuery& query) const {
  for (size_t i = 1; i < query.sources.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      const TSourceTable& first = query.sources[j];
      // In "FROM a, b AS a", the second source's reference name matches the first source's table
      // name, and the fault is raised at the first source's position.
      if (!SameName(first.ReferenceName(), query.sources[i].ReferenceName())) continue;
      parser_.RaiseAt(sql_expected::kDuplicateSource + first.ReferenceName(), first.pos);
    }
  }
}

}  // namespace tessil
