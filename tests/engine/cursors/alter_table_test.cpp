// Changing a table's structure: values converted field by field (or lost
// only as the data-lost callback allows), the least work the change needs
// (names alone keep the files; a changed field rebuilds the table; changed
// indexes are filled again in place), backups as asked, and a stop or a
// refusal leaving the table exactly as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <map>

#include "engine/core/data_session.h"
#include "engine/tables/data_directory.h"
#include "tests/engine/cursors/table_structure_support.h"

namespace tessil {
namespace {

// Five rows with a short fourth value, a missing one, a 3000-byte one, an empty name and the name
// "apple" twice; the repeated name is what makes a unique name index produce exactly one key
// violation.
const std::vector<TItem> kRows = {{1, "pear", 5, "green fruit"},
                                  {2, "apple", 7},
                                  {3, "fig", 5, std::string(3000, 'x')},
                                  {4, "", 9},
                                  {5, "apple", 1, "red"}};

class AlterTableTest : public TableStructureTest {
 protected:
  void SetUp() override {
    TableStructureTest::SetUp();
    // Temporary tables go where the test can see them.
    std::filesystem::create_directory(folder_.Path() + "/private");
    session_->SetPrivateDirectory(folder_.Path() + "/private");
  }
  // Alters "items" to `definition`, answering every data-lost question
  // with `go_on`; returns the causes asked about, with their contexts.
  std::vector<std::pair<TDataLossCause, std::string>> Alter(const TTableDefinition& definition,
                                                            bool go_on = true,
                                                            bool no_backup = false,
                                                            bool stop_asking = false) {
    // Each question is recorded with its cause and context before answering, so tests can count
    // the questions and see which field or index they named.
    std::vector<std::pair<TDataLossCause, std::string>> asked;
    std::unique_ptr<TDataCursor> cursor = Cursor();
    cursor->SetCallbacks({.data_lost = [&](TDataLossCause cause, const std::string& context,
                                           bool& stop, bool& answer) {
      asked.emplace_back(cause, context);
      // answer accepts or refuses the loss, and stop tells the cursor not to ask again; with stop
      // set the first answer stands for the rest, so dropping a field asks once instead of once
      // per record.
      answer = go_on;
      stop = stop_asking;
    }});
    // With no_backup false a change that rewrites files leaves items.dbk, items.ibk and items.bbk
    // behind.
    cursor->AlterTable(definition, {}, no_backup);
    return asked;
  }
  // No table left in the work folder (its lock file aside).
  bool PrivateFolderEmpty() const {
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path() + "/private")) {
      // The folder's lock file is expected to stay, so only other files count as leftovers.
      if (entry.path().extension() != ".lck") {
        ADD_FAILURE() << "left in the work folder: " << entry.path();
        return false;
      }
    }
    return true;
  }
  ino_t DataFileNode() const {
    struct stat status {};
    // The inode number shows whether items.dat is still the same file: a rebuild replaces it,
    // while renames and an in-place reindex keep it.
    stat((folder_.Path() + "/items.dat").c_str(), &status);
    return status.st_ino;
  }
  // The definition "items" has now, read back from its files.
  TTableDefinition CurrentDefinition() const {
    std::unique_ptr<TDataCursor> cursor = OpenCursor();
    // Table attributes come from ItemsTable, not from disk; only fields and indexes are read back.
    TTableDefinition definition = ItemsTable();
    definition.fields = cursor->Fields();
    definition.indexes.clear();
    // Index 0 is the primary index, so the loop runs through SecondaryIndexCount inclusive to take
    // in every secondary index as well.
    for (uint8_t index = 0; index <= cursor->SecondaryIndexCount(); ++index)
      definition.indexes.push_back(cursor->IndexDescription(index));
    return definition;
  }
};

TEST_F(AlterTableTest, NamesAloneKeepTheFiles) {
  CreateItems(kRows);
  const std::vector<std::string> before = Rows();
  const ino_t node = DataFileNode();
  TTableDefinition definition = ItemsTable();
  definition.fields[1].name = "Title";
  definition.fields[1].description = "what it is called";
  definition.indexes[1].name = "ByTitle";
  definition.attributes.description = "renamed";
  definition.attributes.last_autoinc_value = -1;
  EXPECT_TRUE(Alter(definition).empty());
  // The same inode and no backups show that only names and descriptions were written, without
  // rebuilding the data.
  EXPECT_EQ(DataFileNode(), node);
  EXPECT_FALSE(FileExists("items.dbk"));
  EXPECT_FALSE(FileExists("items.ibk"));
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  EXPECT_EQ(cursor->Field(2).name, "Title");
  EXPECT_EQ(cursor->Field(2).description, "what it is called");
  EXPECT_EQ(cursor->IndexDescription(1).name, "ByTitle");
  EXPECT_EQ(cursor->TableDescription(), "renamed");
  EXPECT_EQ(Rows(*cursor), before);
}

TEST_F(AlterTableTest, AChangedFieldRebuildsAndKeepsBackups) {
  // Each pass creates the table afresh and drops it at the end, so both backup settings start from
  // the same five rows.
  for (const bool no_backup : {true, false}) {
    SCOPED_TRACE(no_backup ? "no backup" : "backups");
    CreateItems(kRows);
    const std::vector<std::string> before = Rows();
    TTableDefinition definition = ItemsTable();
    // A new default counts as a changed field, which rebuilds the table although every stored
    // value stays the same.
    definition.fields[2].default_value = "3";
    EXPECT_TRUE(Alter(definition, true, no_backup).empty());
    EXPECT_EQ(Rows(), before);
    for (const char* backup : {"items.dbk", "items.ibk", "items.bbk"})
      EXPECT_EQ(FileExists(backup), !no_backup) << backup;
    EXPECT_EQ(CurrentDefinition().fields[2].default_value, "3");
    EXPECT_TRUE(PrivateFolderEmpty());
    ExpectIndexesMatchRecords();
    Cursor()->DropTable();
  }
}

TEST_F(AlterTableTest, AFieldMadeAutoIncrementGoesOnFromItsValues) {
  CreateItems(kRows);
  TTableDefinition definition = ItemsTable();
  definition.fields[2].sub_type = kSubTypeAutoInc;
  Alter(definition);
  int32_t highest = 0;
  // The highest score in kRows is 9, so the next inserted record should receive 10.
  for (const TItem& item : kRows)
    highest = std::max(highest, item.score);
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  std::vector<uint8_t> record(cursor->RecordSize());
  cursor->InitRecord(record.data());
  // Only Id is set; Score is left for the engine to fill as the next auto-increment value.
  SetIntegerField(cursor->Field(1), record.data(), 9999);
  cursor->InsertRecord(record.data());
  EXPECT_EQ(cursor->LastAutoIncrement(), highest + 1);
}

TEST_F(AlterTableTest, ChangedIndexesAreFilledInPlace) {
  CreateItems(kRows);
  const std::vector<std::string> before = Rows();
  const ino_t node = DataFileNode();
  TTableDefinition definition = ItemsTable();
  // The name index gains field 3 and duplicate compression, and an index on field 3 is added; no
  // field changes, so the data file keeps its inode while items.ibk shows the indexes were
  // rewritten.
  definition.indexes[1] = MakeIndex("ByName", {2, 3}, false, TKeyCompression::kDuplicate);
  definition.indexes.push_back(MakeIndex("ByScore", {3}, false, TKeyCompression::kNone, {true}));
  EXPECT_TRUE(Alter(definition).empty());
  EXPECT_EQ(DataFileNode(), node);
  EXPECT_TRUE(FileExists("items.ibk"));
  EXPECT_EQ(CurrentDefinition().indexes.size(), 3u);
  EXPECT_EQ(Rows(), before);
  ExpectIndexesMatchRecords();

  // Keeping only the primary index drops both secondary ones; this second change runs without
  // backups.
  definition.indexes.resize(1);
  Alter(definition, true, true);
  EXPECT_EQ(CurrentDefinition().indexes.size(), 1u);
  ExpectIndexesMatchRecords();
}

TEST_F(AlterTableTest, DroppingAFieldAsksOncePerRecordUnlessToldToStopAsking) {
  for (const bool stop_asking : {false, true}) {
    CreateItems(kRows);
    TTableDefinition definition = ItemsTable();
    definition.fields.erase(definition.fields.begin() + 2);  // Score
    const auto asked = Alter(definition, true, true, stop_asking);
    // Without stopping, the cursor asks once per record, five times for kRows; stopping after the
    // first answer leaves one question.
    EXPECT_EQ(asked.size(), stop_asking ? 1u : kRows.size());
    // The question names the dropped Score field as its context.
    EXPECT_EQ(asked.front(), std::make_pair(TDataLossCause::dlFieldDeletion, std::string("Score")));
    EXPECT_EQ(OpenCursor()->FieldCount(), 3u);
    EXPECT_EQ(Rows().size(), kRows.size());
    Cursor()->DropTable();
  }
}

// What stops a change leaves the table as it was, with no temporary table
// and no backups behind.
TEST_F(AlterTableTest, StopsAndRefusalsLeaveTheTableAsItWas) {
  TTableDefinition dropped_field = ItemsTable();
  dropped_field.fields.pop_back();
  TTableDefinition unique_name = ItemsTable();
  unique_name.indexes[1].unique = true;
  TTableDefinition unique_name_rebuilt = unique_name;
  unique_name_rebuilt.attributes.blob_block_size = 1024;
  TTableDefinition narrow_name = ItemsTable();
  narrow_name.fields[1].declared_size = 4;  // "apple" does not fit
  // Each case must leave the table untouched: a refusing callback ends the change with code 0,
  // while a duplicate key without a callback ends in TESSIL_KEYVIOL. The new blob block size in
  // the rebuilt cases turns an in-place reindex into a full rebuild, so both paths are checked.
  const struct {
    const char* what;
    TTableDefinition definition;
    bool callback;
    uint16_t code;
  } cases[] = {
      {"field deletion stopped", dropped_field, true, 0},
      {"lossy conversion refused", narrow_name, true, 0},
      {"duplicate key, reindex", unique_name, false, TESSIL_KEYVIOL},
      {"duplicate key stopped, reindex", unique_name, true, 0},
      {"duplicate key, rebuild", unique_name_rebuilt, false, TESSIL_KEYVIOL},
      {"duplicate key stopped, rebuild", unique_name_rebuilt, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CreateItems(kRows);
    const std::vector<std::string> before = Rows();
    const TTableDefinition definition_before = CurrentDefinition();
    std::unique_ptr<TDataCursor> cursor = Cursor();
    if (c.callback) {
      cursor->SetCallbacks({.data_lost = [](TDataLossCause, const std::string&, bool&,
                                            bool& go_on) { go_on = false; }});
    }
    // A stop by the callback ends without an engine error, so those cases expect code 0.
    EXPECT_EQ(ErrorOf([&] { cursor->AlterTable(c.definition); }), c.code);
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(CurrentDefinition().fields, definition_before.fields);
    EXPECT_EQ(CurrentDefinition().indexes, definition_before.indexes);
    EXPECT_TRUE(PrivateFolderEmpty());
    for (const char* backup : {"items.dbk", "items.ibk", "items.bbk"})
      EXPECT_FALSE(FileExists(backup)) << backup;
    ExpectIndexesMatchRecords();
    Cursor()->DropTable();
  }
}

TEST_F(AlterTableTest, UniqueKeyViolatorsGoWhenTheCallbackAgrees) {
  CreateItems(kRows);
  TTableDefinition definition = ItemsTable();
  definition.indexes[1].unique = true;
  const auto asked = Alter(definition);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, TDataLossCause::dlKeyViolation);
  // The two "apple" rows break the new unique name index; after the single key violation question
  // one of them is removed.
  EXPECT_EQ(Rows().size(), kRows.size() - 1);
  ExpectIndexesMatchRecords();
}

TEST_F(AlterTableTest, EncryptedTableWithBlobsKeepsEveryValueUnderANewPassword) {
  TTableDefinition definition = ItemsTable();
  definition.attributes.encrypted = true;
  definition.attributes.password = "first";
  CreateItems(kRows, definition);
  const std::vector<std::string> before = Rows();
  definition.attributes.password = "second";
  definition.fields.push_back(MakeField(5, "Extra", kTypeString, 8));
  Alter(definition);
  // With no password left in the session, reading fails with insufficient rights, showing the
  // rebuilt table is still encrypted; only "second" opens it afterwards.
  session_->RemoveAllPasswords();
  EXPECT_EQ(ErrorOf([&] { Rows(); }), TESSIL_NOTSUFFTABLERIGHTS);
  session_->AddPassword("second");
  const std::vector<std::string> after = Rows();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(after[i], before[i] + "|-");
  ExpectIndexesMatchRecords();
}

TEST_F(AlterTableTest, RebuildProgressEndsAt100) {
  std::vector<TItem> many;
  for (int32_t id = 1; id <= 300; ++id)
    many.push_back({id, "n" + std::to_string(id), id});
  CreateItems(many);
  TTableDefinition definition = ItemsTable();
  // Widening Score to a large integer forces a rebuild, whose progress is reported through the
  // callback while the 300 rows are copied.
  definition.fields[2].data_type = kTypeLargeInt;
  std::vector<int> percents;
  std::unique_ptr<TDataCursor> cursor = Cursor();
  cursor->SetCallbacks({.progress = [&](int percent) { percents.push_back(percent); }});
  cursor->AlterTable(definition);
  // There must be at least two reports, in non-decreasing order, with the last one exactly 100.
  ASSERT_GE(percents.size(), 2u);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
  EXPECT_EQ(Rows().size(), many.size());
}

// One field converted from one type to another: the value that results, or
// a loss reported (the field then NULL, or cut for a String).
struct TConversion {
  TFieldDefinition from;
  const char* value;
  TFieldDefinition to;
  const char* result;  // as FieldValueText shows it; "-" for NULL
  bool lost;
};

TEST_F(AlterTableTest, FieldConversions) {
  // BCD fields get a scale of 2 so that a value such as 12.34 keeps both decimals.
  const auto field = [](uint8_t type, uint16_t size = 0, uint8_t sub_type = 0) {
    TFieldDefinition value = MakeField(2, "V", type, size, sub_type);
    if (type == kTypeBcd) value.declared_scale = 2;
    return value;
  };
  // Each case gives the source field and value, the target field, the text read back and whether a
  // loss was reported; out-of-range numbers, impossible dates such as 2023-02-29 and unparsable
  // strings come back NULL, while too-long strings are cut, except a number into a short string,
  // which becomes NULL.
  const TConversion cases[] = {
      {field(kTypeInteger), "123", field(kTypeString, 10), "123", false},
      {field(kTypeInteger), "123", field(kTypeSmallInt), "123", false},
      {field(kTypeInteger), "70000", field(kTypeSmallInt), "-", true},
      {field(kTypeInteger), "-5", field(kTypeLargeInt), "-5", false},
      {field(kTypeLargeInt), "5000000000", field(kTypeInteger), "-", true},
      {field(kTypeString, 10), "42", field(kTypeInteger), "42", false},
      {field(kTypeString, 10), "abc", field(kTypeInteger), "-", true},
      {field(kTypeString, 10), "abcdef", field(kTypeString, 3), "abc", true},
      {field(kTypeString, 10), "abc", field(kTypeString, 20), "abc", false},
      {field(kTypeString, 12), "2024-02-29", field(kTypeDate), "2024-02-29", false},
      {field(kTypeDate), "2024-02-29", field(kTypeString, 12), "2024-02-29", false},
      {field(kTypeString, 12), "2023-02-29", field(kTypeDate), "-", true},
      {field(kTypeBcd), "12.34", field(kTypeFloat), "12.34", false},
      {field(kTypeSmallInt), "7", field(kTypeFloat), "7", false},
      {field(kTypeString, 10), "hello", field(kTypeBlob, 0, kSubTypeMemo), "hello", false},
      {field(kTypeInteger), "12345", field(kTypeString, 3), "-", true},
      // Cut on a character boundary.
      {field(kTypeString, 10), "aaa\xc3\xa9", field(kTypeString, 4), "aaa", true},
      {field(kTypeString, 20), "12345678901", field(kTypeInteger), "-", true},
      {field(kTypeFloat), "1e300", field(kTypeLargeInt), "-", true},
  };
  for (const TConversion& c : cases) {
    SCOPED_TRACE(std::to_string(c.from.data_type) + " " + c.value + " -> " +
                 std::to_string(c.to.data_type));
    TTableDefinition definition;
    definition.fields = {MakeField(1, "Id", kTypeInteger), c.from};
    // The source value is stored as the field's default, so InitRecord fills it in and only Id
    // needs setting before the insert.
    definition.fields[1].default_value = c.value;
    definition.indexes = {MakeIndex("", {1}, true)};
    Create(definition);
    {
      std::unique_ptr<TDataCursor> cursor = OpenCursor();
      std::vector<uint8_t> record(cursor->RecordSize());
      cursor->InitRecord(record.data());
      SetIntegerField(cursor->Field(1), record.data(), 1);
      cursor->InsertRecord(record.data());
    }
    definition.fields[1] = c.to;
    // Losses are accepted and backups skipped, so a lossy case yields one conversion question and
    // a NULL or cut value.
    const auto asked = Alter(definition, true, true);
    EXPECT_EQ(!asked.empty(), c.lost);
    if (!asked.empty()) {
      EXPECT_EQ(asked[0].first, TDataLossCause::dlFieldConversion);
    }
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], std::string("1|1|") + c.result);
    Cursor()->DropTable();
  }
}

}  // namespace
}  // namespace tessil
