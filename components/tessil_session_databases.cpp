// The session's databases (found by name, or made for a name on demand)
// and its table passwords.
#include <algorithm>
#include <memory>

#include "components/tessil_database.h"
#include "components/tessil_session.h"
#include "consts/component_messages.h"
#include "engine/core/engine_error.h"
#include "engine/core/names.h"

namespace tessil {

void TTESSILSession::AddPassword(const std::string& password) {
  // Passwords go to the engine session, so each of these methods needs an active session.
  CheckActive();
  data_session_->AddPassword(password);
}

void TTESSILSession::RemovePassword(const std::string& password) {
  CheckActive();
  data_session_->RemovePassword(password);
}

void TTESSILSession::RemoveAllPasswords() {
  CheckActive();
  data_session_->RemoveAllPasswords();
}

TTESSILDatabase* TTESSILSession::FindDatabase(const std::string& name) const {
  auto it = std::find_if(databases_.begin(), databases_.end(), [&name](TTESSILDatabase* database) {
    return SameName(database->DatabaseName(), name);
  });
  return it == databases_.end() ? nullptr : *it;
}

TTESSILDatabase& TTESSILSession::OpenDatabase(const std::string& name) {
  // Any database open starts an inactive session first.
  SetActive(true);
  TTESSILDatabase* database = FindDatabase(name);
  // made owns a new temporary database until Open and AddUse succeed; if either raises, the
  // database is deleted.
  std::unique_ptr<TTESSILDatabase> made;
  if (database == nullptr) {
    made = std::make_unique<TTESSILDatabase>(this, /*temporary=*/true);
    made->SetDatabaseName(name);
    // A name with a slash, backslash or colon also becomes the database directory, e.g. 'C:\data'.
    if (IsPathName(name) && !SameName(name, "Memory")) made->SetDirectory(name);
    made->SetKeepConnection(keep_connections_);
    database = made.get();
  }
  database->Open();
  database->AddUse();
  made.release();  // the session owns it now
  return *database;
}

void TTESSILSession::CloseDatabase(TTESSILDatabase& database) {
  database.ReleaseUse();
  // Only a release that leaves no uses, on a database that neither keeps its connection nor is
  // disconnecting, goes on to close it.
  if (database.UseCount() > 0 || database.KeepConnection() || database.Disconnecting()) return;
  if (database.Temporary()) {
    // A temporary database already being destroyed is not deleted again.
    if (!database.Destroying()) delete &database;
  } else {
    database.Close();
  }
}

void TTESSILSession::AddDatabase(TTESSILDatabase& database) {
  databases_.push_back(&database);
}

void TTESSILSession::RemoveDatabase(TTESSILDatabase& database) {
  // Removes every entry for the database; a database that is not listed is ignored.
  std::erase(databases_, &database);
}

bool TTESSILSession::IsPathName(const std::string& name) {
  return name.find_first_of("/\\:") != std::string::npos;
}

}  // namespace tessil
