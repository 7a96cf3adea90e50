// Optimizing a table: a copy in an index's order takes the table's place,
// without deleted slots or free BLOB blocks, keeping every record with its
// RecordID, BLOB values and indexes; the old files stay as backups unless
// asked otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/engine/cursors/maintenance/maintenance_support.h"

namespace tessil {
namespace {

class OptimizeTest : public MaintenanceTest {
 public:
  uint64_t SizeOf(const std::string& extension) const {
    return std::filesystem::file_size(PathOf(extension));
  }
  // The names in physical order.
  std::vector<std::string> PhysicalNames() const {
    std::unique_ptr<TDataCursor> cursor = OpenCursor();
    cursor->SwitchIndexNumber(kNaturalOrder);
    std::vector<std::string> names;
    std::vector<uint8_t> record(cursor->RecordSize());
    cursor->MoveToBeginning();
    while (cursor->GetNextRecord(record.data()) == 0)
      names.push_back(GetStringField(cursor->Field(2), record.data()).value_or("-"));
    return names;
  }
};

TEST_F(OptimizeTest, ShrinksATableAfterManyDeletesAndKeepsEveryRecord) {
  constexpr int32_t kMany = 150;
  CreateMaintained(kMany);
  {
    std::unique_ptr<TDataCursor> cursor = OpenCursor();
    // Two of every three go; the names are written backwards so that the
    // index's order is not the physical one.
    for (int32_t id = 1; id <= kMany; ++id) {
      if (id % 3 != 0 && id % kDeletedEvery != 0) DeleteItem(*cursor, id);
    }
  }
  const std::vector<std::string> rows = Rows();
  const uint64_t data_size = SizeOf(".dat");
  const uint64_t blob_size = SizeOf(".blb");
  const uint64_t index_size = SizeOf(".idx");
  std::unique_ptr<TDataCursor> cursor = Cursor();
  EXPECT_EQ(cursor->OptimizeTable("ByName", false), rows.size());
  EXPECT_FALSE(cursor->IsOpen());
  EXPECT_EQ(Rows(), rows);
  EXPECT_LT(SizeOf(".dat"), data_size / 2);
  EXPECT_LT(SizeOf(".blb"), blob_size);
  EXPECT_LT(SizeOf(".idx"), index_size);
  // Physical order is now ByName's.
  const std::vector<std::string> names = PhysicalNames();
  EXPECT_EQ(names.size(), rows.size());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const char* backup : {".dbk", ".ibk", ".bbk"})
    EXPECT_TRUE(FileExists(std::string(kItems) + backup)) << backup;
  ExpectSound();
}

TEST_F(OptimizeTest, WithoutBackupsTheOldFilesGo) {
  std::vector<TItem> items;
  for (int32_t id = 1; id <= 10; ++id)
    items.push_back({id, NameOf(11 - id), id, id == 4 ? MemoOf(id) : ""});
  CreateItems(items, MaintainedTable());
  const std::vector<std::string> rows = Rows();
  std::unique_ptr<TDataCursor> cursor = Cursor();
  EXPECT_EQ(cursor->OptimizeTable("", true), 10u);
  EXPECT_EQ(Rows(), rows);
  for (const char* backup : {".dbk", ".ibk", ".bbk"})
    EXPECT_FALSE(FileExists(std::string(kItems) + backup)) << backup;
  ExpectSound();
}

TEST_F(OptimizeTest, AnUnknownIndexOrAnOpenCursorChangesNothing) {
  CreateMaintained(20);
  const std::vector<uint8_t> data = Bytes(".dat");
  std::unique_ptr<TDataCursor> cursor = Cursor();
  EXPECT_EQ(ErrorOf([&] { cursor->OptimizeTable("NoSuchIndex", false); }), TESSIL_INVALIDINDEXNAME);
  EXPECT_EQ(Bytes(".dat"), data);
  EXPECT_FALSE(FileExists(std::string(kItems) + ".dbk"));
  std::unique_ptr<TDataCursor> open = OpenCursor();
  EXPECT_EQ(ErrorOf([&] { open->OptimizeTable("", false); }), TESSIL_TABLEOPEN);
  std::unique_ptr<TDataCursor> shared = Cursor(kItems, false);
  EXPECT_EQ(ErrorOf([&] { shared->OptimizeTable("", false); }), TESSIL_NEEDEXCLACCESS);
}

}  // namespace
}  // namespace tessil
