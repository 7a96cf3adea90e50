// EAbort: the silent exception. It ends an operation the user chose to stop
// (an error event answering daAbort) without an error message.
#pragma once

#include <exception>

namespace tessil {

class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace tessil
