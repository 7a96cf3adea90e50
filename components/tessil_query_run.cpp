// The query's script run: each statement from the script position prepared,
// given its parameters and callbacks, executed, and its outcome added up;
// OnQueryError deciding about a statement that fails.
#include <exception>
#include <utility>

#include "components/tessil_database.h"
#include "components/tessil_query.h"
#include "components/tessil_query_data_link.h"
#include "engine/tables/data_directory.h"
#include "framework/field.h"
#include "sql/query_result.h"
#include "sql/query_statement.h"
#include "sql/select_executor.h"

namespace tessil {
namespace {

// The statement kinds that get OnQueryProgress, OnGetParams and master values; all others get
// their table events.
bool ReadsOrChangesRows(TStatementType type) {
  return type == TStatementType::Select || type == TStatementType::Insert ||
         type == TStatementType::Update || type == TStatementType::Delete;
}

}  // namespace

void TTESSILQuery::RunScript() {
  // The totals start again, so RowsAffected and ExecutionTime cover only this run.
  rows_affected_ = 0;
  execution_time_ = 0;
  result_.reset();
  script_transaction_ = false;
  // EndRun clears running_ on both paths; until then the handlers meet CheckNotRunning.
  running_ = true;
  try {
    RunStatements();
  } catch (...) {
    EndRun();
    throw;
  }
  EndRun();
}

// A script of several statements is ready to run again from its first; a
// script changed during the run is taken up now.
void TTESSILQuery::EndRun() {
  running_ = false;
  // The flag is read and cleared in one step.
  if (std::exchange(sql_changed_while_running_, false)) {
    ReleaseStatement();
    ResetScriptPosition();
    ParseCurrentStatement(param_check_);
    return;
  }
  // A single-statement script keeps its prepared statement for the next Open; "A; B" ends with the
  // statement released, the position at 0 and Text showing A.
  if (statements_.size() <= 1) return;
  ReleaseStatement();
  position_ = 0;
  ParseCurrentStatement(param_check_);
}

void TTESSILQuery::RunStatements() {
  for (;;) {
    // A retry runs the same statement again from the saved position.
    const size_t saved_position = position_;
    const TStepOutcome outcome = RunCurrentStatement();
    if (outcome == TStepOutcome::kAbort) return;
    if (outcome == TStepOutcome::kRetry) {
      position_ = saved_position;
      continue;
    }
    // After the last statement the loop ends with that statement still prepared.
    if (position_ + 1 >= statements_.size()) return;
    ++position_;
    ParseCurrentStatement(param_check_);
    // An empty statement ends the run without running the statements after it.
    if (statement_text_.empty()) return;
    // Released only after the position moves, so the next pass prepares the new statement.
    ReleaseStatement();
  }
}

TTESSILQuery::TStepOutcome TTESSILQuery::RunCurrentStatement() {
  try {
    PrepareStatement();
    // Set before the statement runs, so ExecSQL sees the type of the last statement prepared, even
    // one that failed.
    last_type_ = statement_->Type();
    if (BeforeExecute) BeforeExecute(*this);
    plan_.Clear();
    ExecuteStatement();
    // Only a statement that succeeded changes the script's transaction state.
    NoteTransaction(last_type_);
  } catch (const std::exception& error) {
    if (!OnQueryError) {
      RollbackScriptTransaction();
      throw;
    }
    // A handler that leaves the action unset aborts the run.
    TAbortAction action = TAbortAction::aaAbort;
    OnQueryError(*this, error, action);
    if (action == TAbortAction::aaAbort) {
      RollbackScriptTransaction();
      return TStepOutcome::kAbort;
    }
    // AfterExecute runs after a handled failure too, whether the run continues or retries.
    if (AfterExecute) AfterExecute(*this);
    return action == TAbortAction::aaRetry ? TStepOutcome::kRetry : TStepOutcome::kContinue;
  }
  if (AfterExecute) AfterExecute(*this);
  return TStepOutcome::kContinue;
}

void TTESSILQuery::ExecuteStatement() {
  TExecuteOptions options;
  if (ReadsOrChangesRows(last_type_)) {
    if (OnQueryProgress) {
      options.progress = [this](int percent) {
        bool abort = false;
        OnQueryProgress(*this, static_cast<uint16_t>(percent), abort);
        // A handler that sets abort makes the callback return false.
        return !abort;
      };
    }
    // OnGetParams runs first, so TakeMasterValues fills only the parameters it left unbound.
    if (params_.Count() > 0 && OnGetParams) OnGetParams(*this);
    if (DataSource() != nullptr) TakeMasterValues();
  } else {
    AttachTableEvents(last_type_, options);
  }
  // The values are bound last, after both sources have set them.
  params_.BindTo(*statement_);
  std::unique_ptr<TQueryResult> result = statement_->Execute(options);
  if (result == nullptr) return;
  rows_affected_ += result->RowsAffected();
  execution_time_ += result->ExecutionSeconds();
  for (const std::string& line : result->Plan())
    plan_.Add(line);
  // Only a SELECT's result is kept, so a later UPDATE leaves an earlier SELECT's result in place.
  if (last_type_ == TStatementType::Select) result_ = std::move(result);
}

// The events of the table statements: a progress and a log event each
// (ALTER TABLE also asks OnDataLost); BACKUP and RESTORE report their steps
// and messages through the database's events.
void TTESSILQuery::AttachTableEvents(TStatementType type, TExecuteOptions& options) {
  switch (type) {
    case TStatementType::AlterTable:
      AttachEvents(OnAlterProgress, {}, options);
      // Only data_lost is taken from callbacks built with no progress or log event.
      options.data_lost = EventCallbacks({}, {}).data_lost;
      return;
    case TStatementType::OptimizeTable:
      return AttachEvents(OnOptimizeProgress, {}, options);
    case TStatementType::ExportTable:
      return AttachEvents(OnExportProgress, {}, options);
    case TStatementType::ImportTable:
      return AttachEvents(OnImportProgress, {}, options);
    case TStatementType::VerifyTable:
      return AttachEvents(OnVerifyProgress, OnVerifyLog, options);
    case TStatementType::RepairTable:
      return AttachEvents(OnRepairProgress, OnRepairLog, options);
    case TStatementType::UpgradeTable:
      return AttachEvents(OnUpgradeProgress, OnUpgradeLog, options);
    case TStatementType::CreateIndex:
      return AttachEvents(OnIndexProgress, {}, options);
    case TStatementType::Backup:
      return AttachDatabaseEvents(Database()->OnBackupProgress, Database()->OnBackupLog, options);
    case TStatementType::Restore:
      return AttachDatabaseEvents(Database()->OnRestoreProgress, Database()->OnRestoreLog, options);
    default:
      return;
  }
}

void TTESSILQuery::AttachEvents(const TProgressEvent& progress, const TLogEvent& log,
                                TExecuteOptions& options) {
  const TCursorCallbacks callbacks = EventCallbacks(progress, log);
  if (callbacks.progress) {
    // Table statements always continue; their progress cannot abort.
    options.progress = [report = callbacks.progress](int percent) {
      report(percent);
      return true;
    };
  }
  options.log = callbacks.message;
}

void TTESSILQuery::AttachDatabaseEvents(const TTESSILDatabase::TSteppedProgressEvent& progress,
                                        const TTESSILDatabase::TLogEvent& log,
                                        TExecuteOptions& options) {
  TTESSILDatabase& database = *Database();
  if (progress) {
    // The database is captured by reference, so it must outlive the statement's execution.
    options.step = [&database, progress](const std::string& step, int percent) {
      progress(database, step, static_cast<uint16_t>(percent));
    };
  }
  if (log) {
    options.log = [&database, log](const std::string& line) { log(database, line); };
  }
}

void TTESSILQuery::NoteTransaction(TStatementType type) {
  if (type == TStatementType::StartTransaction) script_transaction_ = true;
  if (type == TStatementType::Rollback || type == TStatementType::Commit) {
    script_transaction_ = false;
  }
}

void TTESSILQuery::RollbackScriptTransaction() {
  if (!script_transaction_) return;
  // The flag is cleared first, and the rollback happens only if the database is still in a
  // transaction.
  script_transaction_ = false;
  TTESSILDatabase* database = Database();
  if (database != nullptr && database->InTransaction()) database->Rollback();
}

// Parameters the caller did not bind take the master's values of the same
// names.
void TTESSILQuery::TakeMasterValues() {
  TDataSet* master = data_link_->DataSet();
  if (master == nullptr || !master->Active()) return;
  for (size_t i = 0; i < params_.Count(); ++i) {
    TParam& param = params_[i];
    if (param.Bound()) continue;
    // A master without a field of the parameter's name raises.
    const TField& field = master->FieldByName(param.Name());
    param.SetValue(field.Value());
    param.SetDataType(field.DataType());
    // The parameter stays unbound, so the next statement or run takes the master's current value
    // again.
    param.SetBound(false);
  }
}

}  // namespace tessil
