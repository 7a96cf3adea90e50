// TSelectExecutor: runs one SELECT. It opens the source tables, binds and
// checks every expression of the query against them, takes the WHERE clause
// apart (filters answered by the tables' indexes, join conditions, the scan
// expression), orders the joins and either hands back the filtered cursor
// of the one source table (a live result) or builds a result table from the
// candidate rows (a canned result, TResultBuilder).
//
// States: made -> Execute (once) -> the result owns what it needs; the
// executor's sources close with it, but a live result keeps its cursor.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "expr/exp_lexer.h"
#include "expr/expression_verifier.h"
#include "sql/join_step.h"
#include "sql/query_result.h"
#include "sql/row_producer.h"
#include "sql/select_list.h"
#include "sql/select_row_host.h"
#include "sql/select_source.h"
#include "sql/where_split.h"

namespace tessil {

class TDataDirectory;
class TDataQuery;
class TFilter;
class TPlanReport;
class TResultTable;

struct TExecuteOptions {
  // Progress of reading the candidate rows; answering false stops reading.
  // The long table statements (ALTER TABLE, CREATE INDEX, OPTIMIZE, VERIFY,
  // REPAIR, UPGRADE, EXPORT, IMPORT) report through it too.
  TSelectProgress progress{};
  // Where the plan report goes; none is written without one.
  TPlanReport* plan = nullptr;
  // The table statements' steps (a text and its percent done) and log lines.
  std::function<void(const std::string& step, int percent)> step{};
  std::function<void(const std::string& line)> log{};
  // Asked before ALTER TABLE or CREATE INDEX loses data; without it they go on.
  TDataLossCallback data_lost{};
};

// The candidate rows of an UPDATE or DELETE (see PrepareChangeRows).
struct TChangeRows {
  std::unique_ptr<TRowProducer> producer;
  // The parts of the WHERE clause no index answers: the target's
  // un-optimized filter condition and the scan expression.
  std::vector<const TExpToken*> unoptimized;
};

class TSelectExecutor {
 public:
  TSelectExecutor(TDataQuery& query, TDataDirectory& directory, TParseErrorContext context);
  ~TSelectExecutor();

  // Raises TESSIL_SQLPARSE for a query the tables do not fit (unknown
  // columns, select-list checks), what opening and reading tables raise, and
  // TESSIL_SQLEXEC for what cannot be executed.
  std::unique_ptr<TQueryResult> Execute(const TExecuteOptions& options);

  // For UPDATE and DELETE (select_change_rows.cpp): opens the sources, the
  // first one (the target) read in physical order and always the driver,
  // reports the tables involved, checks the WHERE and ON conditions,
  // installs the filters and hands back the producer of the candidate rows.
  // Raises as Execute, and TESSIL_SQLPARSE when the target is the target of
  // a RIGHT OUTER JOIN.
  TChangeRows PrepareChangeRows(const TExecuteOptions& options);
  // The sources and what binds and evaluates expressions over their rows.
  TSelectSources& Sources() { return sources_; }
  TSelectRowHost& Host() { return host_; }
  TExpressionVerifier& Verifier() { return verifier_; }

 private:
  void OpenSources();
  bool BindColumn(TExpToken& column);
  void CheckConditions();
  // Raises TESSIL_SQLPARSE at a column whose correlation name names no
  // source.
  void CheckWhereCorrelationNames(const TExpToken& where) const;
  // Raises TESSIL_SQLPARSE at the table when the ON condition of source
  // `joined` does not read it, or reads a table joined after it.
  void CheckJoinTables(size_t joined, const TExpToken& condition) const;
  [[noreturn]] static void RaiseAtSource(const TSelectSource& source, const std::string& message);
  void ReverseRightJoin(size_t index);
  void RunSubQueries(const TExecuteOptions& options);
  bool LiveResultPossible() const;
  std::unique_ptr<TQueryResult> ExecuteLive();
  std::unique_ptr<TQueryResult> ExecuteCanned(const TExecuteOptions& options);
  void InstallFilters(TWhereParts& parts);
  TFilter* InstallFilter(TSelectSource& source, std::unique_ptr<TExpToken> condition);
  std::vector<size_t> JoinOrder() const;
  std::unique_ptr<TRowProducer> MakeProducer(TWhereParts& parts);
  std::vector<std::unique_ptr<TExpToken>> AttachJoinConditions(const std::vector<size_t>& order,
                                                               TWhereParts& parts);
  void MergeBranches(TResultTable& table, const TExecuteOptions& options);

  // --- the plan report (select_plan.cpp) ---------------------------------------
  void ReportTables();
  void ReportWhereHeading(const TExpToken& where);
  void ReportFilter(const TSelectSource& source, const TFilter& filter);
  void ReportSubQuery(const TDataQuery& sub, TQueryResult& answer, const uint8_t* probe);
  void NoteDeclaredJoins(const TWhereParts& parts);
  void DescribeJoins(const std::vector<size_t>& order, const std::vector<std::string>& conditions,
                     const std::vector<TJoinKind>& kinds);
  void ReportJoinOrder(const std::vector<size_t>& order, const TRowProducer& producer);
  void ReportScanAndJoins();
  void OpenFrame(const std::string& title, const std::string& text);
  void CloseFrame();

  TDataQuery& query_;
  TDataDirectory& directory_;
  TParseErrorContext context_;
  TExpressionVerifier verifier_;
  TSelectSources sources_;
  TSelectRowHost host_{sources_};
  std::unique_ptr<TSelectList> list_;
  std::unique_ptr<TExpToken> where_;
  // Per source: its ON condition and how it is joined.
  std::vector<std::unique_ptr<TExpToken>> on_conditions_;
  std::vector<TJoinKind> join_kinds_;
  std::unique_ptr<TExpToken> scan_;
  bool right_reversed_ = false;
  // The first source drives whatever the row counts (UPDATE and DELETE).
  bool keep_driver_ = false;
  TPlanReport* plan_ = nullptr;
  std::vector<size_t> declared_order_;
  std::vector<std::string> declared_conditions_;
  std::vector<TJoinKind> declared_kinds_;
  // The result of every IN sub-query, by its query.
  std::unordered_map<const TDataQuery*, std::unique_ptr<TQueryResult>> sub_results_;
};

}  // namespace tessil
