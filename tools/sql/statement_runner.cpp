/*
 * Runs script statements against one database and reports on the standard streams. RunScriptFile
 * reads the whole file and hands it to RunScript. RunScript splits the text into statements and
 * passes each to Run. Run turns any exception from Execute into a false result and writes the
 * error. Execute prepares and executes one statement, then writes the plan, the rows and the
 * timing as the settings ask.
 */
#include "tools/sql/statement_runner.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>

#include "sql/query_statement.h"
#include "tools/sql/progress_bar.h"
#include "tools/sql/result_writer.h"

namespace tessil {
namespace {

void WritePlan(const std::vector<std::string>& plan) {
  for (const std::string& line : plan)
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

bool TStatementRunner::Run(const TScriptStatement& statement) {
  try {
    Execute(statement);
    return true;
  } catch (const std::exception& error) {
    // Flushing standard output first keeps rows already written ahead of the error text when both
    // streams go to one place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", error.what());
    return false;
  }
}

bool TStatementRunner::RunScript(std::string_view script, bool keep_going) {
  bool all_ran = true;
  for (const TScriptStatement& statement : ScriptStatements(script)) {
    if (Run(statement)) continue;
    all_ran = false;
    // all_ran stays false even under keep_going, so a single failure anywhere still makes the
    // script report false.
    if (!keep_going) break;
  }
  return all_ran;
}

bool TStatementRunner::RunScriptFile(const std::string& path, bool keep_going) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "tessil-sql: cannot read the script %s\n", path.c_str());
    return false;
  }
  std::ostringstream script;
  script << file.rdbuf();
  return RunScript(script.str(), keep_going);
}

void TStatementRunner::Execute(const TScriptStatement& statement) {
  TQueryStatement query(&database_);
  query.SetWantPlan(settings_.plan);
  query.Prepare(statement.text, statement.line, statement.column);
  TProgressBar progress;
  // What VERIFY, REPAIR and UPGRADE find goes out with the errors.
  const auto log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  std::unique_ptr<TQueryResult> result =
      query.Execute({.progress = progress.Callback(), .log = log});
  progress.Finish();
  if (settings_.plan) WritePlan(result->Plan());
  // Only a SELECT that fills no INTO table has rows to write; other statements report only through
  // the plan and timer lines.
  if (query.Type() == TStatementType::Select && query.Query()->into_table.empty()) {
    WriteResult(*result, *MakeResultWriter(settings_.mode, stdout));
  }
  // This comes after the rows, so the partial result is printed first and the notice follows it.
  if (progress.Stopped()) std::fprintf(stderr, "Interrupted: the rows read so far\n");
  if (settings_.timer) {
    std::fprintf(stderr, "%u rows affected in %.3f seconds\n", result->RowsAffected(),
                 result->ExecutionSeconds());
  }
}

}  // namespace tessil
