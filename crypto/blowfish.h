// TBlowfish: the engine's built-in cipher, Blowfish in CBC mode. The object is
// the built-in cipher context itself, 4184 bytes laid out as:
//   initial vector (8, always zero), chaining value (8),
//   the four S-boxes (4 x 256 32-bit words), the P-array (18 words).
//
// Life cycle: the constructor runs the key schedule and leaves the chaining
// value at the initial vector. EncryptBlocks/DecryptBlocks continue one CBC
// run from the chaining value and leave it at the run's last ciphertext block;
// Reset() starts the next run from the initial vector again.
//
// Invariants:
//   1. The initial vector is zero.
//   2. The S-boxes and P-array change only in the constructor.
// A block's 8 bytes are two big-endian 32-bit halves. The chaining value makes
// an object usable by one thread at a time; it holds key material and is wiped
// when destroyed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "crypto/blowfish_tables.h"

namespace tessil {

inline constexpr size_t kBlowfishBlockSize = 8;

class TBlowfish {
 public:
  // Runs the key schedule over `key` (taken cyclically; an empty key leaves
  // the P-array at its initial digits).
  TBlowfish(const uint8_t* key, size_t key_length);
  ~TBlowfish();
  TBlowfish(const TBlowfish&) = delete;
  TBlowfish& operator=(const TBlowfish&) = delete;

  // One block in electronic-codebook form, on its two halves.
  void Encipher(uint32_t& left, uint32_t& right) const;
  void Decipher(uint32_t& left, uint32_t& right) const;

  // Continue the CBC run over `blocks` 8-byte blocks of `data`, in place.
  // Deciphering takes the blocks in groups: each block of CBC ciphertext
  // deciphers on its own, so a group's rounds interleave and the table
  // lookups of one block wait less on those of another.
  void EncryptBlocks(uint8_t* data, size_t blocks);
  void DecryptBlocks(uint8_t* data, size_t blocks);

  // Chaining value := initial vector.
  void Reset();
  // A copy of the key schedule, its chaining value at the initial vector.
  std::unique_ptr<TBlowfish> Clone() const;

 private:
  struct TCloneTag {};
  TBlowfish(const TBlowfish& other, TCloneTag);

  // Deciphers the `kLanes` blocks whose halves are `left` and `right`.
  template <size_t kLanes>
  void DecipherLanes(uint32_t* left, uint32_t* right) const;

  uint32_t F(uint32_t half) const {
    return ((s_[0][half >> 24] + s_[1][(half >> 16) & 0xff]) ^ s_[2][(half >> 8) & 0xff]) +
           s_[3][half & 0xff];
  }

  std::array<uint8_t, kBlowfishBlockSize> iv_{};
  std::array<uint8_t, kBlowfishBlockSize> chain_{};
  std::array<std::array<uint32_t, kBlowfishSBoxSize>, kBlowfishSBoxes> s_;
  std::array<uint32_t, kBlowfishRounds + 2> p_;
};

inline constexpr size_t kBlowfishContextSize = 4184;
static_assert(sizeof(TBlowfish) == kBlowfishContextSize);

}  // namespace tessil
