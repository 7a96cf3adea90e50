// The fixed table of engine error messages: for each code its symbolic name,
// its message template and the context values that fill the template's
// placeholders, in order.
#pragma once

#include <array>
#include <cstdint>

namespace tessil {

// A context value of an engine error; `OSCode`, `Line` and `Column` fill "%u",
// every other kind fills "%s".
enum class TErrorArg : uint8_t {
  None,
  OSCode,
  Server,
  User,
  Database,
  Table,
  Field,
  Index,
  Detail,
  Procedure,
  Event,
  Line,
  Column,
};

struct TErrorMessageEntry {
  uint16_t code;
  const char* name;               // empty for codes without a symbolic name
  const char* text;               // template with "%s" and "%u" placeholders
  std::array<TErrorArg, 4> args;  // in placeholder order, padded with None
};

// The entry of `code`, or nullptr for a code that has no template.
const TErrorMessageEntry* FindErrorMessage(uint16_t code);

// The text of every code without a template, and of code 0.
inline constexpr const char* kUnknownErrorText = "An unknown error occurred";

}  // namespace tessil
