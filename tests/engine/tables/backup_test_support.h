// What the backup tests share: an encrypted table "docs" with BLOB values
// (plain and compressed) and a table "plain" without BLOB fields, a folder
// for the backup files, the folder's log and progress as the callbacks saw
// them, and snapshots of the table files to tell a changed folder from an
// unchanged one.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/cursors/blob_test_support.h"

namespace tessil {

class BackupTest : public BlobTest {
 protected:
  static constexpr int32_t kDocs = 30;

  void SetUp() override {
    BlobTest::SetUp();
    CreateDocs(true);
    for (int32_t id = 1; id <= kDocs; ++id)
      Insert(id, Memo(id), id % 3 == 0 ? "" : Text(300 + 7 * size_t(id), 'p'));
    cursor_->CloseCursor();
    TDataDirectory& folder = OpenFolder(*session_);
    CreateCounterTable(folder, "plain");
    TDataTable& plain = folder.OpenTableByName("plain", {});
    for (int32_t value = 1; value <= 20; ++value)
      InsertRow(plain, value * 11);
    folder.CloseTableObject(plain);
    folder.SetBackupCallbacks(
        {.progress = [this](const std::string& step,
                            int percent) { progress_.emplace_back(step, percent); },
         .log = [this](const std::string& message) { log_.push_back(message); }});
  }

  static std::string Memo(int32_t id) { return Text(100 + 37 * size_t(id), char('a' + id % 7)); }

  TDataDirectory& Folder() { return OpenFolder(*session_); }
  std::string BackupPath(const std::string& name = "db.bak") const { return backups_ / name; }

  bool Backup(uint8_t level, const std::string& path) {
    return Folder().BackupDatabase(path, "nightly", {"docs", "plain.dat"}, level);
  }

  // The folder's files and their bytes, but for the lock file and the
  // tables' journals (which no backup holds).
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : folder_.Names()) {
      if (name != "tessil.lck" && !name.ends_with(".jnl")) files[name] = folder_.Read(name);
    }
    return files;
  }

  // Adds rows to both tables, so that a restore has something to undo.
  void ChangeTables() {
    Reopen();
    Insert(kDocs + 1, "added later");
    cursor_->CloseCursor();
    TDataTable& plain = Folder().OpenTableByName("plain", {});
    InsertRow(plain, 999);
    Folder().CloseTableObject(plain);
  }

  // Reads every record of "docs" through a cursor and checks it against
  // the rows SetUp inserted.
  void ExpectOriginalDocs() {
    Reopen();
    std::vector<uint8_t> record(cursor_->RecordSize());
    int32_t expected = 0;
    while (cursor_->GetNextRecord(record.data()) == 0) {
      ++expected;
      ASSERT_EQ(GetIntegerField(cursor_->Field(kId), record.data()), expected);
      EXPECT_EQ(Get(record, kMemo), Memo(expected));
      EXPECT_EQ(Get(record, kPacked),
                expected % 3 == 0 ? "" : Text(300 + 7 * size_t(expected), 'p'));
    }
    EXPECT_EQ(expected, kDocs);
    cursor_->CloseCursor();
  }

  bool Logged(const std::string& start) const {
    for (const std::string& message : log_) {
      if (message.rfind(start, 0) == 0) return true;
    }
    return false;
  }

  TTempFolder backups_;
  std::vector<std::string> log_;
  std::vector<std::pair<std::string, int>> progress_;
};

}  // namespace tessil
