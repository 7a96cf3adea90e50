// TTESSILDatabase: the published face of one database folder. Datasets name
// it by DatabaseName; it opens the folder through its session's engine
// session when the first of them needs it and keeps or drops it when the
// last lets go.
//
// States: closed (names and folder may change) -> Open -> open (holds the
// folder object, TDataDirectory) -> Close (every dataset using it closed
// first) -> closed. A temporary database is made by its session for a name
// no component defines, and freed when nobody uses it (unless it keeps its
// connection) or when the session deactivates. A wrapper is made open
// around a folder object someone else holds and only forgets it.
//
// Paths use the platform's separator "/" as they are: a database name that
// holds "/", "\" or ":" is a path.
//
// Misuse raises EDatabaseError with the texts of component_messages.h;
// engine errors pass through.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/custom_connection.h"

namespace tessil {

class TDataDirectory;
class TParams;
class TTESSILQuery;
class TTESSILSession;

class TTESSILDatabase : public TCustomConnection {
 public:
  using TSteppedProgressEvent =
      std::function<void(TTESSILDatabase& sender, const std::string& step, uint16_t percent)>;
  using TLogEvent = std::function<void(TTESSILDatabase& sender, const std::string& message)>;

  // Belongs to `owner` when that is a session component, else to the
  // default session (or the auto-named session of its owner).
  explicit TTESSILDatabase(TComponent* owner = nullptr, bool temporary = false);
  // A wrapper around `existing`, a folder object of `session`'s engine
  // session that someone else holds: open at once, named after it; closing
  // only forgets it.
  TTESSILDatabase(TTESSILSession& session, TDataDirectory& existing);
  // Closes and leaves its session.
  ~TTESSILDatabase() override;

  static constexpr const char* kEngineVersion = "4.24 Build 1";
  std::string EngineVersion() const { return kEngineVersion; }
  void SetEngineVersion(const std::string&) {}  // read-only in effect

  // --- names and folder (each setter requires a closed database when the
  // value changes: "Cannot perform this operation on an open database") --------
  const std::string& DatabaseName() const { return database_name_; }
  // Raises "Database name '%s' is not valid" for a path (unless temporary)
  // and "Database name '%s' already exists" for a name another database of
  // the session has (a temporary one nobody uses is freed instead).
  void SetDatabaseName(const std::string& name);
  const std::string& Directory() const { return directory_name_; }
  // Trailing separators are removed.
  void SetDirectory(const std::string& directory);
  const std::string& RemoteDatabase() const { return remote_database_; }
  // Leading and trailing separators are removed.
  void SetRemoteDatabase(const std::string& name);
  const std::string& SessionName() const { return session_name_; }
  // Rebinds to the named session (without activating it); a name check
  // that fails clears DatabaseName and raises.
  void SetSessionName(const std::string& name);
  TTESSILSession& Session() const { return *session_; }

  bool KeepConnection() const { return keep_connection_; }
  // Turning it off closes an unused database.
  void SetKeepConnection(bool keep);
  bool KeepTablesOpen() const { return keep_tables_open_; }
  void SetKeepTablesOpen(bool keep);

  // --- state ---------------------------------------------------------------------------
  bool Temporary() const { return temporary_; }
  bool Wrapper() const { return wrapper_; }
  bool Destroying() const { return destroying_; }
  // True while Close closes the datasets that use it.
  bool Disconnecting() const { return disconnecting_; }
  int UseCount() const { return use_count_; }
  void AddUse() { ++use_count_; }
  void ReleaseUse() { use_count_ = use_count_ > 0 ? use_count_ - 1 : 0; }
  // The open folder; nullptr while closed.
  TDataDirectory* DataDirectory() const { return directory_; }
  // Its session component goes away: close and fall back to the default
  // session.
  void SessionRemoved();

  // --- transactions (raise "Cannot perform this operation on a closed
  // database" while closed) ------------------------------------------------------------
  // Raises "Database '%s' already has an active transaction".
  void StartTransaction(const std::optional<std::vector<std::string>>& tables = std::nullopt);
  // Raise "Database '%s' has no active transaction".
  void Commit(bool force_flush = false);
  void Rollback();
  bool InTransaction() const;

  // --- statements ---------------------------------------------------------------------
  // Opens the database and runs the script `sql` through `query` (closed
  // first and pointed at this database and session) or a temporary query,
  // with `params` when given; answers the rows affected. Raises what the
  // query's ExecSQL raises.
  int64_t Execute(const std::string& sql, const TParams* params = nullptr,
                  TTESSILQuery* query = nullptr);

  TSteppedProgressEvent OnBackupProgress, OnRestoreProgress;
  TLogEvent OnBackupLog, OnRestoreLog;

 protected:
  bool GetConnected() const override { return directory_ != nullptr; }
  void DoConnect() override;
  void DoDisconnect() override;

 private:
  void CheckClosed() const;
  void CheckOpen() const;
  void CheckNameInSession(const std::string& name);
  void BindToSession(TTESSILSession& session);

  TTESSILSession* session_ = nullptr;
  std::string database_name_;
  std::string directory_name_;
  std::string remote_database_;
  std::string session_name_;
  TDataDirectory* directory_ = nullptr;
  int use_count_ = 0;
  bool keep_connection_ = true;
  bool keep_tables_open_ = false;
  bool temporary_;
  bool destroying_ = false;
  bool disconnecting_ = false;
  bool wrapper_ = false;
};

}  // namespace tessil
