/*
 * Tests database backup and restore at compression levels 0, 1, 6 and 9. The cases cover restores
 * of all or some tables, the log and progress messages, and damaged backup files. Snapshot maps
 * file names to their contents, so comparing snapshots shows whether a restore changed any byte of
 * the folder. The last test runs the same round trip on an in-memory database.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/engine/tables/backup_test_support.h"

namespace tessil {
namespace {

// Runs once for each backup compression level given at instantiation.
class BackupLevelTest : public BackupTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(BackupLevelTest, RestoreBringsBackEveryRecordAndByte) {
  const auto before = Snapshot();
  ASSERT_TRUE(Backup(GetParam(), BackupPath())) << (log_.empty() ? "" : log_.back());
  ChangeTables();
  // The tables must differ from the snapshot after the change, or a restore that did nothing would
  // pass.
  ASSERT_NE(Snapshot(), before);

  // Table names match regardless of case, so "DOCS" restores the table listed as docs.
  ASSERT_TRUE(Folder().RestoreDatabase(BackupPath(), {"DOCS", "plain"}))
      << (log_.empty() ? "" : log_.back());
  EXPECT_EQ(Snapshot(), before);
  ExpectOriginalDocs();
  std::vector<int64_t> plain;
  for (int64_t value = 1; value <= 20; ++value)
    plain.push_back(value * 11);
  TDataTable& table = Folder().OpenTableByName("plain", {});
  ExpectRecords(table, plain);
  Folder().CloseTableObject(table);

  const std::optional<TBackupHeader> info = Folder().GetBackupInfo(BackupPath());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->description, "nightly");
  EXPECT_EQ(info->table_names, (std::vector<std::string>{"docs", "plain.dat"}));
  // Uncompressed, the table files stand in the backup byte for byte.
  const std::string backup = backups_.Read("db.bak");
  // Only the level-0 backup holds docs.blb's bytes verbatim; at level 6 they must not appear
  // anywhere in the file.
  EXPECT_EQ(backup.find(before.at("docs.blb")) != std::string::npos, GetParam() == 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, BackupLevelTest, ::testing::Values(0, 6));

TEST_F(BackupTest, RestoreOfOneTableLeavesTheOthers) {
  ASSERT_TRUE(Backup(1, BackupPath()));
  ChangeTables();
  const auto changed = Snapshot();
  ASSERT_TRUE(Folder().RestoreDatabase(BackupPath(), {"docs"}));
  const auto after = Snapshot();
  // plain.dat keeps its changes, while docs.dat returns to its backed-up state.
  EXPECT_EQ(after.at("plain.dat"), changed.at("plain.dat"));
  EXPECT_NE(after.at("docs.dat"), changed.at("docs.dat"));
  ExpectOriginalDocs();

  // A list naming no table of the backup reads it through and restores nothing.
  ASSERT_TRUE(Folder().RestoreDatabase(BackupPath(), {"elsewhere"}));
  EXPECT_EQ(Snapshot(), after);
}

TEST_F(BackupTest, LogsAndProgressNameTheTablesAndFiles) {
  ASSERT_TRUE(Backup(6, BackupPath()));
  const std::vector<std::string> expected_starts = {
      "Backup of database " + folder_.Path() + " started at ",
      "Backup file " + BackupPath() + " created",
      "Starting backup of table docs",
      "Backing up table docs (data) ",
      "Backing up table docs (index) ",
      "Backing up table docs (BLOBs) ",
      "Backup of table docs completed",
      "Starting backup of table plain",
      "Backing up table plain (data) ",
      "Backing up table plain (index) ",
      "Backup of table plain completed",
      "Backup of database " + folder_.Path() + " completed at ",
  };
  ASSERT_EQ(log_.size(), expected_starts.size());
  for (size_t i = 0; i < log_.size(); ++i)
    EXPECT_EQ(log_[i].rfind(expected_starts[i], 0), 0u) << log_[i];
  // The docs data message carries the byte size of docs.dat as it stood.
  EXPECT_NE(log_[3].find(std::to_string(folder_.Read("docs.dat").size()) + " bytes"),
            std::string::npos);
  // Each step must report both 0 and 100; plain has no BLOB step, just as its log has none.
  for (const std::string step : {"docs (data)", "docs (indexes)", "docs (BLOBs)", "plain (data)"}) {
    EXPECT_NE(std::find(progress_.begin(), progress_.end(), std::pair(step, 0)), progress_.end());
    EXPECT_NE(std::find(progress_.begin(), progress_.end(), std::pair(step, 100)), progress_.end());
  }

  log_.clear();
  ASSERT_TRUE(Folder().RestoreDatabase(BackupPath(), {"plain"}));
  EXPECT_TRUE(Logged("Backup file " + BackupPath() + " read"));
  EXPECT_TRUE(Logged("Starting restore of table plain"));
  EXPECT_TRUE(Logged("Restoring table plain (indexes) "));
  EXPECT_TRUE(Logged("Restore of table plain completed"));
  // A restore of plain alone never starts on docs.
  EXPECT_FALSE(Logged("Starting restore of table docs"));
}

TEST_F(BackupTest, FailedBackupLeavesTheOlderFile) {
  ASSERT_TRUE(Backup(0, BackupPath()));
  const std::string good = backups_.Read("db.bak");
  // "ghost" names no table, so the backup fails; the older file stays byte for byte and no stray
  // file remains.
  EXPECT_FALSE(Folder().BackupDatabase(BackupPath(), "", {"docs", "ghost"}, 0));
  EXPECT_TRUE(Logged("Error during backup of database " + folder_.Path() + " - "));
  EXPECT_EQ(backups_.Read("db.bak"), good);
  EXPECT_EQ(backups_.Names(), std::vector<std::string>{"db.bak"});
}

TEST_F(BackupTest, RestoreOverATableInUseChangesNothing) {
  ASSERT_TRUE(Backup(0, BackupPath()));
  ChangeTables();
  const auto changed = Snapshot();
  TDataTable& other = OpenFolder(*other_session_).OpenTableByName("plain", {});
  // plain is held open by the other session, so the restore fails and neither table changes, docs
  // included.
  EXPECT_FALSE(Folder().RestoreDatabase(BackupPath(), {"docs", "plain"}));
  EXPECT_TRUE(Logged("Error during restore of database "));
  OpenFolder(*other_session_).CloseTableObject(other);
  EXPECT_EQ(Snapshot(), changed);
}

// A damaged or foreign backup file: the restore fails before it touches
// the folder, whatever the damage and however the file was written.
struct TDamage {
  const char* name;
  std::function<std::string(std::string)> apply;
};

// Flips bit 4 of the byte at the given position, which must lie inside bytes.
std::string FlipBit(std::string bytes, size_t at) {
  bytes[at] = char(bytes[at] ^ 0x10);
  return bytes;
}

// Byte 3 lies in the signature and byte 42 in the table count. The last 32 bytes form the trailer,
// so size − 3 falls inside it, and cutting 37 bytes removes the trailer plus 5 bytes of the last
// copy.
const TDamage kDamages[] = {
    {"foreign signature", [](std::string b) { return FlipBit(std::move(b), 3); }},
    {"table count", [](std::string b) { return FlipBit(std::move(b), 16 + 8 + 8 + 8 + 2); }},
    {"inside a copy", [](std::string b) { return FlipBit(std::move(b), b.size() / 2); }},
    {"near the end", [](std::string b) { return FlipBit(std::move(b), b.size() - 40); }},
    {"in the trailer", [](std::string b) { return FlipBit(std::move(b), b.size() - 3); }},
    {"cut in half", [](std::string b) { return b.substr(0, b.size() / 2); }},
    {"cut by one", [](std::string b) { return b.substr(0, b.size() - 1); }},
    {"header only", [](std::string b) { return b.substr(0, 40); }},
    {"trailer gone, copy cut", [](std::string b) { return b.substr(0, b.size() - 32 - 5); }},
    {"empty", [](std::string) { return std::string(); }},
};

TEST_F(BackupTest, DamagedBackupsAreRefusedWithTheFolderUnchanged) {
  ASSERT_TRUE(Backup(0, BackupPath("raw.bak")));
  ASSERT_TRUE(Backup(6, BackupPath("packed.bak")));
  ChangeTables();
  const auto changed = Snapshot();
  // Damage in a table that is not restored counts too: the whole file is
  // read either way.
  const std::vector<std::string> choices[] = {{"docs", "plain"}, {"docs"}, {"plain"}};
  // Two files, ten damages and three table lists make 60 restores. Each must fail with the error
  // line and leave the snapshot unchanged.
  for (const char* kind : {"raw.bak", "packed.bak"}) {
    const std::string good = backups_.Read(kind);
    for (const TDamage& damage : kDamages) {
      for (const std::vector<std::string>& tables : choices) {
        SCOPED_TRACE(std::string(damage.name) + ", " + kind + ", " + tables.back());
        backups_.Write("bad.bak", damage.apply(good));
        log_.clear();
        EXPECT_FALSE(Folder().RestoreDatabase(BackupPath("bad.bak"), tables));
        ASSERT_FALSE(log_.empty());
        EXPECT_EQ(log_.back().rfind("Error during restore of database " + folder_.Path(), 0), 0u)
            << log_.back();
        EXPECT_EQ(Snapshot(), changed);
      }
    }
  }
  // bad.bak ends up holding the "empty" damage, so no header can be read from it, nor from a
  // table's data file.
  EXPECT_FALSE(Folder().GetBackupInfo(BackupPath("bad.bak")));
  EXPECT_FALSE(Folder().GetBackupInfo(folder_ / "docs.dat"));
  // A file without the trailer, as written before it existed, is still read.
  const std::string good = backups_.Read("raw.bak");
  // Dropping exactly the last 32 bytes still leaves a file that restores.
  backups_.Write("old.bak", good.substr(0, good.size() - 32));
  EXPECT_TRUE(Folder().RestoreDatabase(BackupPath("old.bak"), {"docs"}));
  ExpectOriginalDocs();
}

TEST_F(BackupTest, ForeignSignatureIsLoggedAsInvalidBackup) {
  // A file of 200 'x' bytes is refused, and the log names error 12036.
  backups_.Write("foreign.bak", std::string(200, 'x'));
  EXPECT_FALSE(Folder().RestoreDatabase(BackupPath("foreign.bak"), {"docs"}));
  ASSERT_FALSE(log_.empty());
  EXPECT_NE(log_.back().find("12036"), std::string::npos) << log_.back();
}

}  // namespace
}  // namespace tessil

namespace tessil {
namespace {

TEST_F(TableTest, InMemoryDatabaseBacksUpToDiskAndRestores) {
  // Opened with an empty path, the database lives in memory, yet its backup goes to a file on
  // disk.
  TDataDirectory& memory = session_->OpenDatabase("Memory", {});
  CreateCounterTable(memory, "kept");
  TDataTable& table = memory.OpenTableByName("kept", {});
  for (int32_t value = 1; value <= 5; ++value)
    InsertRow(table, value);
  memory.CloseTableObject(table);
  const std::string file = folder_ / "memory.bak";
  ASSERT_TRUE(memory.BackupDatabase(file, "", {"kept"}, 9));
  // Deleting the table first shows that the restore recreates it rather than finding it still
  // there.
  memory.DeleteTable("kept");
  ASSERT_FALSE(memory.TableExists("kept"));
  ASSERT_TRUE(memory.RestoreDatabase(file, {"kept"}));
  TDataTable& restored = memory.OpenTableByName("kept", {});
  ExpectRecords(restored, {1, 2, 3, 4, 5});
  memory.CloseTableObject(restored);
}

}  // namespace
}  // namespace tessil
