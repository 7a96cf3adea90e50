// MD5 message digest (RFC 1321). Used for table password keys, record hashes
// and the engine signature; not for security against collisions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessil {

using TMD5Digest = std::array<uint8_t, 16>;

class TMD5 {
 public:
  TMD5();
  void Update(const void* data, size_t length);
  TMD5Digest Finish();

 private:
  void Transform(const uint8_t* block);

  std::array<uint32_t, 4> state_;
  uint64_t total_length_ = 0;
  std::array<uint8_t, 64> pending_{};
  size_t pending_length_ = 0;
};

TMD5Digest MD5(const void* data, size_t length);
inline TMD5Digest MD5(std::string_view text) {
  return MD5(text.data(), text.size());
}

}  // namespace tessil
