// The two exception types of the engine: the plain database error that the
// components raise for misuse (message only) and the engine error that every
// engine failure raises, carrying its code and context.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace tessil {

class EDatabaseError : public std::exception {
 public:
  explicit EDatabaseError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

// Formats a component message with its one "%s" filled by `argument` and
// returns the error to throw.
EDatabaseError DatabaseError(const char* message, std::string_view argument = {});

// What the caller of RaiseError knows about a failure. Pass only what the
// message of the code uses plus what is known; the rest stays empty or 0.
struct TErrorArgs {
  std::string_view server = {};
  std::string_view user = {};
  std::string_view database = {};
  std::string_view table = {};
  std::string_view field = {};
  std::string_view index = {};
  std::string_view detail = {};
  std::string_view procedure = {};
  std::string_view event = {};
  uint32_t line = 0;
  uint32_t column = 0;
};

// The engine's record of the error being raised. Strings hold at most 255
// bytes and are never cut inside a UTF-8 character.
struct TErrorContext {
  uint16_t code = 0;
  int32_t os_code = 0;
  int32_t socket_code = 0;
  std::string server;
  std::string user;
  std::string database;
  std::string table;
  std::string field;
  std::string index;
  std::string detail;
  std::string procedure;
  std::string event;
  uint32_t line = 0;
  uint32_t column = 0;
};

// The message text of `context.code` filled from `context`: at most 254 bytes;
// codes without a template give "An unknown error occurred".
std::string ErrorMessageText(const TErrorContext& context);

// The symbolic name of `code` ("TESSIL_READERR"); empty when it has none.
std::string ErrorName(uint16_t code);

class ETESSILEngineError : public EDatabaseError {
 public:
  // Copies every value of `context`; the message is
  // "Engine Error # <code> <message text>".
  explicit ETESSILEngineError(const TErrorContext& context);

  uint16_t ErrorCode() const { return context_.code; }
  int32_t OSErrorCode() const { return context_.os_code; }
  int32_t SocketErrorCode() const { return context_.socket_code; }
  const std::string& ErrorServer() const { return context_.server; }
  const std::string& ErrorUser() const { return context_.user; }
  const std::string& ErrorDatabase() const { return context_.database; }
  const std::string& ErrorTable() const { return context_.table; }
  const std::string& ErrorField() const { return context_.field; }
  const std::string& ErrorIndex() const { return context_.index; }
  const std::string& ErrorDetail() const { return context_.detail; }
  const std::string& ErrorProcedure() const { return context_.procedure; }
  const std::string& ErrorEvent() const { return context_.event; }
  uint32_t ErrorLine() const { return context_.line; }
  uint32_t ErrorColumn() const { return context_.column; }

 private:
  TErrorContext context_;
};

// The code of an engine error; 11047 (TESSIL_OSUNKNOWN) for any other exception.
uint16_t ErrorCodeOf(const std::exception& error);

}  // namespace tessil
