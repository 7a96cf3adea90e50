// Copying a table through a cursor: to this folder, another folder and the
// in-memory database, with or without its indexes, keeping every value,
// RecordID, attribute and the password.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/data_session.h"
#include "engine/tables/data_directory.h"
#include "tests/engine/cursors/table_structure_support.h"

namespace tessil {
namespace {

// Four rows with RecordIDs inserted out of Id order, a 2000-character memo, a row with no memo and
// a row whose empty name is stored as NULL.
const std::vector<TItem> kRows = {{3, "fig", 5, std::string(2000, 'f')},
                                  {1, "pear", 5, "green fruit"},
                                  {2, "apple", 7},
                                  {4, "", 9}};

using TableCopyTest = TableStructureTest;

TEST_F(TableCopyTest, CopiesCompareEqualRecordByRecord) {
  TTableDefinition definition = ItemsTable();
  definition.attributes.user_major_version = 2;
  definition.attributes.description = "source";
  CreateItems(kRows, definition);
  // A hole in the slots: the copy keeps RecordIDs, not slots.
  {
    std::unique_ptr<TDataCursor> cursor = OpenCursor();
    std::vector<uint8_t> record(cursor->RecordSize());
    cursor->GetNextRecord(record.data());
    cursor->DeleteRecord(record.data());
  }
  // The source is read after the deletion, so every case compares three rows, and each row's
  // leading RecordID shows whether the copy kept the IDs.
  const std::vector<std::string> source = Rows();
  const std::string other = folder_.Path() + "/other/";
  std::filesystem::create_directory(other);
  const struct {
    const char* database;
    bool copy_indexes;
  } cases[] = {{"", true}, {other.c_str(), false}, {"Memory", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.database);
    std::vector<int> percents;
    std::unique_ptr<TDataCursor> cursor = OpenCursor();
    // The copy is made while the source cursor follows ByName, but the indexed copy is later
    // compared row for row with the source read in its default order.
    cursor->SwitchIndex("ByName");
    cursor->SetCallbacks({.progress = [&](int percent) { percents.push_back(percent); }});
    cursor->CopyTableTo(c.database, "copy", c.copy_indexes);
    EXPECT_EQ(percents.back(), 100);
    cursor.reset();

    // The copy is opened in whichever database the case named, so the path case opens the other
    // folder under the alias "Other".
    TDataDirectory& target = std::string(c.database).empty() ? *folder_object_
                             : std::string(c.database) == "Memory"
                                 ? session_->OpenDatabase("Memory", {})
                                 : session_->OpenDatabase("Other", other);
    std::unique_ptr<TDataCursor> copy = TDataCursor::Create(target);
    copy->SetTableName("copy");
    copy->OpenCursor();
    if (c.copy_indexes) {
      EXPECT_EQ(copy->SecondaryIndexCount(), 1u);
      EXPECT_EQ(Rows(*copy), source);
    } else {
      // Without indexes the copy's primary index becomes the RecordID index, so its order may
      // differ; both sides are sorted and compared as multisets.
      EXPECT_EQ(copy->SecondaryIndexCount(), 0u);
      EXPECT_EQ(copy->IndexDescription(kPrimaryIndex), RecordIDIndex());
      std::vector<std::string> sorted_source = source;
      std::vector<std::string> copied = Rows(*copy);
      std::sort(sorted_source.begin(), sorted_source.end());
      std::sort(copied.begin(), copied.end());
      EXPECT_EQ(copied, sorted_source);
    }
    EXPECT_EQ(copy->TableDescription(), "source");
    // DropTable refuses an open cursor and needs exclusive access; dropping lets the next case
    // create "copy" again.
    copy->CloseCursor();
    copy->SetOptions({.exclusive = true});
    copy->DropTable();
    copy.reset();
    // Only the databases opened for this case are closed; the fixture's folder stays open.
    if (&target != folder_object_) session_->CloseDatabase(&target);
  }
}

TEST_F(TableCopyTest, AnEncryptedCopyKeepsThePassword) {
  TTableDefinition definition = ItemsTable();
  definition.attributes.encrypted = true;
  definition.attributes.password = "secret";
  CreateItems(kRows, definition);
  const std::vector<std::string> source = Rows();
  OpenCursor()->CopyTableTo({}, "copy", true);
  // With every password removed, reading the copy must fail, which proves the copy stayed
  // encrypted.
  session_->RemoveAllPasswords();
  EXPECT_EQ(ErrorOf([&] { Rows("copy"); }), TESSIL_NOTSUFFTABLERIGHTS);
  session_->AddPassword("secret");
  EXPECT_EQ(Rows("copy"), source);
  // The copy's indexes must match its records, not just its rows.
  ExpectIndexesMatchRecords("copy");
}

}  // namespace
}  // namespace tessil
