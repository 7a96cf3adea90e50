// MD5 message digest (RFC 1321). Keys table passwords, hashes records and
// marks the engine's signature; not relied on against collisions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessil {

using TMD5Digest = std::array<uint8_t, 16>;

// Incremental digest: any number of Update calls, then one Finish.
class TMD5 {
 public:
  TMD5();
  void Update(const void* data, size_t length);
  TMD5Digest Finish();

 private:
  static constexpr size_t kBlockSize = 64;
  // Runs the compression function over `blocks` whole 64-byte blocks.
  void Transform(const uint8_t* data, size_t blocks);

  std::array<uint32_t, 4> state_;
  uint64_t total_length_ = 0;
  std::array<uint8_t, kBlockSize> pending_{};
  size_t pending_length_ = 0;
};

TMD5Digest MD5(const void* data, size_t length);
inline TMD5Digest MD5(std::string_view text) {
  return MD5(text.data(), text.size());
}

// Compares two digests in time that does not depend on where they differ,
// since digests of passwords are compared.
bool SameDigest(const TMD5Digest& a, const TMD5Digest& b);

}  // namespace tessil
