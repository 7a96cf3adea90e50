// The journal keeps each original byte once per session, and nothing past
// the size a file had when the session began (appends need only the size).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/journal/journal_reader.h"
#include "engine/journal/table_journal.h"
#include "tests/engine/locking/locking_test_support.h"
#include "tests/platform/temp_folder.h"

namespace tessil {
namespace {

using TKept = std::map<uint64_t, uint64_t>;  // offset -> end, per file

uint8_t PatternAt(uint64_t offset) {
  return static_cast<uint8_t>(offset * 7 + 3);
}

class TableJournalTest : public LockingTest {
 protected:
  // A file of `size` bytes of the pattern; the data file's marker is zero.
  void MakeFile(TEngineFile& file, const std::string& name, uint64_t size) {
    std::string bytes(size, '\0');
    for (uint64_t i = 0; i < size; ++i)
      bytes[i] = static_cast<char>(PatternAt(i));
    if (name == "t.dat") std::fill_n(bytes.begin() + 198, 8, '\0');
    folder_.Write(name, bytes);
    file.SetFileName(folder_ / name);
    file.Open();
  }

  TTempFolder folder_;
};

TEST_F(TableJournalTest, KeepsEachByteOnceAndNothingPastTheRecordedSize) {
  TEngineFile data;
  TEngineFile index;
  MakeFile(data, "t.dat", 4096);
  MakeFile(index, "t.idx", 3000);
  {
    TTableJournal journal;
    journal.Attach(folder_ / "t.jnl", "t", {&data, &index, nullptr});
    using F = TJournaledFile;
    const std::vector<std::vector<TProtectedRange>> calls = {
        {{F::kIndex, {100, 200}}, {F::kData, {1000, 100}}},
        {{F::kIndex, {150, 300}}, {F::kIndex, {2900, 500}}, {F::kData, {4000, 5000}}},
        {{F::kData, {1000, 50}}, {F::kIndex, {0, 100}}},
    };
    for (const auto& ranges : calls)
      journal.Protect(ranges, false);
    EXPECT_TRUE(journal.Live());
    journal.Detach();
  }
  TEngineFile file;
  file.SetFileName(folder_ / "t.jnl");
  file.Open();
  const TJournalContents contents = ReadJournal(file, "t");
  EXPECT_EQ(contents.header.sizes[0], 4096u);
  EXPECT_EQ(contents.header.sizes[1], 3000u);
  EXPECT_FALSE(contents.header.present[2]);
  std::array<TKept, kJournaledFileCount> kept;
  for (const TJournalImage& image : contents.images) {
    TKept& in_file = kept[static_cast<size_t>(image.file)];
    const uint64_t end = image.offset + image.bytes.size();
    // Kept once: no image overlaps another of its file.
    const auto next = in_file.lower_bound(image.offset);
    EXPECT_TRUE(next == in_file.end() || next->first >= end) << image.offset;
    EXPECT_TRUE(next == in_file.begin() || std::prev(next)->second <= image.offset);
    in_file[image.offset] = end;
    for (uint64_t i = 0; i < image.bytes.size(); ++i) {
      const uint8_t original =
          image.file == TJournaledFile::kData && image.offset + i >= 198 && image.offset + i < 206
              ? 0
              : PatternAt(image.offset + i);
      ASSERT_EQ(image.bytes[i], original) << image.offset + i;
    }
  }
  const auto merged = [](const TKept& ranges) {
    TKept out;
    for (const auto& [start, end] : ranges) {
      if (!out.empty() && std::prev(out.end())->second == start) {
        std::prev(out.end())->second = end;
      } else {
        out[start] = end;
      }
    }
    return out;
  };
  // The data header is always kept: it receives the marker.
  EXPECT_EQ(merged(kept[0]), (TKept{{0, 512}, {1000, 1100}, {4000, 4096}}));
  EXPECT_EQ(merged(kept[1]), (TKept{{0, 450}, {2900, 3000}}));
}

}  // namespace
}  // namespace tessil
