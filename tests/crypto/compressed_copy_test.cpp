/*
 * Tests of the compressed copy format. At level 0 the writer passes the bytes through unchanged.
 * At levels 1 to 9 it writes the marker, a level byte and then length-prefixed chunks. The reader
 * detects which form it has and returns pieces of at most kCopyChunkSize. TMemoryStream serves as
 * both source and sink. The tests cover round trips, byte layout, sized reads inside a longer
 * stream, end marks, and damaged input raising TESSIL_UNCOMPRESS.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "consts/error_codes.h"
#include "crypto/compressed_copy_format.h"
#include "crypto/compressed_copy_reader.h"
#include "crypto/compressed_copy_writer.h"
#include "test_support.h"

namespace tessil {
namespace {

using test::ErrorOf;
using test::PatternBytes;
using test::ToHex;

// A byte stream in memory: writes append, reads advance a position.
class TMemoryStream : public TByteSource, public TByteSink {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  size_t Read(std::span<uint8_t> buffer) override {
    // Only what is left after the position is copied, so a read at the end returns 0.
    const size_t count = std::min(buffer.size(), bytes_.size() - position_);
    std::copy_n(bytes_.begin() + position_, count, buffer.begin());
    position_ += count;
    return count;
  }
  // Moves the read position back so that bytes already read come back on the next Read.
  void Rewind(size_t count) override { position_ -= count; }
  void Write(std::span<const uint8_t> data) override {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }

  std::vector<uint8_t>& Bytes() { return bytes_; }
  size_t Position() const { return position_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
};

// Writes `data` as a copy file is written: in pieces of kCopyChunkSize.
void WriteCopy(TByteSink& sink, const std::vector<uint8_t>& data, uint8_t level) {
  TCompressedCopyWriter writer(sink, level);
  for (size_t at = 0; at < data.size(); at += kCopyChunkSize)
    writer.Write(std::span(data).subspan(at, std::min(kCopyChunkSize, data.size() - at)));
}

std::vector<uint8_t> ReadCopy(TCompressedCopyReader& reader, size_t* chunks = nullptr) {
  std::vector<uint8_t> data;
  std::vector<uint8_t> chunk;
  size_t count = 0;
  // ReadChunk returns false once the copy ends; the collected pieces are joined into one buffer.
  while (reader.ReadChunk(chunk)) {
    EXPECT_LE(chunk.size(), kCopyChunkSize);
    data.insert(data.end(), chunk.begin(), chunk.end());
    ++count;
  }
  if (chunks != nullptr) *chunks = count;
  return data;
}

TEST(CompressedCopyTest, MarkerIsTheDigestOfItsName) {
  // The marker must match this fixed value byte for byte.
  EXPECT_EQ(ToHex(CompressedCopyMarker()), "bf70cd1f5a8941eb39c278040b630009");
}

TEST(CompressedCopyTest, RoundTripsAtEverySizeAroundAChunk) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{15}, kCopyChunkSize - 1, kCopyChunkSize,
                      kCopyChunkSize + 1, 3 * kCopyChunkSize + 17}) {
    const std::vector<uint8_t> file = PatternBytes(size);
    for (uint8_t level : {0, 1, 9}) {
      SCOPED_TRACE(std::to_string(size) + " bytes at level " + std::to_string(level));
      TMemoryStream copy;
      WriteCopy(copy, file, level);
      if (level == 0) {
        // At level 0 the copy is the file itself, with no marker or level byte.
        EXPECT_EQ(copy.Bytes(), file);
      }

      TCompressedCopyReader reader(copy);
      EXPECT_EQ(reader.Compressed(), level > 0);
      EXPECT_EQ(reader.Level(), level);
      size_t chunks = 0;
      EXPECT_EQ(ReadCopy(reader, &chunks), file);
      if (level > 0) {
        // One chunk per started kCopyChunkSize: 3 * kCopyChunkSize + 17 bytes give 4 chunks, and 0
        // bytes give none.
        EXPECT_EQ(chunks, (size + kCopyChunkSize - 1) / kCopyChunkSize);
      }
    }
  }
}

TEST(CompressedCopyTest, CompressedCopyLayout) {
  TMemoryStream copy;
  WriteCopy(copy, PatternBytes(kCopyChunkSize + 10), 6);
  const std::vector<uint8_t>& bytes = copy.Bytes();
  // After the marker comes one level byte and then at least one chunk length.
  ASSERT_GT(bytes.size(), kCopyMarkerSize + 1 + kCopyChunkLengthSize);
  EXPECT_TRUE(
      std::equal(CompressedCopyMarker().begin(), CompressedCopyMarker().end(), bytes.begin()));
  EXPECT_EQ(bytes[kCopyMarkerSize], 6);
  // Two chunks, each a little-endian length and that many bytes.
  size_t at = kCopyMarkerSize + 1;
  for (int chunk = 0; chunk < 2; ++chunk) {
    TChunkLength length{};
    std::copy_n(bytes.begin() + at, length.size(), length.begin());
    at += length.size() + DecodeChunkLength(length);
  }
  EXPECT_EQ(at, bytes.size());
}

// Inside a backup stream a copy is followed by other data: with its size the
// reader stops right after the copy, compressed or not.
TEST(CompressedCopyTest, SizedReadsStopAtTheEndOfEachCopy) {
  // The second copy is written raw at level 0 and is shorter than a marker, so only the given size
  // tells the reader where it ends.
  const std::vector<uint8_t> first = PatternBytes(kCopyChunkSize + 100, 3);
  const std::vector<uint8_t> second = PatternBytes(10, 7);  // shorter than a marker
  const std::vector<uint8_t> third = PatternBytes(500, 11);
  TMemoryStream stream;
  WriteCopy(stream, first, 6);
  WriteCopy(stream, second, 0);
  WriteCopy(stream, third, 1);
  const uint8_t trailer[] = {0xEE};
  stream.Write(trailer);

  for (const auto* file : {&first, &second, &third}) {
    TCompressedCopyReader reader(stream, file->size());
    EXPECT_EQ(ReadCopy(reader), *file);
  }
  // All three copies are read and the position rests before the single trailer byte, so nothing
  // past the last copy is consumed.
  EXPECT_EQ(stream.Position(), stream.Bytes().size() - 1);
}

TEST(CompressedCopyTest, ChunkLengthBelowOneEndsTheCopy) {
  // 0 and the two values that are negative when read as signed 32-bit numbers all end the copy,
  // and the 50 bytes after them are left unread.
  for (uint32_t end_mark : {0u, 0x80000000u, 0xFFFFFFFFu}) {
    TMemoryStream copy;
    WriteCopy(copy, PatternBytes(100), 6);
    copy.Write(EncodeChunkLength(end_mark));
    copy.Write(PatternBytes(50));  // never read
    TCompressedCopyReader reader(copy);
    EXPECT_EQ(ReadCopy(reader), PatternBytes(100)) << end_mark;
  }
}

TEST(CompressedCopyTest, DamagedCopiesRaiseUncompress) {
  TMemoryStream good;
  WriteCopy(good, PatternBytes(1000), 6);
  const std::vector<uint8_t>& bytes = good.Bytes();
  const size_t header = kCopyMarkerSize + 1;
  // Returns a copy of the good bytes with `replacement` written over them from offset `at`.
  const auto with = [&](size_t at, std::vector<uint8_t> replacement) {
    std::vector<uint8_t> damaged = bytes;
    std::copy(replacement.begin(), replacement.end(), damaged.begin() + at);
    return damaged;
  };
  const TChunkLength huge = EncodeChunkLength(kMaxStoredChunkSize + 1);
  struct Case {
    const char* name;
    std::vector<uint8_t> copy;
    std::optional<uint64_t> size;
  };
  // Each case damages a different part: marker with no level byte, level 0 after a marker, level
  // 10, a chunk length above kMaxStoredChunkSize, a missing last byte, a changed chunk byte, and a
  // stated size of 999 for 1000 bytes written.
  const Case cases[] = {
      {"marker without level", std::vector(bytes.begin(), bytes.begin() + kCopyMarkerSize), {}},
      {"level 0", with(kCopyMarkerSize, {0}), {}},
      {"level 10", with(kCopyMarkerSize, {10}), {}},
      {"length beyond any chunk", with(header, {huge.begin(), huge.end()}), {}},
      {"truncated chunk", std::vector(bytes.begin(), bytes.end() - 1), {}},
      {"flipped byte in a chunk", with(header + kCopyChunkLengthSize + 3, {0xFF}), {}},
      {"more bytes than its size", bytes, 999},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] {
                TMemoryStream stream(c.copy);
                TCompressedCopyReader reader(stream, c.size);
                ReadCopy(reader);
              }),
              TESSIL_UNCOMPRESS)
        << c.name;
  }
}

TEST(CompressedCopyTest, WriterRefusesALevelAboveNine) {
  TMemoryStream sink;
  EXPECT_EQ(ErrorOf([&] { TCompressedCopyWriter writer(sink, 10); }), TESSIL_COMPRESS);
  // Nothing reaches the sink before the level is refused.
  EXPECT_TRUE(sink.Bytes().empty());
}

}  // namespace
}  // namespace tessil
