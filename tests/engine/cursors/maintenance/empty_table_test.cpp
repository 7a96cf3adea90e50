// Emptying a table: every record, key and BLOB value goes, the structure
// and the full-text parameters stay, and the table takes records again.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/cursors/maintenance/maintenance_support.h"

namespace tessil {
namespace {

using EmptyTableTest = MaintenanceTest;

// The text-index parameters are read before emptying so that the later check can show they
// survive. Afterwards, .dat is exactly the offset RecordAt gives slot 1, and .blb is the offset
// BlockAt gives block 1, so no record slot or BLOB block is left. The one insert proves the table
// accepts records again. cursor.reset closes it before Rows and ExpectSound reopen the table.
TEST_F(EmptyTableTest, EverythingGoesButTheStructure) {
  CreateMaintained();
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  const TTextIndexParameters parameters = cursor->GetTextIndexParameters();
  cursor->EmptyTableData();
  EXPECT_EQ(cursor->GetTableRecordCount(), 0);
  std::vector<uint8_t> record(cursor->RecordSize());
  EXPECT_EQ(cursor->GetNextRecord(record.data()), TESSIL_EOF);
  EXPECT_EQ(cursor->SecondaryIndexCount(), 1u);
  EXPECT_EQ(cursor->GetTextIndexParameters().space_chars, parameters.space_chars);
  EXPECT_EQ(std::filesystem::file_size(PathOf(".dat")), 512u + 768u * 4);
  EXPECT_EQ(std::filesystem::file_size(PathOf(".blb")), 512u);
  Insert(*cursor, {{1, "again", 1, MemoOf(1)}});
  cursor.reset();
  EXPECT_EQ(Rows().size(), 1u);
  ExpectSound();
}

// A cursor that is not open and an open shared one both fail with TESSIL_NEEDEXCLACCESS.
// LiveRows(10) is 10 - 10/7 = 9, so neither call removed any row.
TEST_F(EmptyTableTest, NeedsAnOpenExclusiveWritableCursor) {
  CreateMaintained(10);
  std::unique_ptr<TDataCursor> closed = Cursor();
  EXPECT_EQ(ErrorOf([&] { closed->EmptyTableData(); }), TESSIL_NEEDEXCLACCESS);
  std::unique_ptr<TDataCursor> shared = Cursor(kItems, false);
  shared->OpenCursor();
  EXPECT_EQ(ErrorOf([&] { shared->EmptyTableData(); }), TESSIL_NEEDEXCLACCESS);
  shared.reset();
  EXPECT_EQ(int32_t(Rows().size()), LiveRows(10));
}

}  // namespace
}  // namespace tessil
