// Page images: the packed forms of the four key compressions round-trip, two
// compressed leaves match bytes written by hand from the layout, and damaged
// images give 8965 and nothing worse.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/index/page.h"
#include "engine/storage/record_values.h"
#include "tests/engine/index/test_index_table.h"
#include "tests/platform/temp_folder.h"

namespace tessil {
namespace {

constexpr uint8_t kIndex = 1;

TTableDefinition NameTable(uint16_t size, bool unique, TKeyCompression compression) {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Name", kTypeString, size)};
  definition.indexes.push_back(MakeIndex("ByName", {1}, unique, compression));
  return definition;
}

// Keys of `table` for names with shared prefixes of up to 280 bytes, trailing
// zeros, NULL, equal names under different RecordIDs whose suffixes hold
// zeros; sorted in index order.
std::vector<TKeyBytes> SampleKeys(TIndexTestTable& table, bool unique) {
  const std::string wide(280, 'X');
  const std::vector<std::string> names = {"",         "APPLE",    "APPLY",     "B",
                                          wide + "1", wide + "2", wide + "21", "Z"};
  std::vector<TKeyBytes> keys;
  int32_t id = 0x00FFFFFF;  // ids 0x01000000 on end in zero bytes
  for (const std::string& name : names) {
    for (int copy = 0; copy < (unique ? 1 : 3); ++copy) {
      std::vector<uint8_t> record = table.Record(++id);
      SetStringField(table.Field(0), record.data(), name, 0);
      keys.push_back(table.Key(kIndex, record));
    }
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

struct TPackCase {
  const char* name;
  bool unique;
  TKeyCompression compression;
};

class PackedFormTest : public testing::TestWithParam<TPackCase> {};

TEST_P(PackedFormTest, LeavesRoundTripThroughTheirImages) {
  TTableDefinition definition = NameTable(300, GetParam().unique, GetParam().compression);
  definition.attributes.index_page_size = kMaxIndexPageSize;  // room for every sample uncompressed
  TIndexTestTable table(definition);
  TIndexFile& file = table.Index();
  const std::vector<TKeyBytes> keys = SampleKeys(table, GetParam().unique);
  TPage page(file);
  page.Clear(kIndex);
  page.SetType(TPageType::kLeaf);
  for (uint32_t i = 0; i < keys.size(); ++i)
    page.InsertEntry(i, keys[i].data(), 1000 + i, 0);
  ASSERT_FALSE(page.Overfull());

  std::vector<uint8_t> image(file.DiskBufferSize());
  page.SaveImage(image.data());
  TPage read(file);
  read.Clear(kIndex);
  read.LoadImage(image.data());
  ASSERT_EQ(read.EntryCount(), keys.size());
  EXPECT_EQ(read.PackedSize(), page.PackedSize());
  for (uint32_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(TKeyBytes(read.Key(i), read.Key(i) + read.KeySize()), keys[i]) << i;
    EXPECT_EQ(read.Pointer(i), 1000 + i);
    EXPECT_EQ(read.DuplicateCount(i), page.DuplicateCount(i));
    EXPECT_EQ(read.TrailingCount(i), page.TrailingCount(i));
  }
  if (GetParam().compression == TKeyCompression::kNone) return;
  // Packing saves room, and nothing lies after the packed entries.
  EXPECT_LT(page.PackedSize(), keys.size() * (keys[0].size() + 4));
  const uint32_t end = page_header::kPageHeaderSize + page.PackedSize();
  EXPECT_TRUE(std::all_of(image.begin() + end, image.end(), [](uint8_t b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(
    Compressions, PackedFormTest,
    testing::Values(TPackCase{"UniqueNone", true, TKeyCompression::kNone},
                    TPackCase{"UniqueDuplicate", true, TKeyCompression::kDuplicate},
                    TPackCase{"UniqueTrailing", true, TKeyCompression::kTrailing},
                    TPackCase{"UniqueFull", true, TKeyCompression::kFull},
                    TPackCase{"NonUniqueNone", false, TKeyCompression::kNone},
                    TPackCase{"NonUniqueDuplicate", false, TKeyCompression::kDuplicate},
                    TPackCase{"NonUniqueTrailing", false, TKeyCompression::kTrailing},
                    TPackCase{"NonUniqueFull", false, TKeyCompression::kFull}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PackedLeafBytesTest, CompressedLeavesMatchTheLayout) {
  struct Case {
    const char* what;
    bool unique;
    TKeyCompression compression;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      // APPLE then APPLY share the flag byte and APPL: d = 0 and 5.
      {"duplicate-byte, unique",
       true,
       TKeyCompression::kDuplicate,
       {3, 2,   0,   0,   0,   0,   0,   0, 0, 0, 0, 19, 0,  // root leaf, 2 entries, 19 bytes
        0, 1,   'A', 'P', 'P', 'L', 'E', 0, 1, 0, 0, 0,      // d 0, whole key, slot 1
        5, 'Y', 0,   2,   0,   0,   0}},                     // d 5, "Y" and its zero, slot 2
      // The zero ending each name is dropped (t = 1); the RecordIDs 256 and
      // 512 stay whole, their own zero bytes too.
      // clang-format off
      {"full, non-unique",
       false,
       TKeyCompression::kFull,
       {3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 27, 0,
        0, 1, 1, 'A', 'P', 'P', 'L', 'E', 0x80, 0, 1, 0, 1, 0, 0, 0,  // d 0, t 1, slot 1
        5, 1, 'Y', 0x80, 0, 2, 0, 2, 0, 0, 0}},                       // d 5, t 1, slot 2
      // clang-format on
  };
  for (const Case& c : cases) {
    TTempFolder folder;
    {
      TIndexTestTable table(NameTable(5, c.unique, c.compression), folder.Path());
      for (uint32_t slot : {1u, 2u}) {
        std::vector<uint8_t> record = table.Record(int32_t(slot * 256));
        SetStringField(table.Field(0), record.data(), slot == 1 ? "APPLE" : "APPLY", 0);
        table.Index().InsertKey(kIndex, table.Key(kIndex, record).data(), slot);
      }
      table.Reopen();
    }
    const std::string file = folder.Read("t.idx");
    ASSERT_EQ(file.size(), 25088u + kDefaultIndexPageSize) << c.what;
    const std::string page = file.substr(25088);
    EXPECT_EQ(page.substr(0, c.bytes.size()), std::string(c.bytes.begin(), c.bytes.end()))
        << c.what;
    EXPECT_EQ(page.find_first_not_of('\0', c.bytes.size()), std::string::npos) << c.what;
  }
}

TEST(DamagedPageImageTest, EveryFlippedBitLoadsOrGivesIndexCorrupt) {
  for (const bool unique : {true, false}) {
    TIndexTestTable table(NameTable(300, unique, TKeyCompression::kFull));
    TIndexFile& file = table.Index();
    const std::vector<TKeyBytes> keys = SampleKeys(table, unique);
    TPage page(file);
    page.Clear(kIndex);
    page.SetType(TPageType::kRootLeaf);
    for (uint32_t i = 0; i < keys.size(); ++i)
      page.InsertEntry(i, keys[i].data(), i + 1, 0);
    std::vector<uint8_t> image(file.DiskBufferSize());
    page.SaveImage(image.data());
    const uint32_t used = page_header::kPageHeaderSize + page.PackedSize();
    uint32_t rejected = 0;
    for (uint32_t bit = 0; bit < used * 8; ++bit) {
      std::vector<uint8_t> damaged = image;
      damaged[bit / 8] ^= uint8_t(1u << (bit % 8));
      TPage read(file);
      read.Clear(kIndex);
      const uint16_t code = ErrorOf([&] { read.LoadImage(damaged.data()); });
      ASSERT_TRUE(code == 0 || code == TESSIL_INDEXCORRUPT) << "bit " << bit;
      rejected += code != 0;
    }
    // Counts, sizes and the packing bytes are checked; key bytes cannot be.
    EXPECT_GT(rejected, 40u);
  }
}

// An entry count is checked against the packed bytes that would have to
// hold it before anything is allocated for the entries: a count of 65535
// used to make every read of the page zero-fill entries for all of them.
TEST(DamagedPageImageTest, CountsAndPackedSizesThePageCannotHoldAreCorrupt) {
  for (const TKeyCompression compression : {TKeyCompression::kNone, TKeyCompression::kFull}) {
    TTableDefinition definition = NameTable(512, true, compression);
    definition.attributes.index_page_size = kMaxIndexPageSize;
    TIndexTestTable table(definition);
    TIndexFile& file = table.Index();
    const std::vector<TKeyBytes> keys = SampleKeys(table, true);
    TPage page(file);
    page.Clear(kIndex);
    page.SetType(TPageType::kRootLeaf);
    for (uint32_t i = 0; i < 3; ++i)
      page.InsertEntry(i, keys[i].data(), i + 1, 0);
    std::vector<uint8_t> image(file.DiskBufferSize());
    page.SaveImage(image.data());
    const auto load = [&](const std::function<void(std::vector<uint8_t>&)>& damage) {
      std::vector<uint8_t> damaged = image;
      damage(damaged);
      TPage read(file);
      read.Clear(kIndex);
      return ErrorOf([&] { read.LoadImage(damaged.data()); });
    };
    const bool packed = compression != TKeyCompression::kNone;
    SCOPED_TRACE(packed ? "compressed" : "plain");
    EXPECT_EQ(load([](std::vector<uint8_t>&) {}), 0);
    EXPECT_EQ(load([](std::vector<uint8_t>& b) { b[1] = b[2] = char(0xFF); }), TESSIL_INDEXCORRUPT);
    // A packed size where none belongs, and none where one does.
    EXPECT_EQ(load([&](std::vector<uint8_t>& b) { b[11] = packed ? 0 : 40; }), TESSIL_INDEXCORRUPT);
    EXPECT_EQ(load([&](std::vector<uint8_t>& b) { b[11] = b[12] = packed ? 0 : 1; }),
              TESSIL_INDEXCORRUPT);
  }
}

}  // namespace
}  // namespace tessil
