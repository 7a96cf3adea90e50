/*
 * Exercises the buffered file's cache through TTestFile on a TFakeTable, measuring its disk reads
 * and writes through Statistics. The tests cover appending numbered buffers, growth when every
 * cached buffer is dirty and pinned, holding dirty buffers inside a transaction,
 * least-recently-used eviction, read-ahead in either direction, writing runs of consecutive dirty
 * buffers, and the header change counter seen by a second file opened on the same name. Two tests
 * use real files in a temporary folder to check that a read-only file writes nothing and that an
 * enciphered file holds no plain text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "crypto/engine_cipher.h"
#include "engine/core/data_engine.h"
#include "tests/engine/buffers/test_buffered_file.h"
#include "tests/platform/temp_folder.h"

namespace tessil {
namespace {

// Each call pins the buffer only briefly, releasing it at once, and counts as a use in the
// eviction order, so it may cost one disk read.
uint8_t FirstByte(TTestFile& file, uint32_t number) {
  TBuffer* buffer = file.GetBuffer(nullptr, 0, number);
  const uint8_t value = buffer->Data()[0];
  file.ReleaseBuffer(buffer);
  return value;
}

// Returns 0 when the action raises nothing; exceptions other than engine errors pass through to
// the test.
uint16_t CodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ETESSILEngineError& error) {
    return error.ErrorCode();
  }
  return 0;
}

class BufferedFileTest : public ::testing::Test {
 protected:
  // The file is shared by name, so it is deleted after each test to keep its buffers from reaching
  // the next one.
  void TearDown() override { TDataEngine::Instance().DeleteSharedFile(name_, true); }

  // A memory file of the test's own name.
  std::unique_ptr<TTestFile> NewFile(int32_t count_limit) {
    return std::make_unique<TTestFile>(table_, name_, count_limit);
  }

  TFakeTable table_;
  // Built from the running test's name, so a second TTestFile made in the same test opens the same
  // shared data while other tests get their own.
  std::string name_ =
      std::string("cache-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
};

// With 2 buffers, number 3 is the next one and is appended without a disk read; 5 skips 4 and is a
// read error, and numbering starts at 1, so 0 is reported as a corrupt file.
TEST_F(BufferedFileTest, AppendingTheNextBufferNeedsNoDiskAndOneMoreIsAReadError) {
  auto file = NewFile(16);
  file->Create();
  file->AppendFilled(2);
  file->DiscardBuffers();
  TBuffer* appended = file->GetBuffer(nullptr, 0, 3);
  EXPECT_EQ(appended->buffer_number, 3u);
  EXPECT_FALSE(appended->dirty);
  EXPECT_EQ(file->BufferCount(), 3u);
  EXPECT_EQ(file->Statistics().disk_reads, 0u);
  file->ReleaseBuffer(appended);
  EXPECT_EQ(CodeOf([&] { file->GetBuffer(nullptr, 0, 5); }), TESSIL_READERR);
  EXPECT_EQ(CodeOf([&] { file->GetBuffer(nullptr, 0, 0); }), TESSIL_FILECORRUPT);
}

// A large cache grows by a quarter of itself, so that a long transaction
// does not walk every buffer for each new one.
TEST_F(BufferedFileTest, ACacheOfDirtyPinnedBuffersGrowsByTheGrowthStepOrAQuarter) {
  // Filling size + 1 buffers that are never released forces exactly one growth, since none can be
  // evicted. With 400 the quarter is 100, so capacity becomes 500 unless growth_step is larger;
  // with 4 the quarter is 1.
  for (const uint32_t size : {4u, 400u}) {
    auto file = NewFile(int32_t(size));
    file->Create();
    ASSERT_EQ(file->Capacity(), size);
    for (uint32_t number = 1; number <= size + 1; ++number) {
      TTestFile::Fill(*file->GetBuffer(nullptr, 0, number), uint8_t(number));  // kept pinned
    }
    EXPECT_EQ(file->Capacity(), size + std::max(TTestFile::kKind.growth_step, size / 4)) << size;
    EXPECT_EQ(file->CachedCount(), size + 1);
    EXPECT_EQ(file->Statistics().disk_writes, 0u);  // pinned buffers are never written
  }
}

TEST_F(BufferedFileTest, InsideATransactionDirtyBuffersAreNotWrittenToMakeRoom) {
  auto file = NewFile(4);
  file->Create();
  // While the fake table reports a transaction, the cache goes past its limit of 4 to hold 6 dirty
  // buffers rather than writing any.
  table_.in_transaction = true;
  for (uint32_t number = 1; number <= 6; ++number) {
    TBuffer* buffer = file->GetBuffer(nullptr, 0, number);
    TTestFile::Fill(*buffer, uint8_t(number));
    file->ReleaseBuffer(buffer);
  }
  EXPECT_EQ(file->Statistics().disk_writes, 0u);
  EXPECT_EQ(file->CachedCount(), 6u);
  table_.in_transaction = false;
  // Bringing 6 cached buffers back to 4 takes a single disk write here.
  file->TrimBuffers();  // writes what it must to shrink back
  EXPECT_EQ(file->CachedCount(), 4u);
  EXPECT_EQ(file->Statistics().disk_writes, 1u);
  EXPECT_EQ(FirstByte(*file, 1), 1);
}

TEST_F(BufferedFileTest, TheLeastRecentlyUsedCleanBufferIsEvicted) {
  auto file = NewFile(4);
  file->Create();
  file->AppendFilled(5);
  file->DiscardBuffers();
  // After the uses 1, 2, 3, 4, 1 the order from least to most recent is 2, 3, 4, 1, so reading 5
  // into the full cache of 4 drops 2; 1 and 3 are then hits, and 2 costs one more read.
  for (uint32_t number : {1, 2, 3, 4, 1})
    FirstByte(*file, number);
  const uint64_t reads = file->Statistics().disk_reads;
  EXPECT_EQ(FirstByte(*file, 5), 5);  // evicts 2, the least recently used
  EXPECT_EQ(file->Statistics().disk_reads, reads + 1);
  EXPECT_EQ(FirstByte(*file, 1), 1);
  EXPECT_EQ(FirstByte(*file, 3), 3);
  EXPECT_EQ(file->Statistics().disk_reads, reads + 1);
  EXPECT_EQ(FirstByte(*file, 2), 2);
  EXPECT_EQ(file->Statistics().disk_reads, reads + 2);
}

TEST_F(BufferedFileTest, ReadAheadKeepsDirtyCopiesAndRefreshesCleanOnes) {
  auto file = NewFile(16);
  file->Create();
  file->AppendFilled(6);
  file->DiscardBuffers();
  TTestFile::Fill(*file->GetBuffer(nullptr, 0, 2), 0xD2);  // dirty, pinned
  FirstByte(*file, 3);                                     // clean copy of 3
  {
    // Someone else rewrites buffer 3 on disk.
    TFakeTable other_table;
    TTestFile other(other_table, name_, 16);
    other.OpenShared();
    TBuffer* buffer = other.GetBuffer(nullptr, 0, 3);
    TTestFile::Fill(*buffer, 0x33);
    other.ReleaseBuffer(buffer);
    other.FlushBuffers(false);
  }
  // Before this call, buffers 2 and 3 cost one read each. The forward read-ahead from 1 covers 1
  // to 6; the dirty copy of 2 is kept over the disk bytes, while the clean copy of 3 is replaced
  // by the other file's 0x33.
  TBuffer* first = file->GetBuffer(nullptr, 0, 1, true, TReadDirection::kForward);
  file->ReleaseBuffer(first);
  EXPECT_EQ(file->Statistics().disk_reads, 3u);  // 2, 3, then 1..6 in one read
  EXPECT_EQ(FirstByte(*file, 2), 0xD2);
  EXPECT_EQ(FirstByte(*file, 3), 0x33);
  EXPECT_EQ(FirstByte(*file, 6), 6);
  EXPECT_EQ(file->Statistics().disk_reads, 3u);
}

TEST_F(BufferedFileTest, BackwardReadAheadEndsAtTheRequestedBuffer) {
  auto file = NewFile(16);
  file->Create();
  file->AppendFilled(10);
  file->DiscardBuffers();
  file->ReleaseBuffer(file->GetBuffer(nullptr, 0, 9, true, TReadDirection::kBackward));
  // Only the requested buffer and the seven before it are read; buffer 2 is then a hit, so the
  // read count stays at 1.
  EXPECT_EQ(file->Statistics().bytes_read, 8u * kTestBufferSize);  // 2..9
  EXPECT_EQ(FirstByte(*file, 2), 2);
  EXPECT_EQ(file->Statistics().disk_reads, 1u);
}

TEST_F(BufferedFileTest, ARunLongerThanAWriteStagesGoesInPiecesWithEveryBufferInPlace) {
  // 80 buffers of 64 KiB: 5 MiB in one run, more than one write stages.
  constexpr uint32_t kLarge = 64 * 1024;
  constexpr uint32_t kCount = 80;
  auto file = std::make_unique<TTestFile>(table_, name_, 128, true, kLarge);
  file->Create();
  const uint64_t writes = file->Statistics().disk_writes;
  // Appending all 80 buffers takes two writes. Each buffer holds its own number, so a piece
  // written at the wrong offset would show up as a wrong byte in the loop below.
  file->AppendFilled(kCount);
  EXPECT_EQ(file->Statistics().disk_writes, writes + 2);
  file->DiscardBuffers();
  for (const uint32_t number : {1u, 63u, 64u, 65u, kCount}) {
    TBuffer* buffer = file->GetBuffer(nullptr, 0, number);
    EXPECT_TRUE(std::all_of(buffer->Data(), buffer->Data() + kLarge,
                            [&](uint8_t byte) { return byte == uint8_t(number); }))
        << number;
    file->ReleaseBuffer(buffer);
  }
}

TEST_F(BufferedFileTest, RunsOfConsecutiveDirtyBuffersAreWrittenInOneCallEach) {
  auto file = NewFile(16);
  file->Create();
  file->AppendFilled(8);
  // Cached and changed out of order: the runs are found in number order.
  file->DiscardBuffers();
  const uint64_t writes = file->Statistics().disk_writes;
  // Changing 1, 2, 3, 5, 6 and 8 leaves three runs, {1, 2, 3}, {5, 6} and {8}, so one flush makes
  // three writes; a second flush finds nothing dirty and returns false.
  for (uint32_t number : {6, 1, 8, 3, 5, 2}) {
    TBuffer* buffer = file->GetBuffer(nullptr, 0, number);
    TTestFile::Fill(*buffer, uint8_t(0x80 + number));
    file->ReleaseBuffer(buffer);
  }
  EXPECT_TRUE(file->FlushBuffers(false));
  EXPECT_EQ(file->Statistics().disk_writes, writes + 3);
  EXPECT_FALSE(file->FlushBuffers(false));
  file->DiscardBuffers();
  EXPECT_EQ(FirstByte(*file, 5), 0x85);
  // Buffer 4 was never changed and still reads its appended value.
  EXPECT_EQ(FirstByte(*file, 4), 4);
}

TEST_F(BufferedFileTest, AFullFlushRefusesADirtyPinnedBuffer) {
  auto file = NewFile(16);
  file->Create();
  // The buffer is filled but never released, so it stays dirty and pinned.
  TTestFile::Fill(*file->GetBuffer(nullptr, 0, 1), 1);
  EXPECT_FALSE(file->FlushBuffers(true));
  // The same buffer makes a flush with false raise a corrupt-file error, where true only returns
  // false.
  EXPECT_EQ(CodeOf([&] { file->FlushBuffers(false); }), TESSIL_FILECORRUPT);
}

TEST_F(BufferedFileTest, AnotherWritersHeaderMovesTheChangeCounter) {
  auto file = NewFile(16);
  file->Create();
  file->AppendFilled(1);
  TFakeTable other_table;
  TTestFile other(other_table, name_, 16);
  other.OpenShared();
  // Two files on one name: HeaderChanged is true only after the other writer has moved the
  // counter, and a change already seen is not reported again.
  EXPECT_FALSE(file->HeaderChanged());
  EXPECT_FALSE(other.HeaderChanged());
  other.AppendFilled(1);
  EXPECT_TRUE(file->HeaderChanged());
  EXPECT_EQ(file->BufferCount(), 2u);
  EXPECT_FALSE(file->HeaderChanged());
  file->TouchHeader();  // inside a transaction: counted, not written
  EXPECT_FALSE(other.HeaderChanged());
  // The other file sees the change only once the header is actually written.
  file->WriteHeader(false);
  EXPECT_TRUE(other.HeaderChanged());
}

TEST_F(BufferedFileTest, AnotherWritersChangeDiscardsTheCacheAndNoChangeKeepsIt) {
  auto file = NewFile(16);
  file->Create();
  file->AppendFilled(3);
  TFakeTable other_table;
  TTestFile other(other_table, name_, 16);
  other.OpenShared();
  // With the counter unchanged, the 3 cached buffers are kept.
  EXPECT_FALSE(file->DiscardIfChanged());
  EXPECT_EQ(file->CachedCount(), 3u);
  EXPECT_EQ(FirstByte(*file, 2), 2);

  TBuffer* buffer = other.GetBuffer(nullptr, 0, 2);
  TTestFile::Fill(*buffer, 0x22);
  other.ReleaseBuffer(buffer);
  other.FlushBuffers(false);
  other.WriteHeader(true);
  // The first file's cache still serves its own copy of buffer 2 after the other file has flushed
  // it and written its header.
  EXPECT_EQ(FirstByte(*file, 2), 2);  // stale until the counter is checked
  EXPECT_TRUE(file->DiscardIfChanged());
  EXPECT_EQ(file->CachedCount(), 0u);
  EXPECT_EQ(FirstByte(*file, 2), 0x22);
}

TEST_F(BufferedFileTest, EmptyingTheFileKeepsOnlyTheHeader) {
  auto file = NewFile(16);
  file->Create();
  file->AppendFilled(4);
  file->EmptyFile();
  EXPECT_EQ(file->BufferCount(), 0u);
  EXPECT_EQ(file->CachedCount(), 0u);
  // Only the header's bytes remain in the file.
  EXPECT_EQ(file->Size(), int64_t(kFileHeaderSize));
}

// A file whose next header write fails on the way to the disk.
class TFailingHeaderFile : public TTestFile {
 public:
  using TTestFile::TTestFile;
  // A one-shot switch: std::exchange clears it before the error is raised, so only the next header
  // write fails.
  bool fail_next_header = false;

 protected:
  void BeforeHeaderWrite() override {
    if (std::exchange(fail_next_header, false)) {
      TDataEngine::Instance().RaiseError(TESSIL_WRITEERR, {.table = "Fake"});
    }
  }
};

TEST_F(BufferedFileTest, AFailedHeaderWriteIsWrittenByTheNextOne) {
  TFailingHeaderFile file(table_, name_, 16);
  file.Create();
  file.AppendFilled(1);
  TFakeTable other_table;
  TTestFile other(other_table, name_, 16);
  other.OpenShared();
  // Buffers went out; the header write that tells others so fails.
  TBuffer* buffer = file.GetBuffer(nullptr, 0, 1);
  TTestFile::Fill(*buffer, 0x11);
  file.ReleaseBuffer(buffer);
  ASSERT_TRUE(file.FlushBuffers(false));
  file.fail_next_header = true;
  // The buffers have already been flushed, but the header write that would tell the other file so
  // raises a write error.
  EXPECT_EQ(CodeOf([&] { file.WriteHeader(true); }), TESSIL_WRITEERR);
  // The following header write still goes out, so the other file sees the change even though the
  // write before it failed.
  EXPECT_TRUE(file.WriteHeader(false));
  EXPECT_TRUE(other.HeaderChanged());
}

TEST(BufferedFileOnDisk, AReadOnlyFileNeverWrites) {
  TTempFolder folder;
  TFakeTable table;
  {
    TTestFile writer(table, folder / "ro.tst", 16, false);
    writer.Create();
    writer.AppendFilled(2);
    writer.Close();
  }
  const std::string before = folder.Read("ro.tst");
  TTestFile reader(table, folder / "ro.tst", 16, false);
  // Filling a buffer and touching the header below leave the file's bytes untouched: the flush and
  // the header write both return false, and the file reads back as before.
  reader.OpenShared(/*read_only=*/true);
  TBuffer* buffer = reader.GetBuffer(nullptr, 0, 1);
  TTestFile::Fill(*buffer, 0xEE);
  reader.ReleaseBuffer(buffer);
  reader.TouchHeader();
  EXPECT_FALSE(reader.FlushBuffers(false));
  EXPECT_FALSE(reader.WriteHeader(true));
  reader.Close();
  EXPECT_EQ(folder.Read("ro.tst"), before);
}

TEST(BufferedFileOnDisk, AnEncryptedFileHoldsNoPlaintext) {
  TTempFolder folder;
  const std::string secret =
      "The quick brown fox jumps over the lazy dog, said the secret, twice over.";
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  TFakeTable table;
  // The table's cipher context makes the file encipher buffers on their way to disk and decipher
  // them when read back.
  table.cipher = CryptoInit(key);
  {
    TTestFile file(table, folder / "enc.tst", 16, false);
    file.Create();
    for (int i = 0; i < 3; ++i) {
      // BufferCount() + 1 is always the next number, so each pass appends a new buffer.
      TBuffer* buffer = file.GetBuffer(nullptr, 0, file.BufferCount() + 1);
      std::copy_n(secret.begin(), kTestBufferSize - 1, buffer->Data());
      // The bytes are copied straight into the buffer, so it is marked dirty here to get it
      // written.
      buffer->dirty = true;
      file.ReleaseBuffer(buffer);
    }
    file.FlushBuffers(false);
    file.WriteHeader(true);
    file.Close();
  }
  const std::string bytes = folder.Read("enc.tst");
  // Enciphering keeps the size unchanged: header plus 3 buffers.
  EXPECT_EQ(bytes.size(), kFileHeaderSize + 3 * kTestBufferSize);
  EXPECT_EQ(bytes.find("quick brown"), std::string::npos);

  TTestFile reopened(table, folder / "enc.tst", 16, false);
  reopened.OpenShared();
  EXPECT_EQ(reopened.BufferCount(), 3u);
  // Reopened with the same table and therefore the same cipher context, buffer 2 reads back as the
  // plain text.
  TBuffer* buffer = reopened.GetBuffer(nullptr, 0, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->Data()), kTestBufferSize - 1),
            secret.substr(0, kTestBufferSize - 1));
  reopened.ReleaseBuffer(buffer);
}

}  // namespace
}  // namespace tessil
