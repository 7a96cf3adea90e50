// Folders and tables that a program may only read: its read brackets still
// take the table's read lock and see other programs' changes, and nothing it
// does writes a byte. Only a folder whose lock file cannot be opened at all
// goes without locks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "consts/error_codes.h"
#include "tests/engine/tables/table_process.h"

namespace tessil {
namespace {

using TAsk = TTableProcess::TAsk;
using test::ErrorOf;

// Permission bits mark a file read-only for every process, root included: it
// is then opened for reading only, as a file of another user is.
void MakeReadOnly(const std::string& path) {
  ASSERT_EQ(chmod(path.c_str(), 0444), 0) << path;
}

// Every file of the folder with its contents.
std::map<std::string, std::string> Contents(const TTempFolder& folder) {
  std::map<std::string, std::string> contents;
  for (const std::string& name : folder.Names()) {
    if (!std::filesystem::is_directory(folder / name)) contents[name] = folder.Read(name);
  }
  return contents;
}

struct TReadOnlyReader {
  const char* what;
  bool table_files_read_only;
  bool lock_file_read_only;
  // Whether the lock file lists the table before the reader opens it; a
  // reader that may not write the list cannot add the table itself.
  bool listed_first;
};

TEST_F(TableTest, AReaderWithoutWriteAccessTakesReadLocksAndSeesChanges) {
  const TReadOnlyReader cases[] = {
      {"table files read-only", true, false, true},
      {"table files and lock file read-only", true, true, true},
      {"lock file read-only, table listed later", false, true, false},
  };
  for (const TReadOnlyReader& c : cases) {
    SCOPED_TRACE(c.what);
    TTempFolder files;
    auto session = std::make_unique<TDataSession>();
    TDataDirectory& folder = session->OpenDatabase("Writer", files.Path());
    CreateCounterTable(folder, "T");
    // The writer opens the files before they become read-only.
    TDataTable* table = c.listed_first ? &folder.OpenTableByName("T", {}) : nullptr;
    if (c.table_files_read_only) {
      MakeReadOnly(files / "T.dat");
      MakeReadOnly(files / "T.idx");
    }
    if (c.lock_file_read_only) MakeReadOnly(files / "tessil.lck");

    TTableProcess reader(files.Path(), "T", /*patient=*/true);
    EXPECT_EQ(reader.Ask(TAsk::kCount), 0);
    if (table == nullptr) table = &folder.OpenTableByName("T", {});
    InsertRow(*table, 1);
    EXPECT_EQ(reader.Ask(TAsk::kCount), 1) << "the reader missed a change";

    table->BeginWrite();
    InsertRow(*table, 2);
    reader.Post(TAsk::kCount);
    EXPECT_EQ(reader.Answer(kStillWaiting), std::nullopt) << "a reader came into a write";
    table->EndWrite();
    EXPECT_EQ(reader.Answer(kPatience), 2);
  }
}

struct TUnwritableFolder {
  const char* what;
  bool locking_disabled;
};

TEST_F(TableTest, AFolderThatCannotBeWrittenOpensTablesReadOnlyAndWritesNothing) {
  const TUnwritableFolder cases[] = {
      {"lock file read-only", false},
      {"lock file cannot be opened", true},
  };
  for (const TUnwritableFolder& c : cases) {
    SCOPED_TRACE(c.what);
    TTempFolder files;
    auto writer = std::make_unique<TDataSession>();
    TDataDirectory& writable = writer->OpenDatabase("Writer", files.Path());
    CreateCounterTable(writable, "T");
    InsertRow(writable.OpenTableByName("T", {}), 5);
    writer.reset();
    if (c.locking_disabled) {
      std::filesystem::remove(files / "tessil.lck");
      std::filesystem::create_directory(files / "tessil.lck");
    } else {
      MakeReadOnly(files / "tessil.lck");
    }
    const auto before = Contents(files);

    TDataSession session;
    TSessionSettings flushing = session.Settings();
    flushing.force_buffer_flush = true;
    session.SetSettings(flushing);
    TDataDirectory& folder = session.OpenDatabase("Reader", files.Path());
    EXPECT_EQ(folder.LockingDisabled(), c.locking_disabled);
    EXPECT_TRUE(folder.ReadOnly());
    TDataTable& table = folder.OpenTableByName("T", {});
    EXPECT_TRUE(table.ReadOnly());
    EXPECT_EQ(table.LockSlot() == nullptr, c.locking_disabled);
    EXPECT_EQ(CountRecords(table), 1u);
    EXPECT_EQ(ReadValue(table, 1), 5);
    table.WriteChanges({.force_data_header = true,
                        .force_device_flush = true,
                        .force_blob_header = true,
                        .force_index_header = true});
    folder.StartTransaction();
    EXPECT_FALSE(folder.InTransaction());

    EXPECT_EQ(ErrorOf([&] { folder.CreateTableObject("U", CounterTable()); }), TESSIL_OSEACCES);
    EXPECT_EQ(ErrorOf([&] { folder.RenameTable("T", "", "U"); }), TESSIL_OSEACCES);
    EXPECT_EQ(ErrorOf([&] { folder.DeleteTable("T"); }), TESSIL_OSEACCES);
    folder.CloseTableObject(table);
    EXPECT_EQ(ErrorOf([&] { folder.DeleteTable("T"); }), TESSIL_OSEACCES);
    session.CloseDatabase(&folder);
    EXPECT_EQ(Contents(files), before);
  }
}

}  // namespace
}  // namespace tessil
