// TSelectExecutor: the candidate rows of an UPDATE or DELETE. The sources
// are opened and the WHERE clause is taken apart as for a SELECT, with two
// differences: the target (the first source) drives the joins whatever the
// row counts, so that each of its rows is met once and in turn, and it is
// read in physical order, where a change never moves a record (in an index
// order a changed key would move the record ahead of the reading and have
// it changed twice). Only the "Tables Involved" section goes to the plan;
// the caller reports what no index answers.
#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/tables/data_directory.h"
#include "sql/data_query.h"
#include "sql/select_executor.h"

namespace tessil {

TChangeRows TSelectExecutor::PrepareChangeRows(const TExecuteOptions& options) {
  for (const TJoinExpression& join : query_.joins) {
    if (join.type != TJoinType::RightOuter || join.source_number != 2) continue;
    const TSourceTable& target = query_.sources.front();
    TDataEngine::Instance().RaiseError(
        TESSIL_SQLPARSE,
        {.database = directory_.DatabaseName(),
         .detail = target.table_name + " table cannot be the target of a RIGHT OUTER JOIN",
         .line = target.pos.line,
         .column = target.pos.column});
  }
  plan_ = options.plan;
  keep_driver_ = true;
  OpenSources();
  ReportTables();
  plan_ = nullptr;
  sources_.front()->Cursor().SwitchIndexNumber(kNaturalOrder);
  RunSubQueries(options);
  CheckConditions();
  std::vector<bool> outer_targets(sources_.size());
  for (size_t i = 0; i < sources_.size(); ++i)
    outer_targets[i] = join_kinds_[i] == TJoinKind::kLeftOuter;
  TWhereParts parts = SplitWhere(std::move(where_), sources_, outer_targets);
  scan_ = std::move(parts.scan);
  TChangeRows rows;
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (parts.filters[i] == nullptr) continue;
    const TFilter* filter = InstallFilter(*sources_[i], std::move(parts.filters[i]));
    if (i == 0 && filter->Level() == TFilterLevel::kUnoptimized) {
      rows.unoptimized.push_back(filter->Condition());
    }
  }
  rows.producer = MakeProducer(parts);
  rows.producer->SetProgress(options.progress, directory_.Session().ProgressStep());
  if (scan_ != nullptr) rows.unoptimized.push_back(scan_.get());
  return rows;
}

}  // namespace tessil
