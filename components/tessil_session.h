// TTESSILSession: the published face of one engine session. While active it
// owns exactly one TDataSession; activating it starts the engine when needed.
#pragma once

#include <string>

#include "framework/component.h"

namespace tessil {

class TDataSession;
class TTESSILEngine;

class TTESSILSession : public TComponent {
 public:
  // Registers the session with the engine component.
  explicit TTESSILSession(TComponent* owner = nullptr);
  ~TTESSILSession() override;

  const std::string& SessionName() const { return session_name_; }
  void SetSessionName(std::string name) { session_name_ = std::move(name); }

  bool Active() const { return data_session_ != nullptr; }
  void SetActive(bool active);

  // The engine session; nullptr while inactive.
  TDataSession* DataSession() const { return data_session_; }

 private:
  TTESSILEngine& engine_;  // outlives its sessions: it frees them
  std::string session_name_;
  TDataSession* data_session_ = nullptr;
};

}  // namespace tessil
