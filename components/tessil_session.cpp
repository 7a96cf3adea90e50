#include "components/tessil_session.h"

#include "components/tessil_engine.h"

#include <utility>
#include "engine/core/data_session.h"

namespace tessil {

TTESSILSession::TTESSILSession(TComponent* owner)
    : TComponent(owner), engine_(TTESSILEngine::Instance()) {
  engine_.AddSessionComponent(this);
}

TTESSILSession::~TTESSILSession() {
  SetActive(false);
  engine_.RemoveSessionComponent(this);
}

void TTESSILSession::SetActive(bool active) {
  if (active == Active()) return;
  TDataEngine& engine = TDataEngine::Instance();
  if (active) {
    engine_.SetActive(true);
    data_session_ = engine.CreateSession();
    data_session_->SetSessionName(session_name_);
  } else {
    engine.FreeSession(std::exchange(data_session_, nullptr));
  }
}

}  // namespace tessil
