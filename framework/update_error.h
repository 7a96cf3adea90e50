// EUpdateError: the error a provider hands back for a record change it
// could not apply. It keeps the failure's message, a context text, the
// failure's error code (an engine code; 0 when the failure had none), the
// code of the update error before it (0 for none) and the original
// exception itself, so that a resolver can rethrow or inspect it.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "engine/core/engine_error.h"

namespace tessil {

class EUpdateError : public EDatabaseError {
 public:
  EUpdateError(std::string message, std::string context, int error_code, int previous_error,
               std::exception_ptr original)
      : EDatabaseError(std::move(message)),
        context_(std::move(context)),
        error_code_(error_code),
        previous_error_(previous_error),
        original_(std::move(original)) {}

  const std::string& Context() const { return context_; }
  int ErrorCode() const { return error_code_; }
  int PreviousError() const { return previous_error_; }
  // The exception this error reports; null when none was given.
  const std::exception_ptr& OriginalException() const { return original_; }

 private:
  std::string context_;
  int error_code_;
  int previous_error_;
  std::exception_ptr original_;
};

}  // namespace tessil
