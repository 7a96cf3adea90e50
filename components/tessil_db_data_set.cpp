/*
 * Ties a dataset's use of its database to a set of flags. Setting the first flag opens the named
 * database through the session and registers the dataset as a client; clearing the last one
 * unregisters it and closes the database. Opening the cursor and provider transactions each hold
 * their own flag, and the destructor drops both. A statement opens the database only for the
 * length of the call.
 */
#include "components/tessil_db_data_set.h"

#include "components/tessil_database.h"
#include "components/tessil_engine.h"
#include "components/tessil_session.h"
#include "consts/component_messages.h"
#include "engine/core/engine_error.h"
#include "engine/core/names.h"

namespace tessil {

TTESSILDBDataSet::TTESSILDBDataSet(TComponent* owner) : TTESSILDataSet(owner) {
  if (owner == nullptr) return;
  // The loop does not stop early, so the last sibling session with an auto session name wins.
  for (TComponent* sibling : owner->Components()) {
    auto* session = dynamic_cast<TTESSILSession*>(sibling);
    if (session != nullptr && session->AutoSessionName()) session_name_ = session->SessionName();
  }
}

TTESSILDBDataSet::~TTESSILDBDataSet() {
  CloseBeforeFreeing();
  // A transaction of the provider interface left open lets go too.
  if (database_ != nullptr) SetDBFlag(kTransactionFlag, false);
}

void TTESSILDBDataSet::CloseBeforeFreeing() noexcept {
  try {
    Close();
  } catch (...) {
    // A handler refused the close: the freed dataset still lets go of its
    // cursor and of its database, which would otherwise keep it as a client.
    try {
      CloseCursor();
    } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor must not throw
    }
  }
}

void TTESSILDBDataSet::CheckNoDatabase() const {
  if (database_ != nullptr) throw EDatabaseError(kDatabaseOpen);
}

void TTESSILDBDataSet::SetDatabaseName(const std::string& name) {
  if (name == database_name_) return;
  Close();
  // Close has cleared the cursor flag, so a database still held here means another flag is set,
  // such as a provider transaction.
  CheckNoDatabase();
  database_name_ = name;
}

void TTESSILDBDataSet::SetSessionName(const std::string& name) {
  if (name == session_name_) return;
  Close();
  CheckNoDatabase();
  session_name_ = name;
}

void TTESSILDBDataSet::SetDBFlag(size_t flag, bool value) {
  if (value == db_flags_.test(flag)) return;
  // Only the step from no flags to one opens the database. Example: setting flag 0 and then flag 6
  // opens it once.
  if (value && db_flags_.none()) {
    TTESSILSession& session = TTESSILEngine::Instance().GetSession(session_name_);
    database_ = &session.OpenDatabase(database_name_);
    database_->RegisterClient(*this);
  }
  db_flags_.set(flag, value);
  // Only clearing the last set flag lets go. With flags 0 and 6 set, clearing 0 keeps the
  // database.
  if (!value && db_flags_.none() && database_ != nullptr) {
    TTESSILDatabase* database = std::exchange(database_, nullptr);
    database->UnRegisterClient(*this);
    database->Session().CloseDatabase(*database);
  }
}

void TTESSILDBDataSet::OpenCursor() {
  // Set before the cursor opens, so the database is open while the base class opens it; a failure
  // clears the flag again.
  SetDBFlag(kCursorFlag, true);
  try {
    TTESSILDataSet::OpenCursor();
  } catch (...) {
    SetDBFlag(kCursorFlag, false);
    throw;
  }
}

void TTESSILDBDataSet::CloseCursor() {
  TTESSILDataSet::CloseCursor();
  // Cleared after the cursor closed, so the database outlives its cursor.
  SetDBFlag(kCursorFlag, false);
}

void TTESSILDBDataSet::PSStartTransaction() {
  // Setting the flag first is what gives database_ a value for the call below.
  SetDBFlag(kTransactionFlag, true);
  database_->StartTransaction();
}

void TTESSILDBDataSet::PSEndTransaction(bool commit) {
  // Without a held database there is no transaction to end.
  if (database_ == nullptr) return;
  if (commit) {
    database_->Commit();
  } else {
    database_->Rollback();
  }
  SetDBFlag(kTransactionFlag, false);
}

int64_t TTESSILDBDataSet::PSExecuteStatement(const std::string& sql, const TParams& params) {
  TTESSILSession& session = TTESSILEngine::Instance().GetSession(session_name_);
  // Opened for this call only, and closed again whether Execute succeeds or raises.
  TTESSILDatabase& database = session.OpenDatabase(database_name_);
  int64_t rows = 0;
  try {
    rows = database.Execute(sql, &params);
  } catch (...) {
    session.CloseDatabase(database);
    throw;
  }
  session.CloseDatabase(database);
  return rows;
}

bool TTESSILDBDataSet::PSInTransaction() const {
  // Looks up without opening anything: a missing session or database means no transaction.
  TTESSILSession* session = TTESSILEngine::Instance().FindSession(session_name_);
  TTESSILDatabase* database = session != nullptr ? session->FindDatabase(database_name_) : nullptr;
  return database != nullptr && database->InTransaction();
}

}  // namespace tessil
