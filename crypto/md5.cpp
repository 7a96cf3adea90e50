/*
 * Buffers input into 64-byte blocks and runs the compression function from md5_rounds.h on each
 * full block. Update keeps at most one partial block in pending_. Finish pads that block, appends
 * the bit length, compresses the last one or two blocks and reads out the digest little-endian,
 * wiping the buffers that held message bytes.
 */
#include "crypto/md5.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "crypto/md5_rounds.h"
#include "crypto/secure_wipe.h"

namespace tessil {

using md5::kLengthFieldSize;
using md5::kPadStart;

TMD5::TMD5()
    : state_{md5::kInitialState[0], md5::kInitialState[1], md5::kInitialState[2],
             md5::kInitialState[3]} {}

void TMD5::Transform(const uint8_t* data, size_t blocks) {
  for (; blocks > 0; --blocks, data += kBlockSize) {
    uint32_t words[md5::kBlockWords];
    for (size_t i = 0; i < md5::kBlockWords; ++i)
      words[i] = md5::LoadLE32(data + 4 * i);
    // Compress works on a plain array, so state_ is copied in and back for each block.
    uint32_t state[4] = {state_[0], state_[1], state_[2], state_[3]};
    md5::Compress(state, words);
    std::copy(std::begin(state), std::end(state), state_.begin());
  }
}

void TMD5::Update(const void* data, size_t length) {
  if (length == 0) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  total_length_ += length;
  if (pending_length_ > 0) {
    // First a partial block is topped up: with 60 bytes pending and length 10, 4 bytes are taken,
    // that block is compressed, and 6 bytes go on.
    const size_t take = std::min(length, kBlockSize - pending_length_);
    std::memcpy(pending_.data() + pending_length_, bytes, take);
    pending_length_ += take;
    bytes += take;
    length -= take;
    if (pending_length_ < kBlockSize) return;
    Transform(pending_.data(), 1);
    pending_length_ = 0;
  }
  // Whole blocks are compressed straight from the caller's memory, and only the remainder is
  // copied into pending_.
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
  // 55 pending bytes, plus 0x80, plus the 8-byte length fill exactly one block, while 56 or more
  // need a second.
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
  // Every byte is folded in with no early exit.
  for (size_t i = 0; i < a.size(); ++i)
    difference |= a[i] ^ b[i];
  return difference == 0;
}

}  // namespace tessil
