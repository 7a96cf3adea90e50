// TTESSILQuery: the dataset that runs SQL. Its SQL text is a script of
// statements separated by ";"; each statement's named parameters (":name")
// become "?" markers, and the statements are prepared and run in turn with
// the values of Params. When the last statement that yields rows leaves a
// result, the query opens on that result's cursor: a live result (the
// source table's own cursor) can be edited, a canned one (a temporary
// result table) is read-only and sets ReadOnly.
//
// States: closed and unprepared -> Prepare -> prepared (a statement object
// for the current statement) -> Open or ExecSQL -> open (the result of the
// last statement, dataset active). Close keeps the preparation; a change of
// SQL, DatabaseName, SessionName or RequestLive, or the database closing,
// unprepares.
//
// Script position: the statement that Prepare and the next run start from.
// A run walks the statements from it; one that fails may be run again from
// the position saved before it (OnQueryError answering aaRetry). After a
// run of several statements the position is back at the first.
//
// Master-detail: with DataSource set, parameters that are not Bound take the
// values of the master's fields of the same names before each statement,
// and an open query is closed and reopened when the master moves.
//
// Misuse raises EDatabaseError: "No SQL statement available" (empty SQL or
// statement), "No parameter type for parameter '%s'", "Invalid value for
// parameter '%s'" (a value its type cannot hold), "Circular data links are
// not allowed", "Error creating table handle" (Open of a script that yields
// no rows), "Field '%s' not found" (a master without a parameter's field),
// "Cannot perform this operation on an open dataset" (also for a handler
// that would unprepare, rename or rerun the query during its run), and the
// dataset's own state errors. A statement's engine errors
// (TESSIL_SQLPARSE with line and column, TESSIL_SQLEXEC and the rest) reach
// the caller unless OnQueryError handles them.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "components/tessil_database.h"
#include "components/tessil_db_data_set.h"
#include "components/tessil_params.h"
#include "framework/string_list.h"
#include "sql/script_splitter.h"
#include "sql/statement_types.h"

namespace tessil {

class TDataSource;
class TQueryResult;
class TQueryStatement;
struct TExecuteOptions;
class TTESSILQueryDataLink;

// What OnQueryError decides about a failed statement.
enum class TAbortAction { aaContinue, aaRetry, aaAbort };

class TTESSILQuery : public TTESSILDBDataSet {
 public:
  using TNotifyEvent = std::function<void(TTESSILQuery& sender)>;
  using TAbortProgressEvent =
      std::function<void(TTESSILQuery& sender, uint16_t percent_done, bool& abort)>;
  using TAbortErrorEvent =
      std::function<void(TTESSILQuery& sender, const std::exception& error, TAbortAction& action)>;

  explicit TTESSILQuery(TComponent* owner = nullptr);
  ~TTESSILQuery() override;

  // The database component's.
  std::string EngineVersion() const;
  void SetEngineVersion(const std::string&) {}  // read-only in effect

  // --- the script --------------------------------------------------------------------
  // Any change of the lines closes and unprepares the query and parses the
  // first statement again (re-creating Params when ParamCheck is set).
  TStringList& SQL() { return sql_; }
  const TStringList& SQL() const { return sql_; }
  // Copies `sql`'s lines when they differ.
  void SetSQL(const TStringList& sql);
  // The current statement, its markers in place of the parameter names.
  const std::string& Text() const { return statement_text_; }

  // --- parameters -----------------------------------------------------------------------
  TTESSILParams& Params() { return params_; }
  const TTESSILParams& Params() const { return params_; }
  // Replaces the parameters by copies of `params`.
  void SetParams(const TParams& params);
  size_t ParamCount() const { return params_.Count(); }
  // Raises "Parameter '%s' not found".
  TParam& ParamByName(std::string_view name) const { return params_.ParamByName(name); }
  bool ParamCheck() const { return param_check_; }
  void SetParamCheck(bool check) { param_check_ = check; }

  // --- settings ---------------------------------------------------------------------------
  // Each closes and unprepares the query first.
  void SetDatabaseName(const std::string& name);
  void SetSessionName(const std::string& name);
  bool RequestLive() const { return request_live_; }
  // Unprepares the query (the statement is made with the request).
  void SetRequestLive(bool live);
  // At most this many rows in a result; -1 for no limit. Reaches a prepared
  // statement at once.
  int MaxRowCount() const { return max_row_count_; }
  void SetMaxRowCount(int count);
  bool ReadOnly() const { return read_only_; }
  // Requires a closed query.
  void SetReadOnly(bool read_only);
  // The master dataset's source; raises "Circular data links are not
  // allowed" for a source whose dataset leads back to this query.
  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);

  // --- running ----------------------------------------------------------------------------
  // Both require a closed query. Prepare raises "No SQL statement
  // available" for an empty current statement and the statement's parse
  // errors.
  void Prepare();
  void UnPrepare();
  bool Prepared() const { return statement_ != nullptr; }
  void SetPrepared(bool prepared);
  // Runs the whole script; when the last statement prepared is a SELECT,
  // the query opens on its result. Requires a closed query.
  void ExecSQL();
  // The statement object of the current statement; nullptr unprepared.
  TQueryStatement* Statement() const { return statement_.get(); }

  // --- what the last run reported ------------------------------------------------------------
  // The plan of the last statement run.
  const TStringList& Plan() const { return plan_; }
  // The sum of the row counts of the statements of the last run.
  int64_t RowsAffected() const { return rows_affected_; }
  // The sum of their times, in seconds.
  double ExecutionTime() const { return execution_time_; }

  // --- streams (each requires an open query and acts on its cursor; an
  // import or load also a live, writable result) ------------------------------------------
  // Inserts the records of a delimited text file; the records before a
  // faulty line stay. Answers the records imported.
  int64_t ImportTable(const std::string& file_name, TTextTransferOptions options = {});
  // Writes the query's rows to a delimited text file; answers how many.
  int64_t ExportTable(const std::string& file_name, TTextTransferOptions options = {});
  std::vector<uint8_t> SaveToStream(bool with_identity = false);
  void LoadFromStream(std::span<const uint8_t> stream, bool with_identity = false);

  // --- provider support ------------------------------------------------------------------------
  void PSExecute() { ExecSQL(); }
  // The one table a SELECT reads, and the columns of its ORDER BY
  // separated by ";"; empty when the current statement has none (or does
  // not parse).
  std::string PSGetTableName() const;
  std::string PSGetDefaultOrder() const;
  TParams PSGetParams() const;
  // Assigns the parameters (when any are given) and closes the query.
  void PSSetParams(const TParams& params);
  // Replaces the SQL text unless `text` is empty.
  void PSSetCommandText(const std::string& text);

  // --- events ------------------------------------------------------------------------------------
  // Progress of SELECT, INSERT, UPDATE and DELETE; setting abort stops it.
  TAbortProgressEvent OnQueryProgress;
  // Before a SELECT, INSERT, UPDATE or DELETE runs, when there are
  // parameters.
  TNotifyEvent OnGetParams;
  // Around each statement of the script.
  TNotifyEvent BeforeExecute, AfterExecute;
  TAbortErrorEvent OnQueryError;

  // The master moved or opened (called by the data link).
  void MasterChanged();
  // Closes and unprepares (the database is closing).
  void Disconnect() override;

 protected:
  // Runs the script; the cursor of the last statement that gave rows.
  TDataCursor* AcquireCursor() override;
  // Closes the dataset's use of the cursor and drops the result.
  void DestroyCursor() override;
  bool GetCanModify() const override;
  void InternalInitFieldDefs() override;

 private:
  // Database flags: a prepared statement holds the database, and so does
  // ExecSQL while it runs.
  static constexpr size_t kPreparedFlag = 1;
  static constexpr size_t kExecFlag = 2;

  void SQLChanged();
  // Parses the statement at the script position into Text and, when
  // `create_params` is set, Params (values of equal names kept).
  void ParseCurrentStatement(bool create_params);
  void ResetScriptPosition();
  // Prepare and UnPrepare without the state check (a run, a close).
  void PrepareStatement();
  void DropStatement();
  // DropStatement without the check, for the run itself.
  void ReleaseStatement();
  // Raises "Cannot perform this operation on an open dataset" while a run
  // is under way (a handler of the run).
  void CheckNotRunning() const;
  std::optional<uint32_t> RowLimit() const;
  // --- the script run (tessil_query_run.cpp) ---------------------------------------------
  enum class TStepOutcome { kContinue, kRetry, kAbort };
  void RunScript();
  void RunStatements();
  void EndRun();
  TStepOutcome RunCurrentStatement();
  void ExecuteStatement();
  void AttachTableEvents(TStatementType type, TExecuteOptions& options);
  void AttachEvents(const TProgressEvent& progress, const TLogEvent& log, TExecuteOptions& options);
  void AttachDatabaseEvents(const TTESSILDatabase::TSteppedProgressEvent& progress,
                            const TTESSILDatabase::TLogEvent& log, TExecuteOptions& options);
  void NoteTransaction(TStatementType type);
  void RollbackScriptTransaction();
  void TakeMasterValues();
  // Runs an import or load and shows its rows, also when it fails part-way.
  void RunInsertingOperation(const std::function<void()>& operation);
  void DefaultTransferFields(TTextTransferOptions& options, bool import) const;

  TStringList sql_;
  TTESSILParams params_;
  TStringList plan_;
  std::unique_ptr<TQueryStatement> statement_;
  std::unique_ptr<TQueryResult> result_;
  std::unique_ptr<TTESSILQueryDataLink> data_link_;
  std::vector<TScriptStatement> statements_;
  size_t position_ = 0;  // the statement Prepare and the next run start from
  std::string statement_text_;
  int64_t rows_affected_ = 0;
  double execution_time_ = 0;
  int max_row_count_ = -1;
  bool param_check_ = true;
  bool request_live_ = false;
  bool read_only_ = false;
  // The type of the statement prepared last.
  TStatementType last_type_ = TStatementType::Unknown;
  // The run has started a transaction that it has not ended.
  bool script_transaction_ = false;
  bool running_ = false;
  bool sql_changed_while_running_ = false;
};

}  // namespace tessil
