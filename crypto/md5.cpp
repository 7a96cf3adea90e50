#include "crypto/md5.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "crypto/secure_wipe.h"

namespace tessil {
namespace {

constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Rotation amounts of the four rounds; each round repeats its four.
constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr size_t kLengthFieldSize = 8;
constexpr uint8_t kPadStart = 0x80;

inline uint32_t RotateLeft(uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The four round functions and the message word each step of a round takes.
struct TRound1 {
  static uint32_t F(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
  static constexpr size_t Word(size_t step) { return step; }
};
struct TRound2 {
  static uint32_t F(uint32_t b, uint32_t c, uint32_t d) { return c ^ (d & (b ^ c)); }
  static constexpr size_t Word(size_t step) { return (5 * step + 1) % 16; }
};
struct TRound3 {
  static uint32_t F(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
  static constexpr size_t Word(size_t step) { return (3 * step + 5) % 16; }
};
struct TRound4 {
  static uint32_t F(uint32_t b, uint32_t c, uint32_t d) { return c ^ (b | ~d); }
  static constexpr size_t Word(size_t step) { return (7 * step) % 16; }
};

// One round of 16 steps, unrolled at compile time so that every word index,
// constant and rotation is an immediate.
template <typename Round, size_t kRound, size_t... kSteps>
inline void RunRound(uint32_t (&v)[4], const uint32_t* words, std::index_sequence<kSteps...>) {
  (
      [&] {
        constexpr size_t i = kSteps;
        uint32_t& a = v[(4 - i % 4) % 4];
        const uint32_t b = v[(5 - i % 4) % 4];
        const uint32_t c = v[(6 - i % 4) % 4];
        const uint32_t d = v[(7 - i % 4) % 4];
        a = b + RotateLeft(a + Round::F(b, c, d) + kSines[16 * kRound + i] + words[Round::Word(i)],
                           kShifts[kRound][i % 4]);
      }(),
      ...);
}

}  // namespace

TMD5::TMD5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void TMD5::Transform(const uint8_t* data, size_t blocks) {
  constexpr auto kRoundSteps = std::make_index_sequence<16>();
  for (; blocks > 0; --blocks, data += kBlockSize) {
    uint32_t words[16];
    for (size_t i = 0; i < 16; ++i)
      words[i] = LoadLE32(data + 4 * i);
    uint32_t v[4] = {state_[0], state_[1], state_[2], state_[3]};
    RunRound<TRound1, 0>(v, words, kRoundSteps);
    RunRound<TRound2, 1>(v, words, kRoundSteps);
    RunRound<TRound3, 2>(v, words, kRoundSteps);
    RunRound<TRound4, 3>(v, words, kRoundSteps);
    for (size_t i = 0; i < 4; ++i)
      state_[i] += v[i];
  }
}

void TMD5::Update(const void* data, size_t length) {
  if (length == 0) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  total_length_ += length;
  if (pending_length_ > 0) {
    const size_t take = std::min(length, kBlockSize - pending_length_);
    std::memcpy(pending_.data() + pending_length_, bytes, take);
    pending_length_ += take;
    bytes += take;
    length -= take;
    if (pending_length_ < kBlockSize) return;
    Transform(pending_.data(), 1);
    pending_length_ = 0;
  }
  Transform(bytes, length / kBlockSize);
  pending_length_ = length % kBlockSize;
  if (pending_length_ > 0)
    std::memcpy(pending_.data(), bytes + length - pending_length_, pending_length_);
}

TMD5Digest TMD5::Finish() {
  const uint64_t bit_length = total_length_ * 8;
  // Padding: 0x80, zeros up to 8 bytes before a block end, the bit length.
  std::array<uint8_t, 2 * kBlockSize> tail{};
  std::memcpy(tail.data(), pending_.data(), pending_length_);
  tail[pending_length_] = kPadStart;
  const size_t tail_length =
      pending_length_ + 1 + kLengthFieldSize <= kBlockSize ? kBlockSize : 2 * kBlockSize;
  for (size_t i = 0; i < kLengthFieldSize; ++i)
    tail[tail_length - kLengthFieldSize + i] = uint8_t(bit_length >> (8 * i));
  Transform(tail.data(), tail_length / kBlockSize);
  // The last bytes hashed may be a password or a deciphered record.
  SecureWipe(tail.data(), tail.size());
  SecureWipe(pending_.data(), pending_.size());
  TMD5Digest digest;
  for (size_t i = 0; i < digest.size(); ++i)
    digest[i] = uint8_t(state_[i / 4] >> (8 * (i % 4)));
  return digest;
}

TMD5Digest MD5(const void* data, size_t length) {
  TMD5 md5;
  md5.Update(data, length);
  return md5.Finish();
}

bool SameDigest(const TMD5Digest& a, const TMD5Digest& b) {
  uint8_t difference = 0;
  for (size_t i = 0; i < a.size(); ++i)
    difference |= a[i] ^ b[i];
  return difference == 0;
}

}  // namespace tessil
