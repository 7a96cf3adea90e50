// TTESSILSession: the published face of one engine session. While active it
// owns exactly one TDataSession; activating it starts the engine when needed.
//
// States: inactive (settings, names and remote settings may change) ->
// SetActive(true) -> active (the engine session exists; the engine-session
// settings pass on at once when they change) -> SetActive(false) ->
// inactive (its databases closed, temporary ones freed). A wrapper is made
// active around an engine session someone else owns and only forgets it.
//
// Names: SessionName is unique among the engine's session components
// (letter case aside). An auto-named session takes "<component name>_<n>"
// from the lowest free auto-session number and keeps it in step with its
// component name; the datasets and databases of the same owner follow it.
//
// The remote settings are kept and checked; this build has no remote
// access, so activating a remote session raises "Remote sessions are not
// available". Misuse raises EDatabaseError with the texts of
// component_messages.h; engine errors pass through.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/data_session.h"
#include "framework/component.h"

namespace tessil {

class TTESSILDatabase;
class TTESSILEngine;

enum class TSessionType { stLocal, stRemote };

class TTESSILSession : public TComponent {
 public:
  using TNotifyEvent = std::function<void(TTESSILSession& sender)>;
  using TPasswordEvent = std::function<void(TTESSILSession& sender, bool& continue_asking)>;
  using TLoginEvent = std::function<void(TTESSILSession& sender, std::string& user_name,
                                         std::string& password, bool& continue_login)>;
  using TTimeoutEvent = std::function<void(TTESSILSession& sender, bool& stay_connected)>;
  using TSendReceiveProgressEvent =
      std::function<void(TTESSILSession& sender, int32_t bytes, uint16_t percent_done)>;
  using TReconnectEvent =
      std::function<void(TTESSILSession& sender, bool& continue_trying, bool& stop_asking)>;
  using TProcedureProgressEvent = std::function<void(
      TTESSILSession& sender, const std::string& status, uint16_t percent_done, bool& abort)>;

  // Registers the session with the engine component. Raises "This
  // auto-session already exists" when another session of the owner is
  // auto-named.
  explicit TTESSILSession(TComponent* owner = nullptr);
  // A wrapper around `existing`, an engine session someone else owns (a
  // trigger's or a server's): active at once, named and set up from it, with
  // the password event installed. Deactivating only forgets it. Raises
  // "Session name '%s' already exists" when a session has its name.
  TTESSILSession(TComponent* owner, TDataSession& existing);
  ~TTESSILSession() override;

  static constexpr const char* kEngineVersion = "4.24 Build 1";
  std::string EngineVersion() const { return kEngineVersion; }
  void SetEngineVersion(const std::string&) {}  // read-only in effect

  // --- activity -----------------------------------------------------------------------
  bool Active() const { return data_session_ != nullptr; }
  void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  // The engine session; nullptr while inactive.
  TDataSession* DataSession() const { return data_session_; }
  bool Wrapper() const { return wrapper_; }

  // --- names -------------------------------------------------------------------------------
  const std::string& SessionName() const { return session_name_; }
  // Raises "Cannot perform this operation on the active auto-session",
  // "Cannot perform this operation on an active session" and "Session name
  // '%s' already exists".
  void SetSessionName(const std::string& name);
  bool AutoSessionName() const { return auto_session_number_ >= 0; }
  // Raises "The active auto-session can be the only active session" when
  // the owner has another session, and the inactive-session error.
  void SetAutoSessionName(bool value);
  void SetName(std::string name) override;

  // --- engine-session settings (passed on at once while active) ---------------------
  const TSessionSettings& Settings() const { return settings_; }
  void SetForceBufferFlush(bool value);
  void SetLockRetryCount(uint8_t value);
  void SetLockWaitTime(uint16_t value);
  void SetLockProtocol(TLockProtocol value);
  const std::string& PrivateDir() const { return private_dir_; }
  void SetPrivateDir(const std::string& value);
  // Values above 100 are ignored.
  void SetProgressSteps(uint16_t value);
  void SetStrictChangeDetection(bool value);
  bool KeepConnections() const { return keep_connections_; }
  void SetKeepConnections(bool value) { keep_connections_ = value; }

  // --- remote settings ------------------------------------------------------------------
  // The setters of the settings only changeable while inactive raise
  // "Cannot perform this operation on an active session" when the value
  // differs on an active session.
  struct TRemoteSettings {
    bool encryption = false;
    // No built-in key: an encrypted connection needs one set by its user.
    std::string encryption_password;
    uint8_t compression = 0;
    std::string host;
    std::string address = "127.0.0.1";
    int32_t port = 12005;
    std::string service;
    bool trace = false;
    std::string user;
    std::string password;
    uint16_t timeout = 300;
    bool ping = false;
    uint16_t ping_interval = 60;
  };
  const TRemoteSettings& Remote() const { return remote_; }
  TSessionType SessionType() const { return session_type_; }
  void SetSessionType(TSessionType value);
  void SetRemoteEncryption(bool value);
  void SetRemoteEncryptionPassword(const std::string& value);
  void SetRemoteCompression(uint8_t value) { remote_.compression = value; }
  void SetRemoteHost(const std::string& value);
  void SetRemoteAddress(const std::string& value);
  void SetRemotePort(int32_t value);
  void SetRemoteService(const std::string& value);
  void SetRemoteTrace(bool value) { remote_.trace = value; }
  void SetRemoteUser(const std::string& value);
  void SetRemotePassword(const std::string& value);
  // Values below 60 become 60.
  void SetRemoteTimeout(uint16_t value);
  void SetRemotePing(bool value) { remote_.ping = value; }
  // Values below 30 become 30.
  void SetRemotePingInterval(uint16_t value);

  // --- passwords (raise "Cannot perform this operation on an inactive
  // session" while inactive) ----------------------------------------------------------------
  void AddPassword(const std::string& password);
  void RemovePassword(const std::string& password);
  void RemoveAllPasswords();

  // --- databases ------------------------------------------------------------------------------
  // The first database component of the session named `name` (letter case
  // aside); nullptr.
  TTESSILDatabase* FindDatabase(const std::string& name) const;
  // Activates the session and opens the database named `name`: its
  // component, or a temporary one made for it. One more use.
  TTESSILDatabase& OpenDatabase(const std::string& name);
  // One use less; an unused database that does not keep its connection is
  // closed (a temporary one freed).
  void CloseDatabase(TTESSILDatabase& database);
  const std::vector<TTESSILDatabase*>& Databases() const { return databases_; }
  void AddDatabase(TTESSILDatabase& database);
  void RemoveDatabase(TTESSILDatabase& database);

  // --- events --------------------------------------------------------------------------------
  TPasswordEvent OnPassword;
  TNotifyEvent OnStartup, OnShutdown;
  TLoginEvent OnRemoteLogin;
  TTimeoutEvent OnRemoteTimeout;
  TSendReceiveProgressEvent OnRemoteSendProgress, OnRemoteReceiveProgress;
  TReconnectEvent OnRemoteReconnect;
  TProcedureProgressEvent OnRemoteProcedureProgress;

 protected:
  void Loaded() override;

 private:
  void Activate();
  void Deactivate();
  void CheckInactive() const;
  void CheckActive() const;
  // Stores a setting that can change only while inactive.
  template <typename T>
  void SetInactiveOnly(T& member, const T& value);
  void ApplySettings();
  bool AnswerPassword();
  void CheckOwnerSessions(bool turning_auto_on) const;
  void NameAutoSession();
  // Gives the session's name to the datasets and databases of its owner.
  void ShareSessionName();
  static bool IsPathName(const std::string& name);

  TTESSILEngine& engine_;  // outlives its sessions: it frees them
  std::string session_name_;
  TSessionSettings settings_;
  std::string private_dir_;
  bool keep_connections_ = true;
  TSessionType session_type_ = TSessionType::stLocal;
  TRemoteSettings remote_;
  TDataSession* data_session_ = nullptr;
  std::vector<TTESSILDatabase*> databases_;
  int auto_session_number_ = -1;
  bool auto_naming_ = false;
  bool streamed_active_ = false;
  bool wrapper_ = false;
};

}  // namespace tessil
