// Creating, dropping and renaming tables through a cursor, and adding and
// deleting their indexes: definitions checked before anything is touched,
// new indexes holding exactly the records' keys, and a unique index over
// equal keys never costing a record unless that was asked for.
#include <gtest/gtest.h>

#include "engine/core/data_session.h"
#include "engine/tables/data_directory.h"
#include "tests/engine/cursors/table_structure_support.h"

namespace tessil {
namespace {

// Six rows; Ids 2 and 5 share the name "apple", which the unique-index cases rely on, and Id 4 has
// a NULL name.
const std::vector<TItem> kRows = {{1, "pear", 5, "green fruit"}, {2, "apple", 7},
                                  {3, "fig", 5, "purple"},       {4, "", 9},
                                  {5, "apple", 1, "red"},        {6, "kiwi", 7}};

using TableCreationTest = TableStructureTest;

TEST_F(TableCreationTest, CreatesTheTableWithItsAttributesAndTextParameters) {
  TTableDefinition definition = ItemsTable();
  definition.full_text.fields = {2, 4};
  definition.attributes.index_page_size = 1030;  // rounded up to 1032
  definition.attributes.blob_block_size = 250;   // to 256
  definition.attributes.user_major_version = 3;
  definition.attributes.user_minor_version = 4;
  definition.attributes.last_autoinc_value = 7;
  definition.attributes.description = "things";
  TTextIndexSettings text;
  // Both "the" and "The" are given, yet one of them is kept; the stored list comes back in byte
  // order, so capital "A" sorts before "and".
  text.stop_words = std::vector<std::string>{"the", "A", "The", "and"};
  Cursor()->CreateTable(definition, text);

  TDataTable& table = folder_object_->OpenTableByName(kItems, {});
  const TDataFile& data = table.DataFile();
  EXPECT_EQ(data.IndexPageSize(), 1032u);
  EXPECT_EQ(data.BlobBlockSize(), 256u);
  EXPECT_EQ(data.UserMajorVersion(), 3);
  EXPECT_EQ(data.UserMinorVersion(), 4);
  EXPECT_EQ(data.LastAutoIncValue(), 7);
  EXPECT_EQ(data.Description(), "things");
  // The full-text index over Name and Notes is not counted among the secondary indexes.
  EXPECT_EQ(table.IndexFile().SecondaryIndexCount(), 1);
  EXPECT_EQ(table.IndexFile().Definition(kFullTextIndex).fields, (std::vector<uint16_t>{2, 4}));
  std::vector<std::string> words;
  for (const auto& word : table.IndexFile().ReadTextIndexParameters().stop_words)
    words.push_back(word.text);
  EXPECT_EQ(words, (std::vector<std::string>{"A", "and", "the"}));
  folder_object_->CloseTableObject(table);
}

TEST_F(TableCreationTest, WithoutKeyFieldsTheTableGetsTheRecordIDIndex) {
  TTableDefinition definition = ItemsTable();
  // A single empty index definition has no key fields, so the table gets the RecordID index as its
  // primary index.
  definition.indexes = {TIndexDefinition{}};
  Create(definition);
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  EXPECT_EQ(cursor->IndexDescription(kPrimaryIndex), RecordIDIndex());
  EXPECT_EQ(cursor->IndexDescription(kPrimaryIndex).key_size, 5);
}

TEST_F(TableCreationTest, RefusesBeforeTouchingAnything) {
  Create(ItemsTable());
  Insert(*OpenCursor(), kRows);
  TTableDefinition bad_name = ItemsTable();
  // A field may not take the name "RecordID".
  bad_name.fields[1].name = "RecordID";
  // One field more than a stored index definition holds.
  TTableDefinition wide_key = ItemsTable();
  wide_key.indexes.push_back(MakeIndex("Wide", std::vector<uint16_t>(129, 1), false));
  const struct {
    const char* what;
    std::function<void()> action;
    uint16_t code;
  } cases[] = {
      {"existing table", [&] { Create(ItemsTable()); }, TESSIL_TABLEEXISTS},
      {"bad field name", [&] { Cursor()->CreateTable(bad_name, {}, true); },
       TESSIL_INVALIDFIELDNAME},
      {"129 key fields", [&] { Cursor()->CreateTable(wide_key, {}, true); }, TESSIL_INDEXLIMIT},
      {"open cursor", [&] { OpenCursor()->CreateTable(ItemsTable(), {}, true); }, TESSIL_TABLEOPEN},
      {"shared cursor", [&] { Cursor(kItems, false)->CreateTable(ItemsTable(), {}, true); },
       TESSIL_NEEDEXCLACCESS},
      {"read-only cursor",
       [&] {
         // Exclusive but read-only, the cursor cannot create the table and gets an access error.
         std::unique_ptr<TDataCursor> cursor = Cursor();
         cursor->SetOptions({.exclusive = true, .read_only = true});
         cursor->CreateTable(ItemsTable(), {}, true);
       },
       TESSIL_OSEACCES},
      {"drop of an open cursor", [&] { OpenCursor()->DropTable(); }, TESSIL_TABLEOPEN},
  };
  // Each case must fail with its own code, and all six rows must still be there afterwards, even
  // in the cases that ask to overwrite.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf(c.action), c.code);
    EXPECT_EQ(Rows().size(), kRows.size());
  }
}

TEST_F(TableCreationTest, OverwriteReplacesDropRemovesRenameMoves) {
  CreateItems(kRows);
  // The third argument overwrites the existing table, leaving it empty.
  Cursor()->CreateTable(ItemsTable(), {}, true);
  EXPECT_TRUE(Rows().empty());
  Insert(*OpenCursor(), kRows);

  // Renaming moves the files, so "items.dat" is gone and "goods" holds the rows.
  Cursor()->RenameTableTo("goods");
  EXPECT_FALSE(FileExists("items.dat"));
  EXPECT_EQ(Rows("goods").size(), kRows.size());

  Cursor("goods")->DropTable();
  // Dropping removes the data, index and BLOB files.
  for (const char* file : {"goods.dat", "goods.idx", "goods.blb"})
    EXPECT_FALSE(FileExists(file)) << file;
}

TEST_F(TableCreationTest, ANewNameThatIsNotKeptAsGivenIsRefused) {
  CreateItems(kRows);
  // Each name must be refused: names with path parts, leading or trailing spaces, an empty name, a
  // name with an extension, and a name of 61 characters.
  const std::string names[] = {"../x", "a/items2", " x", "x ", "", "x.dat", std::string(61, 'n')};
  for (const std::string& name : names) {
    SCOPED_TRACE("'" + name + "'");
    EXPECT_EQ(ErrorOf([&] { Cursor()->RenameTableTo(name); }), TESSIL_OSEACCES);
    EXPECT_EQ(ErrorOf([&] { Cursor()->CopyTableTo("", name, true); }), TESSIL_OSEACCES);
  }
  EXPECT_EQ(Rows().size(), kRows.size());
  // Neither call may leave a file behind under a refused name.
  EXPECT_FALSE(FileExists("items2.dat"));
  EXPECT_FALSE(FileExists("x.dat"));
}

TEST_F(TableCreationTest, DroppingAnEncryptedTableNeedsItsPassword) {
  TTableDefinition definition = ItemsTable();
  definition.attributes.encrypted = true;
  definition.attributes.password = "secret";
  Create(definition);
  session_->RemoveAllPasswords();
  EXPECT_EQ(ErrorOf([&] { Cursor()->DropTable(); }), TESSIL_NOTSUFFTABLERIGHTS);
  EXPECT_TRUE(FileExists("items.dat"));
  // The callback supplies the password when it is asked, so the second drop succeeds.
  session_->SetPasswordCallback([&] {
    session_->AddPassword("secret");
    return true;
  });
  Cursor()->DropTable();
  EXPECT_FALSE(FileExists("items.dat"));
}

using IndexChangeTest = TableStructureTest;

TEST_F(IndexChangeTest, NewIndexesHoldEveryRecordsKey) {
  TTableDefinition definition = ItemsTable();
  definition.indexes = {TIndexDefinition{}};
  CreateItems(kRows, definition);
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  // The table starts with only the RecordID index; ByScore is added before any primary key exists.
  cursor->AddSecondaryIndex(MakeIndex("ByScore", {3, 2}, false, TKeyCompression::kFull, {true}));
  cursor->AddPrimaryIndex(MakeIndex("", {1}, true));
  // Once a primary index has been added, a second one is refused.
  EXPECT_EQ(ErrorOf([&] { cursor->AddPrimaryIndex(MakeIndex("", {3}, true)); }),
            TESSIL_PRIMARYKEYREDEFINE);
  cursor->AddSecondaryIndex(MakeIndex("ByName", {2}, false));
  EXPECT_EQ(cursor->SecondaryIndexCount(), 2u);
  // The cursor works on at once, in the order it had.
  EXPECT_EQ(cursor->IndexNumber(), kPrimaryIndex);
  EXPECT_EQ(Rows(*cursor).size(), kRows.size());
  cursor.reset();
  ExpectIndexesMatchRecords();
}

// Every bad definition is refused while the table keeps its one secondary index, ByName.
TEST_F(IndexChangeTest, IndexDefinitionsAreCheckedFirst) {
  CreateItems(kRows);
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  TIndexDefinition wide = MakeIndex("Wide", {2}, false);
  const struct {
    const char* what;
    TIndexDefinition index;
    uint16_t code;
  } cases[] = {
      {"no name", MakeIndex("  ", {2}, false), TESSIL_INDEXNAMEREQUIRED},
      {"bad name", MakeIndex("9lives", {2}, false), TESSIL_INVALIDINDEXNAME},
      {"name in use", MakeIndex(" byname ", {3}, false), TESSIL_INDEXEXISTS},
      {"BLOB field", MakeIndex("ByNotes", {4}, false), TESSIL_SEARCHCOLREQD},
      {"unknown field", MakeIndex("ByWhat", {9}, false), TESSIL_INVALIDIDXDESC},
      {"key too long for the pages", MakeIndex("Long", std::vector<uint16_t>(16, 2), false),
       TESSIL_INVALIDKEY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf([&] { cursor->AddSecondaryIndex(c.index); }), c.code);
    EXPECT_EQ(cursor->SecondaryIndexCount(), 1u);
  }
  std::unique_ptr<TDataCursor> shared = Cursor(kItems, false);
  // The exclusive cursor is released first so that the shared cursor can open, and then only the
  // index change is refused.
  cursor.reset();
  shared->OpenCursor();
  EXPECT_EQ(ErrorOf([&] { shared->AddSecondaryIndex(MakeIndex("ByScore", {3}, false)); }),
            TESSIL_NEEDEXCLACCESS);
}

TEST_F(IndexChangeTest, CaseInsensitiveStringKeySize) {
  TTableDefinition definition = ItemsTable();
  // Name is made 10 characters wide; the case-insensitive key is expected to be 16 bytes.
  definition.fields[1].declared_size = 10;
  CreateItems({}, definition);
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  TIndexDefinition index = MakeIndex("NoCase", {2}, false);
  index.case_insensitive = true;
  cursor->AddSecondaryIndex(index);
  EXPECT_EQ(cursor->IndexDescription(2).key_size, 16);
}

// A unique index over equal names: which records stay, by what was asked.
TEST_F(IndexChangeTest, UniqueIndexOverEqualKeys) {
  const struct {
    const char* what;
    bool drop_duplicates;
    std::optional<bool> answer;  // the data-lost callback's, none without one
    uint16_t code;
    size_t rows_left;
    int questions;
  } cases[] = {
      {"refused without a callback", false, std::nullopt, TESSIL_KEYVIOL, kRows.size(), 0},
      {"stopped by the callback", false, false, 0, kRows.size(), 1},
      {"the callback lets it go", false, true, 0, kRows.size() - 1, 1},
      {"drop duplicates", true, std::nullopt, 0, kRows.size() - 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case builds the table afresh and drops it at the end, so every case starts from the
    // same six rows.
    CreateItems(kRows);
    const std::vector<std::string> before = Rows();
    std::unique_ptr<TDataCursor> cursor = OpenCursor();
    int questions = 0;
    if (c.answer) {
      cursor->SetCallbacks(
          {.data_lost = [&](TDataLossCause cause, const std::string& context, bool&, bool& go_on) {
            ++questions;
            EXPECT_EQ(cause, TDataLossCause::dlKeyViolation);
            EXPECT_NE(context.find("UniqueName"), std::string::npos) << context;
            // The callback's answer decides whether the build goes on and drops the record whose
            // key repeats.
            go_on = *c.answer;
          }});
    }
    EXPECT_EQ(ErrorOf([&] {
                // With drop_duplicates no callback is asked, and one "apple" goes.
                cursor->AddSecondaryIndex(MakeIndex("UniqueName", {2}, true), c.drop_duplicates);
              }),
              c.code);
    EXPECT_EQ(questions, c.questions);
    cursor.reset();
    const std::vector<std::string> after = Rows();
    EXPECT_EQ(after.size(), c.rows_left);
    // When no row was lost, the table must be unchanged row for row.
    if (c.rows_left == kRows.size()) {
      EXPECT_EQ(after, before);
    } else {
      // The later "apple" (Id 5) went, with its memo.
      EXPECT_EQ(std::find(after.begin(), after.end(), before[4]), after.end());
    }
    ExpectIndexesMatchRecords();
    Cursor()->DropTable();
  }
}

TEST_F(IndexChangeTest, DeletingIndexes) {
  CreateItems(kRows);
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  cursor->AddSecondaryIndex(MakeIndex("ByScore", {3}, false));
  cursor->AddSecondaryIndex(MakeIndex("ByNameScore", {2, 3}, false));
  EXPECT_EQ(ErrorOf([&] { cursor->DeleteIndex("Nothing"); }), TESSIL_INVALIDINDEXNAME);
  // Deleting ByName shifts the later indexes down, so ByScore becomes number 1 and ByNameScore
  // number 2.
  cursor->DeleteIndex(" byname ");
  EXPECT_EQ(cursor->SecondaryIndexCount(), 2u);
  EXPECT_EQ(cursor->IndexDescription(1).name, "ByScore");
  EXPECT_EQ(cursor->IndexDescription(2).name, "ByNameScore");
  cursor.reset();
  ExpectIndexesMatchRecords();

  cursor = OpenCursor();
  // Deleting the primary index by its empty name brings back the RecordID index.
  cursor->DeleteIndex("");
  EXPECT_EQ(cursor->IndexDescription(kPrimaryIndex), RecordIDIndex());
  cursor->DeleteAllIndexes();
  EXPECT_EQ(cursor->SecondaryIndexCount(), 0u);
  // Deleting every index loses no record.
  EXPECT_EQ(Rows(*cursor).size(), kRows.size());
  cursor.reset();
  ExpectIndexesMatchRecords();
}

TEST_F(IndexChangeTest, DeletingAnIndexInATransactionKeepsTheTransactionsChanges) {
  CreateItems(kRows);
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  cursor->AddSecondaryIndex(MakeIndex("ByScore", {3}, false));
  folder_object_->StartTransaction();
  Insert(*cursor, {{.id = 1000, .name = "late", .score = 5}});
  // Deleting the index ends the open transaction, and the row inserted within it stays.
  cursor->DeleteIndex("ByScore");
  EXPECT_FALSE(folder_object_->InTransaction());
  EXPECT_EQ(Rows(*cursor).size(), kRows.size() + 1);
  cursor.reset();
  ExpectIndexesMatchRecords();
}

TEST_F(IndexChangeTest, ProgressArrivesAndEndsAt100) {
  TTableDefinition definition = ItemsTable();
  CreateItems({}, definition);
  std::vector<TItem> many;
  for (int32_t id = 1; id <= 400; ++id)
    many.push_back({id, "n" + std::to_string(id % 37), id % 11});
  Insert(*OpenCursor(), many);
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  std::vector<int> percents;
  cursor->SetCallbacks({.progress = [&](int percent) { percents.push_back(percent); }});
  cursor->AddSecondaryIndex(MakeIndex("ByScore", {3, 1}, true));
  // Progress must arrive at least twice, never go back, and reach 100 only once, at the end.
  ASSERT_GE(percents.size(), 2u);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
  EXPECT_EQ(std::count(percents.begin(), percents.end(), 100), 1);
  cursor.reset();
  ExpectIndexesMatchRecords();
}

}  // namespace
}  // namespace tessil
