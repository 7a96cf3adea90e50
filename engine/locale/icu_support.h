// Small helpers over ICU's C interface shared by the locale layer: owning
// handles for the services a locale keeps, and text conversion between the
// engine's UTF-8 and ICU's UTF-16.
#pragma once

#include <unicode/ucasemap.h>
#include <unicode/ucol.h>
#include <unicode/utypes.h>

#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tessil {

// What ill-formed text and values that are no character become.
inline constexpr UChar32 kReplacementCharacter = 0xFFFD;

// ICU measures texts with int32_t; longer ones take part up to that length.
inline int32_t IcuLength(size_t size) {
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

struct TIcuCloser {
  void operator()(UCollator* collator) const { ucol_close(collator); }
  void operator()(UCaseMap* case_map) const { ucasemap_close(case_map); }
};

using TCollatorHandle = std::unique_ptr<UCollator, TIcuCloser>;
using TCaseMapHandle = std::unique_ptr<UCaseMap, TIcuCloser>;

// UTF-16 to UTF-8 and back; ill-formed input becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view text);

// Calls `fill(buffer, capacity, status)`, an ICU call that writes a UTF-16
// text and returns its full length, growing the buffer once when it is too
// small. Returns the text, or an empty one when ICU reports a failure.
template <typename Fill>
std::u16string ReadIcuText(Fill&& fill) {
  constexpr int32_t kFirstCapacity = 128;
  std::u16string text(kFirstCapacity, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = fill(text.data(), kFirstCapacity, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    text.assign(length, u'\0');
    status = U_ZERO_ERROR;
    length = fill(text.data(), length, &status);
  }
  if (U_FAILURE(status)) return {};
  text.resize(length);
  return text;
}

// ReadIcuText, converted to UTF-8.
template <typename Fill>
std::string ReadIcuUtf8(Fill&& fill) {
  return ToUtf8(ReadIcuText(std::forward<Fill>(fill)));
}

}  // namespace tessil
