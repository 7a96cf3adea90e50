// TQueryStatement: one prepared SQL statement. It owns the expression parser
// and checker that all queries of the statement share, the root query and the
// parameter list ("?" markers in the order they were met).
//
// Life cycle: construct with the database folder -> set the live-result
// request and the row limit -> Prepare (parse and verify) -> read the type,
// parameters, result flags and target table. A failed Prepare leaves nothing
// prepared; Prepare may be called again with new text.
//
// Invariants:
//   1. Every parameter node belongs to a tree of the root query.
//   2. Prepared() is true only after a Prepare that did not raise.
//   3. Execute works on copies of the query's trees: a prepared statement
//      can be executed again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/safe_object.h"
#include "expr/expression_owner.h"
#include "expr/expression_parser.h"
#include "expr/expression_verifier.h"
#include "sql/data_query.h"
#include "sql/query_result.h"
#include "sql/select_executor.h"

namespace tessil {

class TDataDirectory;
class TPlanReport;

class TQueryStatement : public TSafeObject, public TExpressionOwner {
 public:
  // `directory` may be null while only parsing (tests, tools).
  explicit TQueryStatement(TDataDirectory* directory);

  void SetRequestLive(bool request_live) { request_live_ = request_live; }
  void SetRowLimit(std::optional<uint32_t> row_limit) { row_limit_ = row_limit; }
  // Execute then writes the plan report into the result.
  void SetWantPlan(bool want_plan) { want_plan_ = want_plan; }

  // Parses and verifies `text`, whose first character stands at `line` and
  // `column`. Raises TESSIL_SQLPARSE with the line and column of the fault.
  void Prepare(std::string_view text, uint32_t line, uint32_t column);

  bool Prepared() const { return root_ != nullptr; }
  TDataDirectory* Directory() const { return directory_; }
  // Unknown while nothing is prepared.
  TStatementType Type() const { return root_ ? root_->type : TStatementType::Unknown; }
  // Null while nothing is prepared.
  const TDataQuery* Query() const { return root_.get(); }
  const std::vector<TExpToken*>& Params() const { return params_; }
  bool Live() const { return live_; }
  // The select list was a single "*".
  bool SelectStar() const { return select_star_; }
  // The first source of INSERT, UPDATE and DELETE, the named table of the
  // table statements; empty for the others.
  const std::string& TargetTable() const { return target_table_; }

  // Runs the prepared statement and hands back its result: for a SELECT a
  // cursor over the rows (live or canned); for INSERT, UPDATE and DELETE
  // the rows changed; a table definition, maintenance or transaction
  // statement gives a result without rows; every result tells the time
  // taken and, when asked, the plan. Raises TESSIL_SQLEXEC when nothing is
  // prepared, without a database, for a statement that does not run yet,
  // and for a value that does not convert to its column; TESSIL_SQLPARSE
  // for a statement that does not fit its tables; and what opening, reading
  // and changing the tables raise. A failed execution leaves no result
  // behind, and a failed data change leaves the table as its transaction
  // rules say (only the intervals of COMMIT INTERVAL committed before the
  // failure).
  std::unique_ptr<TQueryResult> Execute(const TExecuteOptions& options = {});

  // --- TExpressionOwner ---------------------------------------------------------
  void AddParameter(TExpToken& marker) override { params_.push_back(&marker); }
  TDataQuery* ParseSubQuery(TExpressionParser& parser) override;

 private:
  std::unique_ptr<TQueryResult> ExecuteSelect(const TExecuteOptions& options);
  // Returns the rows changed.
  uint32_t ExecuteChange(const TExecuteOptions& options);
  std::unique_ptr<TQueryResult> ExecuteTableStatement(const TExecuteOptions& options);
  // The plan's lines before and after what the statement's steps write.
  void OpenPlanFrame(TPlanReport& plan) const;
  static void ClosePlanFrame(TPlanReport& plan, uint32_t rows, double seconds);
  void CopyResultFlags();
  // Children first, then the query's own checks.
  void VerifyQuery(TDataQuery& query);
  void CheckSourceNames(const TDataQuery& query) const;
  [[noreturn]] void RaiseNotExecutable(std::string_view why) const;
  static std::string SecondsText(double seconds);

  TDataDirectory* directory_;
  TExpressionParser parser_{this};
  TExpressionVerifier verifier_;
  std::unique_ptr<TDataQuery> root_;
  std::vector<TExpToken*> params_;
  bool request_live_ = false;
  bool want_plan_ = false;
  std::optional<uint32_t> row_limit_;
  bool live_ = false;
  bool select_star_ = false;
  std::string target_table_;
};

}  // namespace tessil
