/*
 * Converts text between UTF-8 and UTF-16 through ICU, replacing ill-formed sequences with U+FFFD.
 */
#include "engine/locale/icu_support.h"

#include <unicode/ustring.h>

namespace tessil {
namespace {

// Runs one of ICU's UTF conversions twice: to measure, then to convert.
template <typename Target, typename Source, typename Conversion>
Target Converted(Source text, Conversion convert) {
  const int32_t source_length = IcuLength(text.size());
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // A null buffer with capacity 0 only measures: ICU stores the needed length and reports a buffer
  // overflow, so status must be reset before the second call.
  convert(nullptr, 0, &length, text.data(), source_length, kReplacementCharacter, nullptr, &status);
  Target result(length, 0);
  status = U_ZERO_ERROR;
  convert(result.data(), length, nullptr, text.data(), source_length, kReplacementCharacter,
          nullptr, &status);
  return U_FAILURE(status) ? Target() : result;
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
  return Converted<std::string>(text, u_strToUTF8WithSub);
}

std::u16string ToUtf16(std::string_view text) {
  return Converted<std::u16string>(text, u_strFromUTF8WithSub);
}

}  // namespace tessil
