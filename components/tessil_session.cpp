/*
 * Implements the session component's lifetime, activation and settings. The session registers with
 * the engine component when constructed. When destroyed, it deactivates, returns its auto-session
 * number, and deletes or detaches its databases before unregistering. Activation makes sure the
 * default session is active, then creates and configures an engine session. Deactivation closes or
 * frees databases, then frees the engine session or, for a wrapper, only drops it.
 */
#include "components/tessil_session.h"

#include <algorithm>
#include <utility>

#include "components/tessil_database.h"
#include "components/tessil_engine.h"
#include "consts/component_messages.h"
#include "engine/core/data_engine.h"
#include "engine/core/engine_error.h"

namespace tessil {
namespace {

constexpr uint16_t kMaxProgressSteps = 100;
constexpr uint16_t kMinRemoteTimeout = 60;
constexpr uint16_t kMinPingInterval = 30;

}  // namespace

TTESSILSession::TTESSILSession(TComponent* owner)
    : TComponent(owner), engine_(TTESSILEngine::Instance()) {
  // The check runs before registering, so a constructor that raises leaves the engine's list
  // untouched; false refuses only an auto-named sibling.
  CheckOwnerSessions(false);
  engine_.AddSessionComponent(this);
}

TTESSILSession::TTESSILSession(TComponent* owner, TDataSession& existing) : TTESSILSession(owner) {
  // Naming runs while data_session_ is still null, so the inactive check inside SetSessionName
  // passes.
  SetSessionName(existing.SessionName());
  settings_ = existing.Settings();
  private_dir_ = existing.PrivateDirectory();
  wrapper_ = true;
  // Setting this pointer is what makes the wrapper active, since Active tests only data_session_.
  data_session_ = &existing;
  data_session_->SetPasswordCallback([this] { return AnswerPassword(); });
}

TTESSILSession::~TTESSILSession() {
  SetActive(false);
  if (auto_session_number_ >= 0) engine_.GiveBackAutoSessionNumber(auto_session_number_);
  // Databases the session owns go with it (here, while it is still a
  // session for them); the others fall back to the default session.
  for (TTESSILDatabase* database : std::vector(databases_)) {
    if (database->Owner() == this) {
      delete database;
    } else {
      database->SessionRemoved();
    }
  }
  engine_.RemoveSessionComponent(this);
}

void TTESSILSession::SetActive(bool active) {
  // While streaming in, the wanted state is only remembered; Loaded applies it after the
  // properties are read.
  if (Loading()) {
    streamed_active_ = active;
    return;
  }
  if (active == Active()) return;
  if (active) {
    Activate();
  } else {
    Deactivate();
  }
}

void TTESSILSession::Loaded() {
  TComponent::Loaded();
  // The name is shared before activating, so the owner's datasets and databases carry it by then.
  if (AutoSessionName()) ShareSessionName();
  if (streamed_active_) SetActive(true);
}

void TTESSILSession::Activate() {
  TDataEngine& engine = TDataEngine::Instance();
  if (session_type_ == TSessionType::stRemote &&
      engine.settings.engine_type == TEngineType::etServer) {
    throw EDatabaseError(kRemoteSessionOnServer);
  }
  if (session_type_ == TSessionType::stRemote) {
    throw EDatabaseError("Remote sessions are not available");
  }
  // The engine component starts before OnStartup, so the handler can still set a missing session
  // name, which is checked only afterwards.
  engine_.SetActive(true);
  if (OnStartup) OnStartup(*this);
  if (session_name_.empty()) throw EDatabaseError(kSessionNameMissing);
  TTESSILSession* default_session = engine_.DefaultSession();
  // The default session is activated ahead of this one; the default session itself skips this step
  // to avoid calling itself.
  if (default_session != nullptr && default_session != this) default_session->SetActive(true);
  try {
    data_session_ = engine.CreateSession();
    // The engine-side name appends this object's address in decimal, e.g. 'Main' at address 0x1000
    // becomes 'Main_4096', so no two live component objects share one.
    data_session_->SetSessionName(session_name_ + "_" +
                                  std::to_string(reinterpret_cast<uintptr_t>(this)));
    ApplySettings();
    data_session_->SetPasswordCallback([this] { return AnswerPassword(); });
  } catch (...) {
    // On failure, Deactivate frees whatever engine session was made and runs OnShutdown before the
    // error propagates.
    Deactivate();
    throw;
  }
}

void TTESSILSession::Deactivate() {
  // Last first; freeing a temporary database takes it out of the list.
  for (size_t i = databases_.size(); i-- > 0;) {
    // Skips indices past the end if a delete shrank the list by more than one entry.
    if (i >= databases_.size()) continue;
    TTESSILDatabase* database = databases_[i];
    if (database->Temporary()) {
      delete database;
    } else {
      database->Close();
    }
  }
  if (wrapper_) {
    // The engine session is its owner's; it keeps no callback of ours.
    if (data_session_ != nullptr) data_session_->SetPasswordCallback({});
    data_session_ = nullptr;
    wrapper_ = false;  // activated again, it makes an engine session of its own
  } else if (data_session_ != nullptr) {
    // std::exchange nulls the member before FreeSession runs, so Active() is already false during
    // the call.
    TDataEngine::Instance().FreeSession(std::exchange(data_session_, nullptr));
  }
  if (OnShutdown) OnShutdown(*this);
}

bool TTESSILSession::AnswerPassword() {
  // Without a handler, the engine is told to stop asking.
  bool continue_asking = false;
  if (OnPassword) OnPassword(*this, continue_asking);
  return continue_asking;
}

void TTESSILSession::ApplySettings() {
  // While inactive, the settings are only stored; Activate applies them to the new engine session.
  if (data_session_ == nullptr) return;
  data_session_->SetSettings(settings_);
  data_session_->SetPrivateDirectory(private_dir_);
}

void TTESSILSession::CheckInactive() const {
  if (Active()) throw EDatabaseError(kSessionActive);
}

void TTESSILSession::CheckActive() const {
  if (!Active()) throw EDatabaseError(kSessionInactive);
}

template <typename T>
void TTESSILSession::SetInactiveOnly(T& member, const T& value) {
  // An unchanged value is accepted even on an active session.
  if (member == value) return;
  CheckInactive();
  member = value;
}

void TTESSILSession::SetForceBufferFlush(bool value) {
  settings_.force_buffer_flush = value;
  ApplySettings();
}
void TTESSILSession::SetLockRetryCount(uint8_t value) {
  settings_.lock_retry_count = value;
  ApplySettings();
}
void TTESSILSession::SetLockWaitTime(uint16_t value) {
  settings_.lock_wait_time = value;
  ApplySettings();
}
void TTESSILSession::SetLockProtocol(TLockProtocol value) {
  settings_.lock_protocol = value;
  ApplySettings();
}
void TTESSILSession::SetPrivateDir(const std::string& value) {
  private_dir_ = value;
  ApplySettings();
}
void TTESSILSession::SetProgressSteps(uint16_t value) {
  if (value > kMaxProgressSteps) return;
  settings_.progress_steps = value;
  ApplySettings();
}
void TTESSILSession::SetStrictChangeDetection(bool value) {
  settings_.strict_change_detection = value;
  ApplySettings();
}

void TTESSILSession::SetSessionType(TSessionType value) {
  SetInactiveOnly(session_type_, value);
}
void TTESSILSession::SetRemoteEncryption(bool value) {
  SetInactiveOnly(remote_.encryption, value);
}
void TTESSILSession::SetRemoteEncryptionPassword(const std::string& value) {
  SetInactiveOnly(remote_.encryption_password, value);
}
void TTESSILSession::SetRemoteHost(const std::string& value) {
  SetInactiveOnly(remote_.host, value);
}
void TTESSILSession::SetRemoteAddress(const std::string& value) {
  SetInactiveOnly(remote_.address, value);
}
void TTESSILSession::SetRemotePort(int32_t value) {
  SetInactiveOnly(remote_.port, value);
}
void TTESSILSession::SetRemoteService(const std::string& value) {
  SetInactiveOnly(remote_.service, value);
}
void TTESSILSession::SetRemoteUser(const std::string& value) {
  SetInactiveOnly(remote_.user, value);
}
void TTESSILSession::SetRemotePassword(const std::string& value) {
  SetInactiveOnly(remote_.password, value);
}
void TTESSILSession::SetRemoteTimeout(uint16_t value) {
  remote_.timeout = std::max(value, kMinRemoteTimeout);
}
void TTESSILSession::SetRemotePingInterval(uint16_t value) {
  remote_.ping_interval = std::max(value, kMinPingInterval);
}

}  // namespace tessil
