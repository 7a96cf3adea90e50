#include "platform/file_name.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace tessil {
namespace {

// Bytes up to the space are blanks for name trimming.
constexpr unsigned char kLastBlank = 0x20;
constexpr unsigned char kFirstNonAscii = 0x80;
// Bytes of ill-formed UTF-8 sort after every code point, by their value.
constexpr UChar32 kIllFormedBase = 0x110000;

// Decodes the character at `index` folded to its case-insensitive form and
// moves `index` past it.
UChar32 NextFolded(std::string_view text, int32_t& index) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t first = bytes[index];
  if (first < kFirstNonAscii) {
    ++index;
    return (first >= 'A' && first <= 'Z') ? first + ('a' - 'A') : first;
  }
  const int32_t start = index;
  UChar32 c;
  U8_NEXT(bytes, index, static_cast<int32_t>(text.size()), c);
  if (c < 0) {
    index = start + 1;
    return kIllFormedBase + first;
  }
  return static_cast<UChar32>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
}

}  // namespace

std::string_view TrimFileName(std::string_view name) {
  size_t begin = 0;
  size_t end = name.size();
  while (begin < end && static_cast<unsigned char>(name[begin]) <= kLastBlank)
    ++begin;
  while (end > begin && static_cast<unsigned char>(name[end - 1]) <= kLastBlank)
    --end;
  return name.substr(begin, end - begin);
}

int CompareFileNames(std::string_view left, std::string_view right) {
  int32_t i = 0;
  int32_t j = 0;
  const auto left_size = static_cast<int32_t>(left.size());
  const auto right_size = static_cast<int32_t>(right.size());
  while (i < left_size && j < right_size) {
    const UChar32 a = NextFolded(left, i);
    const UChar32 b = NextFolded(right, j);
    if (a != b) return a < b ? -1 : 1;
  }
  if (i < left_size) return 1;
  return j < right_size ? -1 : 0;
}

}  // namespace tessil
