#include "crypto/md5_lanes.h"

#include <cstring>

#include "crypto/md5_rounds.h"
#include "crypto/secure_wipe.h"

// Each instruction set gets its own copy of the lane code, chosen once at
// load time: 16 lanes fill one AVX-512 register, two AVX2 ones or four SSE2
// ones.
#if defined(__x86_64__)
#define TESSIL_LANE_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define TESSIL_LANE_CLONES
#endif

namespace tessil {
namespace {

using TLaneWords = uint32_t __attribute__((vector_size(4 * kMD5Lanes)));
using TLaneBlocks = const uint8_t* [kMD5Lanes];

// The padded end of one message: its last partial block, 0x80, zeros and
// the bit length, filling one or two blocks.
struct TTail {
  uint8_t bytes[2 * md5::kBlockSize];
  size_t blocks;
};

void FillTail(TTail& tail, const uint8_t* rest, size_t rest_length, size_t length) {
  std::memset(tail.bytes, 0, sizeof(tail.bytes));
  if (rest_length > 0) std::memcpy(tail.bytes, rest, rest_length);
  tail.bytes[rest_length] = md5::kPadStart;
  tail.blocks = rest_length + 1 + md5::kLengthFieldSize <= md5::kBlockSize ? 1 : 2;
  const uint64_t bit_length = uint64_t(length) * 8;
  uint8_t* field = tail.bytes + tail.blocks * md5::kBlockSize - md5::kLengthFieldSize;
  for (size_t i = 0; i < md5::kLengthFieldSize; ++i)
    field[i] = uint8_t(bit_length >> (8 * i));
}

// Word j of every lane's block, gathered into one vector per word.
[[gnu::always_inline]] inline void GatherWords(const TLaneBlocks& blocks,
                                               TLaneWords (&words)[md5::kBlockWords]) {
  alignas(TLaneWords) uint32_t scratch[md5::kBlockWords][kMD5Lanes];
  for (size_t lane = 0; lane < kMD5Lanes; ++lane) {
    for (size_t j = 0; j < md5::kBlockWords; ++j)
      scratch[j][lane] = md5::LoadLE32(blocks[lane] + 4 * j);
  }
  std::memcpy(words, scratch, sizeof(scratch));
}

TESSIL_LANE_CLONES
void DigestLanes(const TLaneBlocks& sources, size_t length, TTail (&tails)[kMD5Lanes],
                 uint32_t (&digest_words)[4][kMD5Lanes]) {
  TLaneWords state[4];
  for (size_t i = 0; i < 4; ++i)
    state[i] = TLaneWords{} + md5::kInitialState[i];
  TLaneWords words[md5::kBlockWords];
  TLaneBlocks blocks;
  const size_t whole_blocks = length / md5::kBlockSize;
  for (size_t block = 0; block < whole_blocks; ++block) {
    for (size_t lane = 0; lane < kMD5Lanes; ++lane)
      blocks[lane] = sources[lane] + block * md5::kBlockSize;
    GatherWords(blocks, words);
    md5::Compress(state, words);
  }
  for (size_t block = 0; block < tails[0].blocks; ++block) {
    for (size_t lane = 0; lane < kMD5Lanes; ++lane)
      blocks[lane] = tails[lane].bytes + block * md5::kBlockSize;
    GatherWords(blocks, words);
    md5::Compress(state, words);
  }
  std::memcpy(digest_words, state, sizeof(state));
}

}  // namespace

void MD5SameLength(const uint8_t* const* messages, size_t count, size_t length,
                   TMD5Digest* digests) {
  // Lanes past `count` repeat the first message; their digests are dropped.
  TLaneBlocks sources;
  for (size_t lane = 0; lane < kMD5Lanes; ++lane)
    sources[lane] = messages[lane < count ? lane : 0];
  const size_t rest = length % md5::kBlockSize;
  TTail tails[kMD5Lanes];
  for (size_t lane = 0; lane < kMD5Lanes; ++lane)
    FillTail(tails[lane], sources[lane] + length - rest, rest, length);
  uint32_t digest_words[4][kMD5Lanes];
  DigestLanes(sources, length, tails, digest_words);
  // The tails may hold the end of a deciphered record.
  SecureWipe(tails, sizeof(tails));
  for (size_t lane = 0; lane < count; ++lane) {
    for (size_t i = 0; i < digests[lane].size(); ++i)
      digests[lane][i] = uint8_t(digest_words[i / 4][lane] >> (8 * (i % 4)));
  }
}

}  // namespace tessil
