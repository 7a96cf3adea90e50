// The query's script, settings, preparation and opening. The script run
// itself is in tessil_query_run.cpp.
#include "components/tessil_query.h"

#include "components/query_param_names.h"
#include "components/tessil_database.h"
#include "components/tessil_query_data_link.h"
#include "consts/component_messages.h"
#include "engine/core/engine_error.h"
#include "framework/data_source.h"
#include "framework/framework_messages.h"
#include "sql/query_result.h"
#include "sql/query_statement.h"

namespace tessil {

TTESSILQuery::TTESSILQuery(TComponent* owner)
    : TTESSILDBDataSet(owner), data_link_(std::make_unique<TTESSILQueryDataLink>(*this)) {
  // Every edit of the lines, through SQL() or through SetSQL's Assign, reaches SQLChanged, so
  // Text, the script position and Params keep up with the script.
  sql_.OnChange = [this](TStringList&) { SQLChanged(); };
}

TTESSILQuery::~TTESSILQuery() {
  // Here rather than in the base's destructor: the result goes with the
  // members, which the base would outlive.
  CloseBeforeFreeing();
  // After the link is gone, no master notice can reach MasterChanged during the rest of
  // destruction.
  data_link_.reset();
  try {
    // DropStatement raises while a run is under way, so its error is swallowed here.
    DropStatement();
  } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor must not throw
  }
}

std::string TTESSILQuery::EngineVersion() const {
  return TTESSILDatabase::kEngineVersion;
}

// --- the script -----------------------------------------------------------------------

void TTESSILQuery::SetSQL(const TStringList& sql) {
  // Assigning the same lines does nothing, so the preparation and an open result are kept.
  if (sql.Lines() == sql_.Lines()) return;
  Close();
  DropStatement();
  // Assign fires OnChange and so SQLChanged, which closes, drops and parses the first statement
  // again.
  sql_.Assign(sql);
}

void TTESSILQuery::SQLChanged() {
  // A handler changed the script of the run under way: it takes effect
  // when the run ends.
  if (running_) {
    sql_changed_while_running_ = true;
    return;
  }
  // While loading, only Text is parsed and Params are left as they are.
  if (Loading()) {
    ResetScriptPosition();
    ParseCurrentStatement(false);
    return;
  }
  Close();
  DropStatement();
  ResetScriptPosition();
  // Params are built again only when ParamCheck is set.
  ParseCurrentStatement(param_check_);
}

void TTESSILQuery::ResetScriptPosition() {
  // A script "A; B" gives two statements, and the position goes back to A.
  statements_ = ScriptStatements(sql_.Text());
  position_ = 0;
}

void TTESSILQuery::ParseCurrentStatement(bool create_params) {
  TNamedStatement named;
  // Past the end, as with an empty script, named stays default-constructed and Text ends up empty,
  // which PrepareStatement rejects.
  if (position_ < statements_.size()) named = ReplaceParamNames(statements_[position_].text);
  statement_text_ = std::move(named.text);
  if (!create_params) return;
  // The old parameters are kept aside so values of names that appear again survive: ":id" in both
  // the old and the new statement keeps its value, and new names start without one.
  TTESSILParams previous = std::move(params_);
  params_ = TTESSILParams();
  for (std::string& name : named.param_names)
    params_.Add(std::move(name));
  params_.AssignValues(previous);
}

// --- parameters and settings ---------------------------------------------------------------

void TTESSILQuery::SetParams(const TParams& params) {
  params_.Assign(params);
}

void TTESSILQuery::SetDatabaseName(const std::string& name) {
  if (name == DatabaseName()) return;
  Close();
  DropStatement();
  TTESSILDBDataSet::SetDatabaseName(name);
}

void TTESSILQuery::SetSessionName(const std::string& name) {
  if (name == SessionName()) return;
  Close();
  DropStatement();
  TTESSILDBDataSet::SetSessionName(name);
}

void TTESSILQuery::SetRequestLive(bool live) {
  if (live == request_live_) return;
  Close();
  DropStatement();
  request_live_ = live;
}

void TTESSILQuery::SetMaxRowCount(int count) {
  // Any negative count means no limit: -5 is stored as -1, and RowLimit then gives nullopt.
  max_row_count_ = count < 0 ? -1 : count;
  if (statement_ == nullptr) return;
  // The limit is part of what the statement prepared.
  statement_->SetRowLimit(RowLimit());
  try {
    const TScriptStatement& place = statements_[position_];
    // The statement is prepared again at its own script place so that parse errors report its line
    // and column; on failure it is dropped, leaving the query unprepared.
    statement_->Prepare(statement_text_, place.line, place.column);
  } catch (...) {
    DropStatement();
    throw;
  }
}

std::optional<uint32_t> TTESSILQuery::RowLimit() const {
  if (max_row_count_ < 0) return std::nullopt;
  return static_cast<uint32_t>(max_row_count_);
}

void TTESSILQuery::SetReadOnly(bool read_only) {
  if (read_only == read_only_) return;
  // ReadOnly can change only on a closed query.
  CheckInactive();
  read_only_ = read_only;
}

bool TTESSILQuery::GetCanModify() const {
  return TTESSILDBDataSet::GetCanModify() && !read_only_;
}

TDataSource* TTESSILQuery::DataSource() const {
  return data_link_->DataSource();
}

void TTESSILQuery::SetDataSource(TDataSource* source) {
  // Follows the masters' own masters: none may be this query.
  for (TDataSource* step = source; step != nullptr;) {
    TDataSet* master = step->DataSet();
    if (master == this) throw EDatabaseError(kCircularDataLink);
    auto* query = dynamic_cast<TTESSILQuery*>(master);
    step = query != nullptr ? query->DataSource() : nullptr;
  }
  data_link_->SetDataSource(source);
}

void TTESSILQuery::MasterChanged() {
  // A closed query ignores the master; its next Open reads the master's values anyway.
  if (!Active()) return;
  DisableControls();
  try {
    const TDataSet* master = data_link_->DataSet();
    // A master that is closed or in dsSetKey leaves the detail's rows as they are.
    if (master != nullptr && master->Active() && master->State() != TDataSetState::dsSetKey) {
      Close();
      Open();
    }
  } catch (...) {
    // Controls are enabled again on both paths, so DisableControls stays paired.
    EnableControls();
    throw;
  }
  EnableControls();
}

// --- preparing -------------------------------------------------------------------------------

void TTESSILQuery::Prepare() {
  CheckInactive();
  PrepareStatement();
}

void TTESSILQuery::UnPrepare() {
  CheckInactive();
  DropStatement();
}

void TTESSILQuery::SetPrepared(bool prepared) {
  if (prepared) {
    Prepare();
  } else {
    UnPrepare();
  }
}

void TTESSILQuery::PrepareStatement() {
  // A repeated Prepare keeps the existing statement.
  if (statement_ != nullptr) return;
  if (statement_text_.empty()) throw EDatabaseError(kNoSQLStatement);
  // The flag is set first and cleared on any failure, so it is set exactly while statement_ holds
  // a statement.
  SetDBFlag(kPreparedFlag, true);
  try {
    auto statement = std::make_unique<TQueryStatement>(Database()->DataDirectory());
    statement->SetRequestLive(request_live_);
    statement->SetRowLimit(RowLimit());
    statement->SetWantPlan(true);
    const TScriptStatement& place = statements_[position_];
    statement->Prepare(statement_text_, place.line, place.column);
    // statement_ is assigned only after Prepare succeeds, so a parse error leaves the query
    // unprepared.
    statement_ = std::move(statement);
  } catch (...) {
    SetDBFlag(kPreparedFlag, false);
    throw;
  }
}

void TTESSILQuery::DropStatement() {
  // A handler of the run cannot drop the statement; the run itself uses ReleaseStatement.
  CheckNotRunning();
  ReleaseStatement();
}

void TTESSILQuery::ReleaseStatement() {
  if (statement_ == nullptr) return;
  statement_.reset();
  SetDBFlag(kPreparedFlag, false);
}

void TTESSILQuery::Disconnect() {
  Close();
  DropStatement();
}

// --- opening ----------------------------------------------------------------------------------

void TTESSILQuery::CheckNotRunning() const {
  if (running_) throw EDatabaseError(kDataSetOpen);
}

TDataCursor* TTESSILQuery::AcquireCursor() {
  CheckNotRunning();
  // ExecSQL has run the script already and opens on what it left.
  if (result_ == nullptr) RunScript();
  if (result_ == nullptr) return nullptr;
  // A canned result sets ReadOnly, and the setting stays after Close.
  if (!result_->Live()) read_only_ = true;
  return &result_->Cursor();
}

// A live result stands on the table's own cursor: the query shows only the
// selected columns, under the names the select list gives them.
void TTESSILQuery::InternalInitFieldDefs() {
  if (result_ == nullptr || !result_->Live()) {
    TTESSILDBDataSet::InternalInitFieldDefs();
    return;
  }
  ClearFieldDefs();
  const std::vector<TFieldDefinition>& fields = result_->Cursor().Fields();
  for (const TResultColumn& column : result_->Columns()) {
    // column.field counts from 1: field 3 reads fields[2], and at() throws for a number past the
    // end.
    TFieldDefinition field = fields.at(column.field - 1);
    field.name = column.name;
    AddFieldDef(field, static_cast<int>(column.field));
  }
}

void TTESSILQuery::DestroyCursor() {
  // The base lets go of the cursor first, because the cursor belongs to result_.
  TTESSILDBDataSet::DestroyCursor();
  result_.reset();
}

void TTESSILQuery::ExecSQL() {
  CheckInactive();
  CheckNotRunning();
  // Only an empty line list is refused here; an empty current statement fails later, in
  // PrepareStatement.
  if (sql_.Count() == 0) throw EDatabaseError(kNoSQLStatement);
  SetDBFlag(kExecFlag, true);
  try {
    RunScript();
    // last_type_ is the last statement prepared: for "SELECT ...; UPDATE ..." it is Update, so the
    // SELECT's result is dropped and the query stays closed.
    if (last_type_ == TStatementType::Select && result_ != nullptr) {
      Open();
    } else {
      result_.reset();
    }
  } catch (...) {
    result_.reset();
    SetDBFlag(kExecFlag, false);
    throw;
  }
  SetDBFlag(kExecFlag, false);
}

}  // namespace tessil
