/*
 * Tests TMemoryFile, a file kept in memory in chunks of kChunkSize bytes and reached through
 * numbered handles, each with its own position. A seeded random run checks that writes, reads and
 * truncations near chunk edges match a string model. Other tests pin down reads at and past the
 * end and zero-length writes that move the end. They also cover handle numbering, refused
 * positions and sizes, and range locks kept by the object itself. SetUp calls Recreate, and its
 * handle is the one every test uses first.
 */
#include "engine/files/memory_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"

namespace tessil {
namespace {

constexpr int64_t kChunk = TMemoryFile::kChunkSize;

class MemoryFileTest : public ::testing::Test {
 protected:
  void SetUp() override { handle = file.Recreate(); }

  // Reads up to `count` bytes from the position of the handle passed as `at`, then shrinks the
  // string to the number of bytes Read reported.
  std::string ReadAll(int32_t at, int32_t count) {
    std::string bytes(count, '\0');
    bytes.resize(file.Read(at, bytes.data(), count));
    return bytes;
  }
  // Seeks the fixture's handle to `position` and writes all of `bytes`, asserting that both steps
  // report full success.
  void WriteAt(int64_t position, const std::string& bytes) {
    ASSERT_EQ(file.Seek(handle, TSeekOrigin::kBegin, position), position);
    ASSERT_EQ(file.Write(handle, bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
  }

  TMemoryFile file{TDataEngine::Instance()};
  int32_t handle = 0;
};

// Random writes, reads and truncations around the chunk edges, checked
// against a plain string holding what a disk file would hold.
TEST_F(MemoryFileTest, BehavesLikeAFlatFileAcrossChunks) {
  // The fixed seed makes every run take the same 400 steps, so a failure reported by step number
  // can be reproduced.
  std::mt19937 random(20240611);
  std::string model;
  // Picks a chunk boundary from 0 to 3 chunks and moves it by -40 to +40 bytes, clamped at 0. For
  // example, edge 0 with -12 gives 0, and edge kChunk with +7 gives kChunk + 7.
  auto near_edge = [&random] {
    const int64_t edge = kChunk * std::uniform_int_distribution<int64_t>(0, 3)(random);
    return std::max<int64_t>(0, edge + std::uniform_int_distribution<int64_t>(-40, 40)(random));
  };
  for (int step = 0; step < 400; ++step) {
    const int64_t position = near_edge();
    // Counts of up to three chunks let a single write or read span as many as four chunks.
    const int32_t count = std::uniform_int_distribution<int32_t>(0, 3 * kChunk)(random);
    ASSERT_EQ(file.Seek(handle, TSeekOrigin::kBegin, position), position);
    switch (random() % 3) {
      case 0: {
        std::string bytes(count, '\0');
        for (char& b : bytes)
          b = static_cast<char>('a' + random() % 26);
        ASSERT_EQ(file.Write(handle, bytes.data(), count), count);
        // Writing past the model's end first pads the model with zeros, which is what the file
        // must show in the gap.
        if (static_cast<int64_t>(model.size()) < position + count) model.resize(position + count);
        model.replace(position, count, bytes);
        break;
      }
      case 1: {
        // A read returns min(count, size - position) bytes, or nothing at or past the end.
        const size_t expected = position < static_cast<int64_t>(model.size())
                                    ? std::min<size_t>(count, model.size() - position)
                                    : 0;
        std::string bytes(count, '\0');
        ASSERT_EQ(file.Read(handle, bytes.data(), count), static_cast<int32_t>(expected));
        ASSERT_EQ(bytes.substr(0, expected),
                  model.substr(std::min<size_t>(position, model.size()), expected))
            << "step " << step;
        break;
      }
      default:
        // A zero-length write with a null buffer sets the end to the current position, cutting or
        // extending. resize does the same to the model, filling new bytes with zeros.
        ASSERT_EQ(file.Write(handle, nullptr, 0), 0);  // the end moves to the position
        model.resize(position);
    }
    ASSERT_EQ(file.Size(), static_cast<int64_t>(model.size())) << "step " << step;
  }
}

// Each case seeks, reads, and then checks that the position moved by exactly the number of bytes
// read. A read past the end leaves the position where it was, even beyond the end.
TEST_F(MemoryFileTest, ReadsAtAndAcrossTheEnd) {
  WriteAt(0, "0123456789");
  struct Case {
    int64_t position;
    int32_t count;
    const char* bytes;
    int64_t position_after;
  };
  const Case cases[] = {
      {0, 4, "0123", 4}, {6, 4, "6789", 10}, {8, 4, "89", 10},  // stops at the end
      {10, 4, "", 10},                                          // at the end: nothing
      {15, 4, "", 15},                                          // beyond it: nothing
      {3, 0, "", 3},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(file.Seek(handle, TSeekOrigin::kBegin, c.position), c.position);
    EXPECT_EQ(ReadAll(handle, c.count), c.bytes) << c.position << "+" << c.count;
    EXPECT_EQ(file.Seek(handle, TSeekOrigin::kCurrent, 0), c.position_after);
  }
}

TEST_F(MemoryFileTest, ZeroLengthWriteMovesTheEnd) {
  WriteAt(0, std::string(2 * kChunk, 'x'));
  ASSERT_EQ(file.Seek(handle, TSeekOrigin::kBegin, 5), 5);
  ASSERT_EQ(file.Write(handle, nullptr, 0), 0);
  EXPECT_EQ(file.Size(), 5);
  EXPECT_EQ(file.Seek(handle, TSeekOrigin::kEnd, 0), 5);

  // Growing again shows zeros where the old bytes were, never the old bytes.
  WriteAt(kChunk + 10, "end");
  ASSERT_EQ(file.Seek(handle, TSeekOrigin::kBegin, 0), 0);
  const std::string all = ReadAll(handle, kChunk + 13);
  EXPECT_EQ(all, std::string(5, 'x') + std::string(kChunk + 5, '\0') + "end");

  ASSERT_EQ(file.Seek(handle, TSeekOrigin::kBegin, 3 * kChunk), 3 * kChunk);
  // Extending through a zero-length write must also read back as zeros, here checked inside the
  // third chunk.
  ASSERT_EQ(file.Write(handle, nullptr, 0), 0);  // a zero write beyond the end grows
  EXPECT_EQ(file.Size(), 3 * kChunk);
  ASSERT_EQ(file.Seek(handle, TSeekOrigin::kBegin, 2 * kChunk), 2 * kChunk);
  EXPECT_EQ(ReadAll(handle, 8), std::string(8, '\0'));
}

// Handle numbers start at 1 and go up by one per open. The new handle starts at position 0 even
// after the first handle wrote 6 bytes.
TEST_F(MemoryFileTest, HandlesKeepTheirOwnPositionsAndNumbers) {
  const int32_t second = file.Open();
  EXPECT_EQ(handle, 1);
  EXPECT_EQ(second, 2);
  WriteAt(0, "abcdef");
  EXPECT_EQ(file.Seek(second, TSeekOrigin::kCurrent, 0), 0);
  EXPECT_EQ(ReadAll(second, 2), "ab");
  EXPECT_TRUE(file.Close(second));
  EXPECT_FALSE(file.Close(second));
  EXPECT_EQ(file.Open(), 3);  // numbers are never reused
  EXPECT_EQ(file.OpenCount(), 2);
  // An unknown handle number makes Read return -1.
  EXPECT_EQ(file.Read(99, nullptr, 0), -1);
}

// A seek to a negative position fails with -1 and leaves the position unchanged; kEnd - 4 on a
// 3-byte file is such a case. A seek to kMaxSize itself is allowed, but any write that would leave
// the file larger than kMaxSize fails, even a zero-length one, and the size stays 3.
TEST_F(MemoryFileTest, RefusesNegativePositionsAndFilesOfTwoGigabytes) {
  WriteAt(0, "abc");
  EXPECT_EQ(file.Seek(handle, TSeekOrigin::kBegin, -1), -1);
  EXPECT_EQ(file.Seek(handle, TSeekOrigin::kEnd, -4), -1);
  EXPECT_EQ(file.Seek(handle, TSeekOrigin::kCurrent, 0), 3);  // unchanged

  ASSERT_EQ(file.Seek(handle, TSeekOrigin::kBegin, TMemoryFile::kMaxSize), TMemoryFile::kMaxSize);
  EXPECT_EQ(file.Write(handle, "x", 1), -1);
  ASSERT_EQ(file.Seek(handle, TSeekOrigin::kCurrent, 1), TMemoryFile::kMaxSize + 1);
  EXPECT_EQ(file.Write(handle, nullptr, 0), -1);
  EXPECT_EQ(file.Size(), 3);
}

TEST_F(MemoryFileTest, EmulatedRangeLocks) {
  // LockRange takes the length first and the offset second, while the cases below list the offset
  // first.
  ASSERT_TRUE(file.LockRange(10, 100));  // bytes 100 .. 109
  struct Case {
    int64_t offset;
    int64_t length;
    bool granted;
  };
  const Case cases[] = {
      {100, 1, false},   // same start
      {91, 10, false},   // its last byte overlaps
      {109, 5, false},   // its first byte overlaps
      {50, 100, false},  // covers the held range
      {90, 10, true},    // adjacent below
      {110, 5, true},    // adjacent above
      {200, 0, false},   // empty
  };
  // Each granted case is also held from then on. The two adjacent grants are outside every later
  // case, so they do not change the outcome of the cases that follow.
  for (const Case& c : cases) {
    EXPECT_EQ(file.LockRange(c.length, c.offset), c.granted) << c.offset << "+" << c.length;
  }
  // Unlocking finds a lock only by its start offset. After it is removed, the same call fails, and
  // 105 was never the start of a lock.
  EXPECT_TRUE(file.UnlockRange(1, 100));  // found by its start; the length is not compared
  EXPECT_FALSE(file.UnlockRange(10, 100));
  EXPECT_FALSE(file.UnlockRange(10, 105));
  EXPECT_TRUE(file.LockRange(10, 100));

  // Closing the only open handle drops every range lock, so the same range can be taken again
  // through a new handle.
  file.Close(handle);  // the last handle takes its locks along
  handle = file.Open();
  EXPECT_TRUE(file.LockRange(10, 100));
}

}  // namespace
}  // namespace tessil
