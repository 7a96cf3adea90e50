/*
 * Tests TEngineFile against real files in a temporary folder. They cover opening and short-read
 * errors, copies to and from backup files at several compression levels, several copies appended
 * one after another to one stream, and damaged or truncated copies. Progress reports are gathered
 * by TProgressLog and judged by ExpectWellFormed. Each test gets a fresh TTempFolder, and `folder_
 * / name` gives the full path of a file in it.
 */
#include "engine/files/engine_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "tests/platform/temp_folder.h"

namespace tessil {
namespace {

// A file's contents of `size` bytes: compressible text with some variety.
std::string SampleContents(size_t size) {
  // Appends "record N;" with N = i * 7919 until the string reaches `size`, then cuts it to exactly
  // `size`, so it may end mid-record. For size 10: "record 0;" (9 bytes), then "record 7919;"
  // makes 21, which is cut to "record 0;r".
  std::string contents;
  for (size_t i = 0; contents.size() < size; ++i)
    contents += "record " + std::to_string(i * 7919) + ";";
  contents.resize(size);
  return contents;
}

// The callback captures `this`, so the log must outlive the copy that reports into it. The file
// name argument is ignored and only the percents are kept, in call order.
struct TProgressLog {
  TProgressCallback Callback() {
    return [this](const std::string&, int percent) { percents.push_back(percent); };
  }
  std::vector<int> percents;
};

// A progress sequence must hold at least two reports, start at 0, end at 100 and never go down. An
// ASSERT failure here returns only from this helper, not from the calling test.
void ExpectWellFormed(const std::vector<int>& percents) {
  ASSERT_GE(percents.size(), 2u);
  EXPECT_EQ(percents.front(), 0);
  EXPECT_EQ(percents.back(), 100);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

class EngineFileTest : public ::testing::Test {
 protected:
  TTempFolder folder_;
};

// A failed open throws. The error carries the full path as its table and ENOENT as both the engine
// code and the OS code.
TEST_F(EngineFileTest, OpeningAMissingFileNamesIt) {
  TEngineFile file;
  file.SetFileName(folder_ / "missing.dat");
  try {
    file.Open();
    FAIL() << "no error";
  } catch (const ETESSILEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), TESSIL_OSENOENT);
    EXPECT_EQ(error.ErrorTable(), folder_ / "missing.dat");
    EXPECT_EQ(error.OSErrorCode(), TESSIL_OSENOENT);
  }
}

// With the third argument true, a read past the end returns the 3 bytes that exist. Without it,
// the same read throws. The seek back is needed because the first read left the position at the
// end.
TEST_F(EngineFileTest, ShortReadsAreErrorsUnlessAllowed) {
  folder_.Write("short.dat", "abc");
  TEngineFile file;
  file.SetFileName(folder_ / "short.dat");
  file.Open();
  char buffer[8];
  EXPECT_EQ(file.ReadBytes(buffer, 8, true), 3);
  file.Seek(TSeekOrigin::kBegin, 0);
  EXPECT_THROW(file.ReadBytes(buffer, 8), ETESSILEngineError);
  EXPECT_EQ(file.Size(), 3);
}

// Level 0 must give a byte-identical copy, and levels 1, 6 and 9 must shrink the repetitive sample
// below half its size. Each level overwrites copy.bak from the same open source and restores it
// into a freshly created file, which is closed before it is read back from disk.
TEST_F(EngineFileTest, CopiesRoundTripCompressedAndPlain) {
  const std::string contents = SampleContents(300'000);
  folder_.Write("source.dat", contents);
  TEngineFile source;
  source.SetFileName(folder_ / "source.dat");
  source.Open();
  for (uint8_t level : {0, 1, 6, 9}) {
    SCOPED_TRACE(int(level));
    TProgressLog written;
    source.CopyToFile(folder_ / "copy.bak", level, 10, written.Callback());
    ExpectWellFormed(written.percents);
    const size_t copy_size = folder_.Read("copy.bak").size();
    if (level == 0) {
      EXPECT_EQ(folder_.Read("copy.bak"), contents);
    } else {
      EXPECT_LT(copy_size, contents.size() / 2);
    }

    TEngineFile restored;
    restored.SetFileName(folder_ / "restored.dat");
    restored.CreateNew();
    TProgressLog read;
    restored.CopyFromFile(folder_ / "copy.bak", 10, read.Callback());
    ExpectWellFormed(read.percents);
    restored.Close();
    EXPECT_EQ(folder_.Read("restored.dat"), contents);
  }
}

// The stream holds the first file compressed at level 5, then the second stored plain at level 0,
// then a 3-byte trailer written straight into it. 70'001 bytes gives the plain copy an odd length.
TEST_F(EngineFileTest, StreamsHoldSeveralCopiesOneAfterAnother) {
  const std::string first = SampleContents(100'000);
  const std::string second = SampleContents(70'001);
  folder_.Write("first.dat", first);
  folder_.Write("second.dat", second);
  TEngineFile stream;
  stream.SetFileName(folder_ / "backup.bin");
  stream.CreateNew();
  for (auto [name, level] : {std::pair{"first.dat", 5}, std::pair{"second.dat", 0}}) {
    TEngineFile file;
    file.SetFileName(folder_ / name);
    file.Open();
    file.AppendToStream(stream, uint8_t(level), 0, nullptr);
  }
  const std::string trailer = "END";
  stream.WriteBytes(trailer.data(), 3);

  // Skip the first copy, extract the second, and land on the trailer.
  stream.Seek(TSeekOrigin::kBegin, 0);
  TEngineFile skipped;
  // Skipping takes the original size of the copy, not the number of bytes it occupies in the
  // stream. It must leave the stream at the start of the next copy.
  skipped.SkipInStream(stream, first.size());
  TEngineFile extracted;
  extracted.SetFileName(folder_ / "second.out");
  extracted.CreateNew();
  TProgressLog progress;
  extracted.ExtractFromStream(stream, second.size(), 25, progress.Callback());
  ExpectWellFormed(progress.percents);
  // Extraction must stop exactly at the end of the second copy, so the next three bytes read are
  // the trailer.
  char tail[3];
  stream.ReadBytes(tail, 3);
  EXPECT_EQ(std::string(tail, 3), trailer);
  extracted.Close();
  EXPECT_EQ(folder_.Read("second.out"), second);

  // And the first one from the start.
  stream.Seek(TSeekOrigin::kBegin, 0);
  TEngineFile first_out;
  first_out.SetFileName(folder_ / "first.out");
  first_out.CreateNew();
  first_out.ExtractFromStream(stream, first.size(), 0, nullptr);
  first_out.Close();
  EXPECT_EQ(folder_.Read("first.out"), first);
}

// CopyToFile at level 6 gives a compressed copy. One flipped byte in it must make restoring fail
// with the uncompress code rather than yield wrong contents.
TEST_F(EngineFileTest, ACorruptCompressedCopyIsAnUncompressError) {
  const std::string contents = SampleContents(50'000);
  folder_.Write("source.dat", contents);
  TEngineFile source;
  source.SetFileName(folder_ / "source.dat");
  source.Open();
  source.CopyToFile(folder_ / "copy.bak", 6, 0, nullptr);
  std::string damaged = folder_.Read("copy.bak");
  damaged[40] ^= 0x5A;  // inside the first zlib stream
  folder_.Write("copy.bak", damaged);
  TEngineFile restored;
  restored.SetFileName(folder_ / "restored.dat");
  restored.CreateNew();
  try {
    restored.CopyFromFile(folder_ / "copy.bak", 0, nullptr);
    FAIL() << "no error";
  } catch (const ETESSILEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), TESSIL_UNCOMPRESS);
  }
}

// A stream cut inside a copy, raw or compressed: skipping or extracting the
// copy is a read error naming the stream (or, inside a compressed chunk, the
// uncompress error), never a quiet short copy.
TEST_F(EngineFileTest, ACopyCutShortInAStreamIsAReadError) {
  const std::string contents = SampleContents(150'000);
  folder_.Write("source.dat", contents);
  // Runs once with a plain copy (level 0) and once with a compressed one (level 6). Each copy is
  // appended to a fresh stream, and the stream is closed so its whole file can be read.
  for (const uint8_t level : {0, 6}) {
    SCOPED_TRACE(int(level));
    TEngineFile stream;
    stream.SetFileName(folder_ / "cut.bin");
    stream.CreateNew();
    TEngineFile source;
    source.SetFileName(folder_ / "source.dat");
    source.Open();
    source.AppendToStream(stream, level, 0, nullptr);
    stream.Close();
    const std::string whole = folder_.Read("cut.bin");
    // Keeps all but the last byte, half the stream, and nothing at all. The file is rewritten in
    // its shortened form and reopened through the same TEngineFile.
    for (const size_t kept : {whole.size() - 1, whole.size() / 2, size_t(0)}) {
      SCOPED_TRACE(kept);
      folder_.Write("cut.bin", whole.substr(0, kept));
      stream.Open();
      auto expect_read_error = [&](const std::function<void()>& copy) {
        // Every attempt starts from the beginning of the stream, because a failed attempt leaves
        // the position anywhere.
        stream.Seek(TSeekOrigin::kBegin, 0);
        try {
          copy();
          ADD_FAILURE() << "no error";
        } catch (const ETESSILEngineError& error) {
          // A compressed copy cut inside a chunk is a damaged chunk.
          if (level > 0 && error.ErrorCode() == TESSIL_UNCOMPRESS) return;
          EXPECT_EQ(error.ErrorCode(), TESSIL_READERR);
          EXPECT_EQ(error.ErrorTable(), folder_ / "cut.bin");
        }
      };
      // A temporary TEngineFile is enough for skipping, since skipping writes nothing.
      expect_read_error([&] { TEngineFile().SkipInStream(stream, contents.size()); });
      TEngineFile extracted;
      extracted.SetFileName(folder_ / "extracted.dat");
      extracted.CreateNew();
      expect_read_error([&] { extracted.ExtractFromStream(stream, contents.size(), 0, nullptr); });
      extracted.Close();
      stream.Close();
    }
  }
}

}  // namespace
}  // namespace tessil
