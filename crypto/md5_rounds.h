// The MD5 compression function (RFC 1321), written once over its word type:
// uint32_t digests one message, a vector of uint32_t digests one message per
// lane. Words travel by reference, since vector types passed by value would
// change the calling convention between the instruction sets callers target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace tessil::md5 {

inline constexpr size_t kBlockSize = 64;
inline constexpr size_t kBlockWords = 16;
inline constexpr size_t kLengthFieldSize = 8;
inline constexpr uint8_t kPadStart = 0x80;
inline constexpr uint32_t kInitialState[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

inline constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Rotation amounts of the four rounds; each round repeats its four.
inline constexpr int kShifts[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The message word that step `step` of round `round` takes.
constexpr size_t WordOfStep(size_t round, size_t step) {
  switch (round) {
    case 0:
      return step;
    case 1:
      return (5 * step + 1) % 16;
    case 2:
      return (3 * step + 5) % 16;
    default:
      return (7 * step) % 16;
  }
}

// One step; every index, constant and rotation is an immediate. The second
// round's (b & d) | (c & ~d) is written as a sum (its terms share no bit),
// so that the term without `b` is ready before `b` is.
template <size_t kRound, size_t kStep, typename W>
[[gnu::always_inline]] inline void Step(W (&v)[4], const W (&words)[kBlockWords]) {
  W& a = v[(4 - kStep % 4) % 4];
  const W& b = v[(5 - kStep % 4) % 4];
  const W& c = v[(6 - kStep % 4) % 4];
  const W& d = v[(7 - kStep % 4) % 4];
  W f;
  if constexpr (kRound == 0) f = ((c ^ d) & b) ^ d;
  if constexpr (kRound == 1) f = (c & ~d) + (b & d);
  if constexpr (kRound == 2) f = (c ^ d) ^ b;
  if constexpr (kRound == 3) f = (b | ~d) ^ c;
  constexpr int kShift = kShifts[kRound][kStep % 4];
  // a + sine + word does not wait for `b` (the value the step before
  // produced). One message is a chain of 64 steps, each waiting for the
  // last: for it the sum is formed in full before the round function is
  // added, which the compiler left to itself does the other way round, one
  // addition more on the chain (about a tenth of the digest's time). Lanes
  // of a vector are independent messages and need no such help.
  W x = a + kSines[16 * kRound + kStep] + words[WordOfStep(kRound, kStep)];
  if constexpr (std::is_same_v<W, uint32_t>) asm("" : "+r"(x));
  x += f;
  a = b + ((x << kShift) | (x >> (32 - kShift)));
}

template <size_t kRound, typename W, size_t... kSteps>
[[gnu::always_inline]] inline void Round(W (&v)[4], const W (&words)[kBlockWords],
                                         std::index_sequence<kSteps...>) {
  (Step<kRound, kSteps>(v, words), ...);
}

// Folds one 64-byte block, already split into its little-endian words, into
// `state`.
template <typename W>
[[gnu::always_inline]] inline void Compress(W (&state)[4], const W (&words)[kBlockWords]) {
  constexpr auto kSteps = std::make_index_sequence<16>();
  W v[4] = {state[0], state[1], state[2], state[3]};
  Round<0>(v, words, kSteps);
  Round<1>(v, words, kSteps);
  Round<2>(v, words, kSteps);
  Round<3>(v, words, kSteps);
  for (size_t i = 0; i < 4; ++i)
    state[i] += v[i];
}

inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace tessil::md5
