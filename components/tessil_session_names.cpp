// Session names: uniqueness among the engine's sessions, auto-named
// sessions, and handing the name to the owner's datasets and databases.
#include <string>

#include "components/tessil_database.h"
#include "components/tessil_db_data_set.h"
#include "components/tessil_engine.h"
#include "components/tessil_session.h"
#include "consts/component_messages.h"
#include "engine/core/engine_error.h"

namespace tessil {

void TTESSILSession::SetSessionName(const std::string& name) {
  // Setting the same name again does nothing, in any state.
  if (name == session_name_) return;
  // The auto_naming_ flag lets NameAutoSession rename an auto-named session, which outside callers
  // may not do.
  if (AutoSessionName() && !auto_naming_) throw EDatabaseError(kAutoSessionActive);
  CheckInactive();
  TTESSILSession* other = engine_.FindSession(name);
  // An empty name never clashes, and finding this session itself is not a clash.
  if (!name.empty() && other != nullptr && other != this) {
    throw DatabaseError(kSessionNameExists, name);
  }
  session_name_ = name;
}

void TTESSILSession::CheckOwnerSessions(bool turning_auto_on) const {
  if (Owner() == nullptr) return;
  for (TComponent* component : Owner()->Components()) {
    const auto* other = dynamic_cast<const TTESSILSession*>(component);
    if (other == nullptr || other == this) continue;
    // Turning auto-naming on fails if the owner has any other session; otherwise only an
    // auto-named sibling is refused.
    if (turning_auto_on) throw EDatabaseError(kAutoSessionOnlyActive);
    if (other->AutoSessionName()) throw DatabaseError(kAutoSessionExists, other->Name());
  }
}

void TTESSILSession::SetAutoSessionName(bool value) {
  if (value == AutoSessionName()) return;
  if (!value) {
    // Switching off keeps the current session name; only the number goes back.
    engine_.GiveBackAutoSessionNumber(auto_session_number_);
    auto_session_number_ = -1;
    return;
  }
  CheckOwnerSessions(true);
  CheckInactive();
  // The number is taken only after both checks pass, so a refused switch holds none.
  auto_session_number_ = engine_.TakeAutoSessionNumber();
  NameAutoSession();
}

void TTESSILSession::SetName(std::string name) {
  TComponent::SetName(std::move(name));
  if (AutoSessionName()) NameAutoSession();
}

void TTESSILSession::NameAutoSession() {
  auto_naming_ = true;
  try {
    // Numbers are shown 1-based: component 'Session' with number 0 becomes 'Session_1'.
    SetSessionName(Name() + "_" + std::to_string(auto_session_number_ + 1));
  } catch (...) {
    // The flag is reset on failure too, so outside renames stay blocked.
    auto_naming_ = false;
    throw;
  }
  auto_naming_ = false;
  // During loading, Loaded shares the name afterwards.
  if (!Loading()) ShareSessionName();
}

void TTESSILSession::ShareSessionName() {
  if (Owner() == nullptr) return;
  for (TComponent* component : Owner()->Components()) {
    if (auto* database = dynamic_cast<TTESSILDatabase*>(component)) {
      database->SetSessionName(session_name_);
    } else if (auto* data_set = dynamic_cast<TTESSILDBDataSet*>(component)) {
      data_set->SetSessionName(session_name_);
    }
  }
}

}  // namespace tessil
