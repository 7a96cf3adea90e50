/*
 * Builds the engine's error messages. ErrorMessageText looks up a code's template. FillTemplate
 * then replaces each placeholder with the context field the entry lists next, and the text is cut
 * to kMaxMessageText bytes. ETESSILEngineError prefixes the code and keeps the whole context.
 * DatabaseError serves component messages with one string argument.
 */
#include "engine/core/engine_error.h"

#include <string>

#include "consts/error_codes.h"
#include "consts/error_messages.h"
#include "engine/core/utf8.h"

namespace tessil {
namespace {

constexpr size_t kMaxMessageText = 254;

// An argument that names no string field, such as TErrorArg::None or a number kind, gives empty
// text.
std::string_view StringArg(const TErrorContext& context, TErrorArg arg) {
  switch (arg) {
    case TErrorArg::Server:
      return context.server;
    case TErrorArg::User:
      return context.user;
    case TErrorArg::Database:
      return context.database;
    case TErrorArg::Table:
      return context.table;
    case TErrorArg::Field:
      return context.field;
    case TErrorArg::Index:
      return context.index;
    case TErrorArg::Detail:
      return context.detail;
    case TErrorArg::Procedure:
      return context.procedure;
    case TErrorArg::Event:
      return context.event;
    default:
      return {};
  }
}

// os_code is converted to unsigned, so a negative code prints as a large number.
uint32_t NumberArg(const TErrorContext& context, TErrorArg arg) {
  switch (arg) {
    case TErrorArg::OSCode:
      return static_cast<uint32_t>(context.os_code);
    case TErrorArg::Line:
      return context.line;
    case TErrorArg::Column:
      return context.column;
    default:
      return 0;
  }
}

// Fills each "%s" or "%u" of `text` with the next argument of `entry`.
std::string FillTemplate(const TErrorMessageEntry& entry, const TErrorContext& context) {
  std::string result;
  std::string_view text = entry.text;
  size_t next_arg = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool placeholder =
        text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'u');
    if (!placeholder) {
      result += text[i];
      continue;
    }
    // Placeholders beyond the entry's argument list read TErrorArg::None and print as empty text
    // or 0.
    const TErrorArg arg = next_arg < entry.args.size() ? entry.args[next_arg++] : TErrorArg::None;
    // The pre-increment steps past the 's' or 'u', so the loop resumes after the placeholder.
    if (text[++i] == 's') {
      result += StringArg(context, arg);
    } else {
      result += std::to_string(NumberArg(context, arg));
    }
  }
  return result;
}

}  // namespace

EDatabaseError DatabaseError(const char* message, std::string_view argument) {
  std::string text = message;
  // Only the first "%s" is filled; a message without one comes back unchanged and the argument is
  // dropped.
  if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, argument);
  return EDatabaseError(std::move(text));
}

std::string ErrorMessageText(const TErrorContext& context) {
  const TErrorMessageEntry* entry = FindErrorMessage(context.code);
  if (entry == nullptr) return kUnknownErrorText;
  return std::string(Utf8Prefix(FillTemplate(*entry, context), kMaxMessageText));
}

std::string ErrorName(uint16_t code) {
  const TErrorMessageEntry* entry = FindErrorMessage(code);
  return entry == nullptr ? std::string() : std::string(entry->name);
}

ETESSILEngineError::ETESSILEngineError(const TErrorContext& context)
    : EDatabaseError("Engine Error # " + std::to_string(context.code) + " " +
                     ErrorMessageText(context)),
      context_(context) {}

uint16_t ErrorCodeOf(const std::exception& error) {
  // A plain EDatabaseError also falls through to TESSIL_OSUNKNOWN.
  if (const auto* engine_error = dynamic_cast<const ETESSILEngineError*>(&error)) {
    return engine_error->ErrorCode();
  }
  return TESSIL_OSUNKNOWN;
}

}  // namespace tessil
