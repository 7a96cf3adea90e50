// TDataSession: one user's unit of work in the engine. It owns the table
// passwords it knows, its private folder for temporary tables and the
// settings that locking, progress reporting and change detection read.
//
// Passwords live in two lists. The active list holds the passwords offered to
// encrypted tables, in the order they were added; the removed list holds the
// ones taken away. A password moves between the lists but is freed only with
// the session, since open tables borrow its digest and cipher context.
//
// Invariants:
//   1. No two active passwords have the same text.
//   2. Every password the session made is in exactly one of the two lists.
//   3. `passwords_version_` changes whenever the active list changes; the
//      password request uses it to see whether the callback supplied anything.
// A session is used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/data_password.h"

namespace tessil {

class TDataDirectory;

enum class TLockProtocol { lpPessimistic, lpOptimistic };

struct TSessionSettings {
  uint16_t progress_steps = 20;
  bool force_buffer_flush = false;
  bool strict_change_detection = false;
  uint8_t lock_retry_count = 15;
  uint16_t lock_wait_time = 100;  // milliseconds between lock retries
  TLockProtocol lock_protocol = TLockProtocol::lpPessimistic;
};

class TDataSession {
 public:
  // Asked for a password when none of the session's fits a table; answers
  // whether it supplied one (through AddPassword) and the search should go on.
  using TPasswordCallback = std::function<bool()>;

  // Default settings; the private folder is the system's temporary folder.
  TDataSession();
  // Frees the open databases (rolling back their transactions) before the
  // passwords their tables borrow.
  ~TDataSession();
  TDataSession(const TDataSession&) = delete;
  TDataSession& operator=(const TDataSession&) = delete;

  const std::string& SessionName() const { return session_name_; }
  void SetSessionName(std::string name) { session_name_ = std::move(name); }

  // --- settings ----------------------------------------------------------
  const TSessionSettings& Settings() const { return settings_; }
  void SetSettings(const TSessionSettings& settings) { settings_ = settings; }
  // Progress is reported whenever the percentage done has advanced by this
  // much: 100 div ProgressSteps, 100 when ProgressSteps is 0.
  uint16_t ProgressStep() const;

  // The folder for temporary tables, with a trailing separator; the current
  // folder while none is set.
  std::string PrivateDirectory() const;
  // An empty folder unsets it; any other is trimmed and given a trailing
  // separator.
  void SetPrivateDirectory(std::string_view folder);

  // True while a trigger of one of the session's edits runs (triggers run
  // on the editing thread).
  bool ExecutingTrigger() const { return trigger_depth_ > 0; }
  void EnterTrigger() { ++trigger_depth_; }
  void LeaveTrigger() { --trigger_depth_; }

  // The auto-increment value of the session's last SQL INSERT that gave
  // one (SELECT @@IDENTITY); 0 before the first.
  int64_t LastIdentity() const { return last_identity_; }
  void SetLastIdentity(int64_t value) { last_identity_ = value; }

  // --- passwords ---------------------------------------------------------
  // Makes `text` an active password and returns it: the active one with that
  // text, the removed one moved back to the end of the list, or a new one.
  // An empty text does nothing and returns nullptr.
  TDataPassword* AddPassword(std::string_view text);
  // Moves the active password with that text to the removed list; no match
  // does nothing.
  void RemovePassword(std::string_view text);
  // Moves every active password to the removed list, last first.
  void RemoveAllPasswords();
  size_t PasswordCount() const { return active_.size(); }
  size_t RemovedPasswordCount() const { return removed_.size(); }

  // The first active password whose context turns the stored `check` into
  // its digest; nullptr when none fits.
  TDataPassword* FindPassword(const TPasswordCheck& check) const;
  // The first active password with exactly this text; nullptr when none.
  TDataPassword* FindPasswordByText(std::string_view text) const;

  void SetPasswordCallback(TPasswordCallback callback) { password_callback_ = std::move(callback); }
  // The callback's answer; false without a callback.
  bool AskPassword() const;

  // The password that opens a table whose header stores `check`: searches,
  // and asks the callback after each failed search. Raises
  // TESSIL_NOTSUFFTABLERIGHTS (10498) naming `table` and `database` when the
  // callback answers false, or answers true without changing the passwords.
  TDataPassword& RequestPassword(const TPasswordCheck& check, std::string_view table,
                                 std::string_view database);
  // The password for a new encrypted table, added to the session. Raises
  // TESSIL_INVALIDPASSWORD (10015) naming `table` when the text is empty
  // after trimming or longer than 128 characters.
  TDataPassword& PasswordForNewTable(std::string_view text, std::string_view table);

  // --- databases ---------------------------------------------------------
  // The session's object for a database, with one more use: the one open on
  // the same folder (and, with `match_name`, the same name), or a new one.
  // "Memory" (any case) is the in-memory database, whose folder is the given
  // one or empty; any other name uses the given folder or the current one.
  TDataDirectory& OpenDatabase(std::string_view database_name, std::string_view folder,
                               bool keep_tables_open = false, bool match_name = false);
  // Takes one use back and frees the object with its last use; an object
  // that is not the session's is ignored.
  void CloseDatabase(TDataDirectory* directory);
  size_t DatabaseCount() const { return databases_.size(); }

 private:
  using TPasswordList = std::vector<std::unique_ptr<TDataPassword>>;

  // Moves `password` from `from` to the end of `to`.
  void MoveBetween(TPasswordList& from, TPasswordList::iterator password, TPasswordList& to);

  std::string session_name_;
  TSessionSettings settings_;
  std::string private_directory_;

  TPasswordList active_;
  TPasswordList removed_;
  uint64_t passwords_version_ = 0;
  TPasswordCallback password_callback_;
  uint32_t trigger_depth_ = 0;
  int64_t last_identity_ = 0;
  // Frees a database where its class is known (the table layer).
  struct TDirectoryDeleter {
    void operator()(TDataDirectory* directory) const;
  };
  // Declared after the passwords: destroyed first, since tables borrow them.
  std::vector<std::unique_ptr<TDataDirectory, TDirectoryDeleter>> databases_;
};

}  // namespace tessil
