/*
 * Manages one database component's binding to a session and its open folder object. The
 * constructor binds it to a session found from its owner. The setters insist on a closed database
 * and on a name no other database of the session holds. DoConnect has the session's engine session
 * open the folder. DoDisconnect first closes every client dataset, then closes the folder or, for
 * a wrapper, only forgets it. Transactions and Execute work through the open folder and a query.
 */
#include "components/tessil_database.h"

#include <memory>
#include <utility>

#include "components/tessil_engine.h"
#include "components/tessil_query.h"
#include "components/tessil_session.h"
#include "consts/component_messages.h"
#include "engine/core/data_session.h"
#include "engine/core/engine_error.h"
#include "engine/core/names.h"
#include "engine/tables/data_directory.h"
#include "framework/data_set.h"

namespace tessil {
namespace {

// Any slash, backslash or colon makes a name a path, e.g. "data/main" or "C:x"; SetDatabaseName
// rejects these for databases that are not temporary.
bool IsPath(const std::string& name) {
  return name.find_first_of("/\\:") != std::string::npos;
}

// A name or folder without trailing separators; a lone root stays.
std::string WithoutTrailingSeparators(std::string text) {
  // Only '/' is stripped, and never the last remaining character: "/" stays "/" and "data//"
  // becomes "data".
  while (text.size() > 1 && text.back() == '/')
    text.pop_back();
  return text;
}

// The engine's default session, or the auto-named session of `owner`.
TTESSILSession& SessionFor(TComponent* owner) {
  // An owner that is itself a session is used directly. Otherwise the first sibling session with
  // an auto session name is taken. Failing both, the engine's default session is used, and
  // GetSession raises when there is none.
  if (auto* session = dynamic_cast<TTESSILSession*>(owner)) return *session;
  if (owner != nullptr) {
    for (TComponent* sibling : owner->Components()) {
      auto* session = dynamic_cast<TTESSILSession*>(sibling);
      if (session != nullptr && session->AutoSessionName()) return *session;
    }
  }
  return TTESSILEngine::Instance().GetSession({});
}

}  // namespace

TTESSILDatabase::TTESSILDatabase(TComponent* owner, bool temporary)
    : TCustomConnection(owner), temporary_(temporary) {
  // Binding registers the database with its session, so the session can find it by name from the
  // start.
  BindToSession(SessionFor(owner));
}

TTESSILDatabase::TTESSILDatabase(TTESSILSession& session, TDataDirectory& existing)
    : TTESSILDatabase(&session) {
  database_name_ = existing.DatabaseName();
  directory_name_ = WithoutTrailingSeparators(existing.Folder());
  // Tells DoDisconnect to forget the folder without asking the engine session to close it.
  wrapper_ = true;
  directory_ = &existing;
}

TTESSILDatabase::~TTESSILDatabase() {
  // Reported through Destroying while Close runs.
  destroying_ = true;
  Close();
  if (session_ != nullptr) session_->RemoveDatabase(*this);
}

void TTESSILDatabase::BindToSession(TTESSILSession& session) {
  // The old session is left first, so the database is registered with only one session at a time.
  if (session_ != nullptr) session_->RemoveDatabase(*this);
  session_ = &session;
  session_name_ = session.SessionName();
  session_->AddDatabase(*this);
}

void TTESSILDatabase::CheckClosed() const {
  if (Connected()) throw EDatabaseError(kDatabaseOpen);
}

void TTESSILDatabase::CheckOpen() const {
  if (!Connected()) throw EDatabaseError(kDatabaseClosed);
}

void TTESSILDatabase::CheckNameInSession(const std::string& name) {
  // An empty name is never checked, so any number of unnamed databases can share a session.
  if (name.empty()) return;
  TTESSILDatabase* other = session_->FindDatabase(name);
  if (other == nullptr || other == this) return;
  // A clash with a temporary database that is closed and unused is settled by freeing it. Any
  // other holder of the name raises kDatabaseNameExists.
  if (other->Temporary() && other->UseCount() == 0 && !other->Connected()) {
    delete other;
    return;
  }
  throw DatabaseError(kDatabaseNameExists, name);
}

void TTESSILDatabase::SetDatabaseName(const std::string& name) {
  // While loading, the value is stored without the open and name checks.
  if (Loading()) {
    database_name_ = name;
    return;
  }
  if (name == database_name_) return;
  CheckClosed();
  // A temporary database may take a path as its name.
  if (!temporary_ && IsPath(name)) throw DatabaseError(kDatabaseNameInvalid, name);
  CheckNameInSession(name);
  database_name_ = name;
}

void TTESSILDatabase::SetDirectory(const std::string& directory) {
  const std::string trimmed = WithoutTrailingSeparators(directory);
  if (Loading()) {
    directory_name_ = trimmed;
    return;
  }
  if (trimmed == directory_name_) return;
  CheckClosed();
  directory_name_ = trimmed;
}

void TTESSILDatabase::SetRemoteDatabase(const std::string& name) {
  std::string trimmed = WithoutTrailingSeparators(name);
  // Leading '/' and '\\' are stripped as well, so "//srv/db/" becomes "srv/db".
  while (!trimmed.empty() && (trimmed.front() == '/' || trimmed.front() == '\\'))
    trimmed.erase(0, 1);
  if (trimmed == remote_database_) return;
  CheckClosed();
  remote_database_ = trimmed;
}

void TTESSILDatabase::SetSessionName(const std::string& name) {
  if (Loading()) {
    session_name_ = name;
    return;
  }
  // With no session bound yet, the rebind runs even when the name is the same.
  if (name == session_name_ && session_ != nullptr) return;
  CheckClosed();
  BindToSession(TTESSILEngine::Instance().GetSession(name));
  session_name_ = name;
  // The name is checked against the new session. On a clash the database keeps the new session but
  // loses its name before the error goes on.
  try {
    CheckNameInSession(database_name_);
  } catch (...) {
    database_name_.clear();
    throw;
  }
}

void TTESSILDatabase::SessionRemoved() {
  // Closed before it moves, so it is never open under a session it did not open in. session_ is
  // cleared so BindToSession does not remove it a second time.
  Close();
  session_->RemoveDatabase(*this);
  session_ = nullptr;
  BindToSession(TTESSILEngine::Instance().GetSession({}));
  session_name_.clear();
}

void TTESSILDatabase::SetKeepConnection(bool keep) {
  keep_connection_ = keep;
  // Closes only when no dataset is using the database.
  if (!keep && use_count_ == 0) Close();
}

void TTESSILDatabase::SetKeepTablesOpen(bool keep) {
  if (keep == keep_tables_open_) return;
  CheckClosed();
  keep_tables_open_ = keep;
}

void TTESSILDatabase::DoConnect() {
  // A temporary database may connect without a name.
  if (database_name_.empty() && !temporary_) throw EDatabaseError(kDatabaseNameMissing);
  TTESSILSession& session = TTESSILEngine::Instance().GetSession(session_name_);
  // The session is looked up again by name, because a name set while loading was stored without
  // rebinding.
  if (&session != session_) BindToSession(session);
  CheckNameInSession(database_name_);
  session.SetActive(true);
  // The database named "Memory" (matched with SameName) opens with an empty folder instead of
  // directory_name_.
  const bool in_memory = SameName(database_name_, "Memory");
  directory_ = &session.DataSession()->OpenDatabase(
      database_name_, in_memory ? std::string() : directory_name_, keep_tables_open_);
}

void TTESSILDatabase::DoDisconnect() {
  // A call that arrives while clients are being closed returns at once.
  if (disconnecting_) return;
  disconnecting_ = true;
  try {
    // Closing a dataset gives its use back; one that does not let go is
    // let go of here.
    while (!DataSets().empty()) {
      // Clients are closed from the last registered back, and each one is unregistered even when
      // its own close did not do it.
      TDataSet* client = DataSets().back();
      auto* db_client = dynamic_cast<TTESSILDBDataSet*>(client);
      if (db_client != nullptr) {
        db_client->Disconnect();  // a query also lets go of its statement
      } else {
        client->Close();
      }
      UnRegisterClient(*client);
    }
  } catch (...) {
    // The flag is reset on failure too, so a later Close can try again.
    disconnecting_ = false;
    throw;
  }
  disconnecting_ = false;
  // The pointer is cleared first, so GetConnected reports closed even if CloseDatabase raises.
  TDataDirectory* directory = std::exchange(directory_, nullptr);
  // A wrapper's folder belongs to someone else and is only forgotten. Without an engine session
  // there is nothing to close it through.
  if (!wrapper_ && session_->DataSession() != nullptr) {
    session_->DataSession()->CloseDatabase(directory);
  }
  // Opened again, the database holds a folder object of its own.
  wrapper_ = false;
  // Every recorded use is dropped along with the clients.
  use_count_ = 0;
}

void TTESSILDatabase::StartTransaction(const std::optional<std::vector<std::string>>& tables) {
  CheckOpen();
  // Transactions do not nest: starting a second one raises.
  if (directory_->InTransaction()) throw DatabaseError(kTransactionActive, database_name_);
  directory_->StartTransaction(tables);
}

void TTESSILDatabase::Commit(bool force_flush) {
  CheckOpen();
  if (!directory_->InTransaction()) throw DatabaseError(kNoActiveTransaction, database_name_);
  directory_->Commit(force_flush);
}

void TTESSILDatabase::Rollback() {
  CheckOpen();
  if (!directory_->InTransaction()) throw DatabaseError(kNoActiveTransaction, database_name_);
  directory_->Rollback();
}

bool TTESSILDatabase::InTransaction() const {
  // While closed this answers false, instead of raising like the transaction calls.
  return directory_ != nullptr && directory_->InTransaction();
}

int64_t TTESSILDatabase::Execute(const std::string& sql, const TParams* params,
                                 TTESSILQuery* query) {
  // Connects when needed, so the query finds the database open in its session.
  Open();
  std::unique_ptr<TTESSILQuery> temporary;
  // Without a caller's query, a temporary one is made; it is freed on return, after its rows
  // affected have been read.
  if (query == nullptr) {
    temporary = std::make_unique<TTESSILQuery>();
    query = temporary.get();
  }
  // Closed first so its session and database names can be changed.
  query->Close();
  query->SetSessionName(session_name_);
  query->SetDatabaseName(database_name_);
  query->SQL().SetText(sql);
  if (params != nullptr) query->SetParams(*params);
  query->ExecSQL();
  return query->RowsAffected();
}

}  // namespace tessil
