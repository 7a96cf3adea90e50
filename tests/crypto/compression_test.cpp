/*
 * Tests of CompressBuffer, DecompressBuffer and DecompressStart. Output must be a stream that
 * plain zlib reads, and streams made by plain zlib must be read back. Damaged input raises
 * TESSIL_UNCOMPRESS, and an output limit stops decompression. Engine callbacks can replace zlib,
 * and their exceptions become TESSIL_COMPRESS or TESSIL_UNCOMPRESS. The fixture clears the
 * callbacks after each test so that hooks do not reach the next one.
 */
#include "crypto/compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "test_support.h"

namespace tessil {
namespace {

using test::ErrorOf;
using test::PatternBytes;

// Bytes that do not compress: a linear congruential sequence.
std::vector<uint8_t> NoiseBytes(size_t length) {
  std::vector<uint8_t> bytes(length);
  uint32_t state = 12345;
  for (uint8_t& byte : bytes) {
    // Bits 16 to 23 of the state become the byte, since the low bits of such a generator repeat
    // after short periods.
    state = state * 1103515245 + 12345;
    byte = static_cast<uint8_t>(state >> 16);
  }
  return bytes;
}

class CompressionTest : public ::testing::Test {
 protected:
  void TearDown() override { TDataEngine::Instance().callbacks = TEngineCallbacks{}; }
};

TEST_F(CompressionTest, RoundTripsAndPlainZlibReadsTheResult) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"pattern 100 KB", PatternBytes(100'000)},
      {"noise 70 KB", NoiseBytes(70'000)},
      {"zeros 1 MB", std::vector<uint8_t>(1 << 20)},
  };
  for (const Case& c : cases) {
    for (uint8_t level : {1, 6, 9}) {
      SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
      const std::vector<uint8_t> stored = CompressBuffer(c.data, level);
      ASSERT_FALSE(stored.empty());
      EXPECT_EQ(DecompressBuffer(stored), c.data);
      // One spare byte of room, so that output longer than the original would show as a length
      // mismatch rather than being cut off.
      std::vector<uint8_t> plain(c.data.size() + 1);
      uLongf plain_length = plain.size();
      ASSERT_EQ(uncompress(plain.data(), &plain_length, stored.data(), stored.size()), Z_OK);
      EXPECT_EQ(plain_length, c.data.size());
    }
  }
}

TEST_F(CompressionTest, ReadsStreamsOfPlainZlib) {
  const std::vector<uint8_t> data = PatternBytes(5000);
  std::vector<uint8_t> stored(compressBound(data.size()));
  uLongf stored_length = stored.size();
  ASSERT_EQ(compress2(stored.data(), &stored_length, data.data(), data.size(), 9), Z_OK);
  stored.resize(stored_length);
  EXPECT_EQ(DecompressBuffer(stored), data);
}

TEST_F(CompressionTest, DamagedInputRaisesUncompress) {
  const std::vector<uint8_t> good = CompressBuffer(PatternBytes(10'000), 6);
  std::vector<uint8_t> flipped = good;
  // A flipped bit in the middle damages the compressed data itself, while a change to the last
  // byte hits the trailing zlib checksum.
  flipped[good.size() / 2] ^= 0x20;
  std::vector<uint8_t> bad_checksum = good;
  bad_checksum.back() ^= 0x01;
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"not a stream", PatternBytes(100)},
      {"truncated", std::vector(good.begin(), good.end() - 10)},
      {"flipped byte", flipped},
      {"bad checksum", bad_checksum},
  };
  // A named pair rather than a structured binding: clang 14 cannot capture one.
  for (const auto& named_input : cases) {
    const std::vector<uint8_t>& input = named_input.second;
    EXPECT_EQ(ErrorOf([&] { DecompressBuffer(input); }), TESSIL_UNCOMPRESS) << named_input.first;
  }
}

TEST_F(CompressionTest, OutputLimitStopsBeforeAllocatingMore) {
  const std::vector<uint8_t> stored = CompressBuffer(std::vector<uint8_t>(1 << 20), 9);
  // A limit of exactly 1 MiB passes, one byte less fails, and a limit of 0 fails too.
  EXPECT_EQ(DecompressBuffer(stored, 1 << 20).size(), size_t{1} << 20);
  EXPECT_EQ(ErrorOf([&] { DecompressBuffer(stored, (1 << 20) - 1); }), TESSIL_UNCOMPRESS);
  EXPECT_EQ(ErrorOf([&] { DecompressBuffer(stored, 0); }), TESSIL_UNCOMPRESS);
  // The caller may name what output beyond its limit means.
  EXPECT_EQ(ErrorOf([&] { DecompressBuffer(stored, 1000, TESSIL_MEMOCORRUPT); }),
            TESSIL_MEMOCORRUPT);
  // Empty input is a damaged stream, not output over the limit, so the general code is raised
  // instead of the one named by the caller.
  EXPECT_EQ(ErrorOf([&] { DecompressBuffer({}, 1000, TESSIL_MEMOCORRUPT); }), TESSIL_UNCOMPRESS);
}

// The start of a large output and its size, without the rest of it; damaged
// streams are refused as by DecompressBuffer, through zlib and the hook.
TEST_F(CompressionTest, TheStartOfAnOutputComesWithItsSize) {
  const std::vector<uint8_t> data = PatternBytes(3 << 20);
  const std::vector<uint8_t> stored = CompressBuffer(data, 6);
  // The reported size is always the full 3 MiB. first_bytes holds min(length, size) bytes: none,
  // 16, or the whole output for both of the last two lengths.
  for (const size_t length : {size_t{0}, size_t{16}, data.size(), data.size() + 5}) {
    const TValueStart start = DecompressStart(stored, length);
    EXPECT_EQ(start.size, data.size());
    EXPECT_EQ(start.first_bytes,
              std::vector(data.begin(), data.begin() + ptrdiff_t(std::min(length, data.size()))));
  }
  EXPECT_EQ(DecompressStart(CompressBuffer({}, 6), 16).size, 0u);
  // A stream missing its last 9 bytes is refused as well.
  EXPECT_EQ(ErrorOf([&] { DecompressStart(std::vector(stored.begin(), stored.end() - 9), 16); }),
            TESSIL_UNCOMPRESS);
  // This hook reverses its input, so {1, 2, 3} gives a size of 3 and first bytes {3, 2}.
  TDataEngine::Instance().callbacks.decompress = [](std::span<const uint8_t> input) {
    return std::vector<uint8_t>(input.rbegin(), input.rend());
  };
  const TValueStart hooked = DecompressStart(std::vector<uint8_t>{1, 2, 3}, 2);
  EXPECT_EQ(hooked.size, 3u);
  EXPECT_EQ(hooked.first_bytes, (std::vector<uint8_t>{3, 2}));
}

TEST_F(CompressionTest, LevelOutsideZlibRaisesCompress) {
  EXPECT_EQ(ErrorOf([] { CompressBuffer(PatternBytes(10), 10); }), TESSIL_COMPRESS);
}

TEST_F(CompressionTest, HooksReplaceZlibAndTheirFailuresBecomeEngineErrors) {
  TEngineCallbacks& callbacks = TDataEngine::Instance().callbacks;
  // The compress hook writes the level followed by the input reversed: {1, 2, 3} at level 4 gives
  // {4, 3, 2, 1}.
  callbacks.compress = [](std::span<const uint8_t> input, uint8_t level) {
    std::vector<uint8_t> out{level};
    out.insert(out.end(), input.rbegin(), input.rend());
    return out;
  };
  // The decompress hook reverses its input and drops what was the first byte: {4, 3, 2, 1} gives
  // {1, 2, 3}.
  callbacks.decompress = [](std::span<const uint8_t> input) {
    if (input.empty()) throw std::runtime_error("nothing to read");
    return std::vector<uint8_t>(input.rbegin(), input.rend() - 1);
  };
  const std::vector<uint8_t> data = {1, 2, 3};
  EXPECT_EQ(CompressBuffer(data, 4), (std::vector<uint8_t>{4, 3, 2, 1}));
  EXPECT_EQ(DecompressBuffer(std::vector<uint8_t>{4, 3, 2, 1}), data);
  // A hook that throws is reported as TESSIL_UNCOMPRESS.
  EXPECT_EQ(ErrorOf([] { DecompressBuffer({}); }), TESSIL_UNCOMPRESS);
  EXPECT_EQ(ErrorOf([] {
              // The limit also applies to hook output: 3 bytes against a limit of 2 raises
              // TESSIL_UNCOMPRESS.
              DecompressBuffer(std::vector<uint8_t>{4, 3, 2, 1}, 2);
            }),
            TESSIL_UNCOMPRESS);

  callbacks.compress = [](std::span<const uint8_t>, uint8_t) -> std::vector<uint8_t> {
    throw std::runtime_error("no room");
  };
  // A throwing compress hook is reported as TESSIL_COMPRESS.
  EXPECT_EQ(ErrorOf([&] { CompressBuffer(data, 4); }), TESSIL_COMPRESS);
}

}  // namespace
}  // namespace tessil
