// TDataSession: one user's unit of work in the engine. It owns the database
// folders its cursors use, the table passwords it knows and the settings that
// locking and progress reporting read.
#pragma once

#include <string>

namespace tessil {

class TDataSession {
 public:
  TDataSession() = default;
  TDataSession(const TDataSession&) = delete;
  TDataSession& operator=(const TDataSession&) = delete;

  const std::string& SessionName() const { return session_name_; }
  void SetSessionName(std::string name) { session_name_ = std::move(name); }

 private:
  std::string session_name_;
};

}  // namespace tessil
