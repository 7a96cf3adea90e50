/*
 * Implements the Blowfish key schedule, the block cipher and CBC chaining. The constructor XORs
 * the key into the P-array, then enciphers a running zero block again and again to rebuild the
 * P-array and the S-boxes. Encipher and DecipherLanes only read those tables. EncryptBlocks and
 * DecryptBlocks load chain_, work on the buffer in place and store the last ciphertext block back
 * into chain_, so successive calls continue one run until Reset copies iv_ back.
 */
#include "crypto/blowfish.h"

#include <type_traits>

#include "crypto/secure_wipe.h"

namespace tessil {
namespace {

constexpr size_t kBitsPerByte = 8;
constexpr size_t kHalfSize = 4;

// Blocks are always split this way, as the inverse of StoreBE32; for example, the bytes 01 02 03
// 04 become 0x01020304.
inline uint32_t LoadBE32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void StoreBE32(uint8_t* p, uint32_t value) {
  p[0] = uint8_t(value >> 24);
  p[1] = uint8_t(value >> 16);
  p[2] = uint8_t(value >> 8);
  p[3] = uint8_t(value);
}

}  // namespace

TBlowfish::TBlowfish(const uint8_t* key, size_t key_length)
    : s_(kBlowfishInitialS), p_(kBlowfishInitialP) {
  // The key is taken cyclically: a 3-byte key k0 k1 k2 gives the words k0k1k2k0, then k1k2k0k1,
  // and so on. A zero length skips the loop, which also avoids the modulo by zero.
  if (key_length > 0) {
    size_t next = 0;
    for (uint32_t& entry : p_) {
      uint32_t word = 0;
      for (size_t i = 0; i < kHalfSize; ++i) {
        word = word << kBitsPerByte | key[next];
        next = (next + 1) % key_length;
      }
      entry ^= word;
    }
  }
  // Each encipherment of the running block replaces the next two entries,
  // first of the P-array, then of the S-boxes.
  uint32_t left = 0;
  uint32_t right = 0;
  // The 18 P words take 9 encipherments and each 256-entry S-box takes 128. The block carries over
  // from one to the next, so each new entry depends on all entries written before it.
  for (size_t i = 0; i < p_.size(); i += 2) {
    Encipher(left, right);
    p_[i] = left;
    p_[i + 1] = right;
  }
  for (auto& box : s_) {
    for (size_t i = 0; i < box.size(); i += 2) {
      Encipher(left, right);
      box[i] = left;
      box[i + 1] = right;
    }
  }
}

TBlowfish::TBlowfish(const TBlowfish& other, TCloneTag) : s_(other.s_), p_(other.p_) {}

std::unique_ptr<TBlowfish> TBlowfish::Clone() const {
  // The constructor is private: make_unique cannot reach it.
  return std::unique_ptr<TBlowfish>(new TBlowfish(*this, TCloneTag{}));
}

// The whole object is wiped, tables and chaining value included, because all of it derives from
// the key.
TBlowfish::~TBlowfish() {
  SecureWipe(this, sizeof(*this));
}

// p_[0] whitens the block first, then each pass runs two of the 16 rounds. The final swap is
// folded into the stores, with left taking r ^ p_[17].
void TBlowfish::Encipher(uint32_t& left, uint32_t& right) const {
  uint32_t l = left ^ p_[0];
  uint32_t r = right;
#pragma GCC unroll 8
  for (size_t i = 1; i < kBlowfishRounds; i += 2) {
    r ^= F(l) ^ p_[i];
    l ^= F(r) ^ p_[i + 1];
  }
  left = r ^ p_[kBlowfishRounds + 1];
  right = l;
}

template <size_t kLanes>
void TBlowfish::DecipherLanes(uint32_t* left, uint32_t* right) const {
  uint32_t l[kLanes];
  uint32_t r[kLanes];
  for (size_t lane = 0; lane < kLanes; ++lane) {
    l[lane] = left[lane] ^ p_[kBlowfishRounds + 1];
    r[lane] = right[lane];
  }
#pragma GCC unroll 8
  // The P-array is applied in reverse: i runs from 16 down to 2, using p_[i] then p_[i-1], and
  // p_[0] is applied last. Each lane is independent of the others.
  for (size_t i = kBlowfishRounds; i > 1; i -= 2) {
    for (size_t lane = 0; lane < kLanes; ++lane)
      r[lane] ^= F(l[lane]) ^ p_[i];
    for (size_t lane = 0; lane < kLanes; ++lane)
      l[lane] ^= F(r[lane]) ^ p_[i - 1];
  }
  for (size_t lane = 0; lane < kLanes; ++lane) {
    left[lane] = r[lane] ^ p_[0];
    right[lane] = l[lane];
  }
}

void TBlowfish::Decipher(uint32_t& left, uint32_t& right) const {
  DecipherLanes<1>(&left, &right);
}

void TBlowfish::EncryptBlocks(uint8_t* data, size_t blocks) {
  // In CBC encryption, each plain block is XORed with the previous ciphertext before it is
  // enciphered, and the result becomes the next chain.
  uint32_t chain_left = LoadBE32(chain_.data());
  uint32_t chain_right = LoadBE32(chain_.data() + kHalfSize);
  for (uint8_t* block = data; blocks > 0; --blocks, block += kBlowfishBlockSize) {
    chain_left ^= LoadBE32(block);
    chain_right ^= LoadBE32(block + kHalfSize);
    Encipher(chain_left, chain_right);
    StoreBE32(block, chain_left);
    StoreBE32(block + kHalfSize, chain_right);
  }
  StoreBE32(chain_.data(), chain_left);
  StoreBE32(chain_.data() + kHalfSize, chain_right);
}

void TBlowfish::DecryptBlocks(uint8_t* data, size_t blocks) {
  // Four lanes keep the lookups of the other blocks going while one waits.
  constexpr size_t kLanes = 4;
  uint32_t chain_left = LoadBE32(chain_.data());
  uint32_t chain_right = LoadBE32(chain_.data() + kHalfSize);
  uint8_t* block = data;
  const auto run = [&]<size_t kCount>(std::integral_constant<size_t, kCount>) {
    uint32_t left[kCount];
    uint32_t right[kCount];
    for (size_t lane = 0; lane < kCount; ++lane) {
      left[lane] = LoadBE32(block + lane * kBlowfishBlockSize);
      right[lane] = LoadBE32(block + lane * kBlowfishBlockSize + kHalfSize);
    }
    // The group's last ciphertext is saved before the in-place stores overwrite it, because it
    // chains into the next group.
    const uint32_t last_left = left[kCount - 1];
    const uint32_t last_right = right[kCount - 1];
    DecipherLanes<kCount>(left, right);
    // Each block's plain text is its deciphering XOR the ciphertext before
    // it, which the group has not overwritten yet when read back to front.
    for (size_t lane = kCount - 1; lane > 0; --lane) {
      uint8_t* at = block + lane * kBlowfishBlockSize;
      StoreBE32(at, left[lane] ^ LoadBE32(at - kBlowfishBlockSize));
      StoreBE32(at + kHalfSize, right[lane] ^ LoadBE32(at - kHalfSize));
    }
    // The first block of a group uses the chain from before the group, not a block inside it.
    StoreBE32(block, left[0] ^ chain_left);
    StoreBE32(block + kHalfSize, right[0] ^ chain_right);
    chain_left = last_left;
    chain_right = last_right;
    block += kCount * kBlowfishBlockSize;
  };
  // For example, 10 blocks run as two groups of four and then two single blocks.
  for (; blocks >= kLanes; blocks -= kLanes)
    run(std::integral_constant<size_t, kLanes>());
  for (; blocks > 0; --blocks)
    run(std::integral_constant<size_t, 1>());
  StoreBE32(chain_.data(), chain_left);
  StoreBE32(chain_.data() + kHalfSize, chain_right);
}

void TBlowfish::Reset() {
  chain_ = iv_;
}

}  // namespace tessil
