/*
 * Maps a field's fixed-size native buffer to a byte vector and back. For the variable-bytes type
 * the buffer starts with a 16-bit length followed by the data. Strings convert byte for byte, and
 * display text is upper-case hexadecimal.
 */
#include "framework/bytes_field.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace tessil {

std::string TBytesField::GetAsString() const {
  const std::vector<uint8_t> bytes = GetAsBytes();
  return {bytes.begin(), bytes.end()};
}

void TBytesField::SetAsStringValue(const std::string& value) {
  SetAsBytesValue({value.begin(), value.end()});
}

std::vector<uint8_t> TBytesField::GetAsBytes() const {
  std::vector<uint8_t> native(static_cast<size_t>(DataSize()));
  // A null field gives an empty vector.
  if (!GetData(native.data())) return {};
  if (DataType() != TFieldType::ftVarBytes) return native;
  uint16_t length = 0;
  std::memcpy(&length, native.data(), sizeof length);
  // The stored length is capped at Size: with Size 10 and a stored 300, the ten bytes after the
  // prefix are returned.
  length = std::min<uint16_t>(length, static_cast<uint16_t>(Size()));
  return {native.begin() + sizeof length, native.begin() + sizeof length + length};
}

void TBytesField::SetAsBytesValue(const std::vector<uint8_t>& value) {
  std::vector<uint8_t> native(static_cast<size_t>(DataSize()));
  // Longer input is cut to Size, and shorter input leaves the rest of the zero-initialised buffer
  // as zeros: with Size 4, six bytes keep the first four.
  const auto count = static_cast<uint16_t>(std::min(value.size(), static_cast<size_t>(Size())));
  size_t start = 0;
  if (DataType() == TFieldType::ftVarBytes) {
    std::memcpy(native.data(), &count, sizeof count);
    start = sizeof count;
  }
  std::copy_n(value.begin(), count, native.begin() + static_cast<ptrdiff_t>(start));
  SetData(native.data());
}

std::string TBytesField::GetText(bool display) const {
  if (!display) return GetAsString();
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (const uint8_t byte : GetAsBytes()) {
    // Each byte becomes two digits, high nibble first: 0x3A gives "3A".
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

}  // namespace tessil
