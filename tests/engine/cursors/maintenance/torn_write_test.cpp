// A write cut short whose journal a user deleted before anyone could undo
// it: the files hold part of the write (new records and BLOB blocks beside
// the old header and the old index) and a header marker that names a
// journal that is gone. The table no longer opens; a verify says why, and
// a repair mends it, keeping every record the files still hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/storage/data_header.h"
#include "tests/engine/cursors/maintenance/maintenance_support.h"

namespace tessil {
namespace {

using TornWriteTest = MaintenanceTest;

TEST_F(TornWriteTest, ARepairKeepsWhatADeletedJournalLeft) {
  CreateMaintained();
  const std::vector<uint8_t> old_data = Bytes(".dat");
  const std::vector<uint8_t> old_index = Bytes(".idx");
  {
    // The write: new rows, a changed one and a deleted one.
    std::unique_ptr<TDataCursor> cursor = OpenCursor();
    std::vector<TItem> more;
    for (int32_t id = kRows + 1; id <= kRows + 15; ++id)
      more.push_back({id, NameOf(id), 1, id % 5 == 0 ? MemoOf(id) : ""});
    Insert(*cursor, more);
    DeleteItem(*cursor, 3);
  }
  const std::vector<std::string> written = Rows();
  // What reached the disk: every record and block, but the data header and
  // the index as they were, the header marking the write as under way.
  std::vector<uint8_t> torn = Bytes(".dat");
  std::copy_n(old_data.begin(), 512, torn.begin());
  StoreLE<uint64_t>(torn.data() + data_header::kJournalMarkerAt, 0x5eed);
  SetBytes(".dat", torn);
  SetBytes(".idx", old_index);
  std::filesystem::remove(PathOf(".jnl"));
  EXPECT_NE(ErrorOf([&] { OpenCursor(); }), 0);

  const TVerifyRun verify = Verify(false);
  EXPECT_FALSE(verify.sound);
  EXPECT_TRUE(verify.Logged("Unfinished write without its journal in table header"))
      << verify.Text();
  const TVerifyRun repair = Verify(true);
  EXPECT_TRUE(repair.Logged("Physical record count not correct, error fixed")) << repair.Text();
  EXPECT_TRUE(repair.Logged("Invalid indexes fixed")) << repair.Text();
  ExpectSound();
  EXPECT_EQ(Rows(), written);
}

}  // namespace
}  // namespace tessil
