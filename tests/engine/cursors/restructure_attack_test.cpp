// Table creation and restructuring under attack: hostile definitions,
// lossy conversions, copies onto their own source or nowhere, and other
// sessions holding the table. Each is refused with an engine error or
// works, and the table stays whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/core/data_session.h"
#include "engine/tables/data_directory.h"
#include "tests/engine/cursors/table_structure_support.h"

namespace tessil {
namespace {

const std::vector<TItem> kRows = {{1, "pear", 5, "green fruit"},
                                  {2, "apple", 7},
                                  {3, "fig", 5, std::string(3000, 'x')},
                                  {4, "", 9},
                                  {5, "apple", 1, "red"}};

class RestructureAttackTest : public TableStructureTest {
 protected:
  void SetUp() override {
    TableStructureTest::SetUp();
    std::filesystem::create_directory(Private());
    session_->SetPrivateDirectory(Private());
  }
  std::string Private() const { return folder_.Path() + "/private"; }
};

// A definition refused with an engine error, or a table that takes a record
// and gives it back with whole indexes.
struct THostileDefinition {
  const char* what;
  std::function<void(TTableDefinition&)> change;
  uint16_t code;
};

TTableDefinition ManyIntegers(size_t count) {
  TTableDefinition definition;
  for (size_t i = 1; i <= count; ++i)
    definition.fields.push_back(MakeField(uint16_t(i), "F" + std::to_string(i), kTypeInteger));
  return definition;
}

TEST_F(RestructureAttackTest, HostileDefinitionsAreRefusedOrWork) {
  const THostileDefinition cases[] = {
      {"names equal but for case", [](auto& d) { d.fields[1].name = "ID"; },
       TESSIL_INVALIDFIELDNAME},
      {"blank name", [](auto& d) { d.fields[1].name = "   "; }, TESSIL_INVALIDFIELDNAME},
      {"names equal in their first 60 characters",
       [](auto& d) {
         d.fields[1].name = std::string(60, 'n') + "1";
         d.fields[2].name = std::string(60, 'n') + "2";
       },
       TESSIL_INVALIDFIELDNAME},
      {"name of 70 characters", [](auto& d) { d.fields[1].name = std::string(70, 'n'); }, 0},
      {"name with a path", [](auto& d) { d.fields[1].name = "a/../b"; }, 0},
      {"1,024 fields", [](auto& d) { d = ManyIntegers(1024); }, 0},
      {"1,025 fields", [](auto& d) { d = ManyIntegers(1025); }, TESSIL_FLDLIMIT},
      {"field number twice", [](auto& d) { d.fields[2].field_number = 1; }, TESSIL_INVALIDFLDTYPE},
      {"unknown type", [](auto& d) { d.fields[2].data_type = 200; }, TESSIL_INVALIDFLDTYPE},
      {"index over a BLOB", [](auto& d) { d.indexes[1].fields = {4}; }, TESSIL_SEARCHCOLREQD},
      {"index over a missing field", [](auto& d) { d.indexes[1].fields = {9}; },
       TESSIL_INVALIDIDXDESC},
      {"key past the page's third",
       [](auto& d) {
         d.fields[1].declared_size = 400;
         d.indexes[1].fields = {2};
       },
       TESSIL_INVALIDKEY},
      {"descending case-insensitive composite index",
       [](auto& d) {
         d.indexes[1] = MakeIndex("Mixed", {2, 3}, false, TKeyCompression::kNone, {true, false});
         d.indexes[1].case_insensitive = true;
       },
       0},
      {"page size 0", [](auto& d) { d.attributes.index_page_size = 0; }, TESSIL_INDEXLIMIT},
      {"page size past any", [](auto& d) { d.attributes.index_page_size = 0xFFFFFFFF; },
       TESSIL_INDEXLIMIT},
      {"block size 0", [](auto& d) { d.attributes.blob_block_size = 0; }, TESSIL_BLOBLIMIT},
      {"block size past any", [](auto& d) { d.attributes.blob_block_size = 0xFFFFFFF9; },
       TESSIL_BLOBLIMIT},
      {"unknown locale", [](auto& d) { d.attributes.locale_id = 0x7FFF1234; },
       TESSIL_CANNOTLOADLDDRV},
      {"31 secondary indexes",
       [](auto& d) {
         for (int i = 0; i < 30; ++i)
           d.indexes.push_back(MakeIndex("I" + std::to_string(i), {3}, false));
       },
       TESSIL_INDEXLIMIT},
  };
  for (const THostileDefinition& c : cases) {
    SCOPED_TRACE(c.what);
    TTableDefinition definition = ItemsTable();
    c.change(definition);
    const uint16_t code = ErrorOf([&] { Create(definition); });
    EXPECT_EQ(code, c.code);
    if (code != 0) {
      EXPECT_FALSE(FileExists("items.dat"));
      continue;
    }
    {
      std::unique_ptr<TDataCursor> cursor = OpenCursor();
      std::vector<uint8_t> record(cursor->RecordSize());
      for (int32_t id = 1; id <= 3; ++id) {
        cursor->InitRecord(record.data());
        SetIntegerField(cursor->Field(1), record.data(), id);
        cursor->InsertRecord(record.data());
      }
      EXPECT_EQ(cursor->GetRecordCount(), 3);
    }
    ExpectIndexesMatchRecords();
    Cursor()->DropTable();
  }
}

// The largest record the limit allows takes a value in every byte and
// gives it back; one byte more is refused.
TEST_F(RestructureAttackTest, TheRecordSizeLimit) {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Id", kTypeInteger)};
  for (uint16_t number = 2; number <= 128; ++number)
    definition.fields.push_back(MakeField(number, "S" + std::to_string(number), kTypeString, 512));
  definition.fields.push_back(MakeField(129, "Last", kTypeString, 512));
  while (ErrorOf([&] { Create(definition); }) == TESSIL_RECTOOBIG)
    --definition.fields.back().declared_size;
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  // Records are laid out in whole words.
  EXPECT_LT(cursor->RecordSize(), kMaxRecordSize);
  EXPECT_GT(cursor->RecordSize(), kMaxRecordSize - 16);
  std::vector<uint8_t> record(cursor->RecordSize());
  cursor->InitRecord(record.data());
  SetIntegerField(cursor->Field(1), record.data(), 7);
  for (uint32_t number = 2; number <= cursor->FieldCount(); ++number) {
    const TFieldDefinition& field = cursor->Field(number);
    SetStringField(field, record.data(), std::string(field.declared_size, 'x'), 0);
  }
  cursor->InsertRecord(record.data());
  cursor.reset();
  const std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].ends_with("|" + std::string(definition.fields.back().declared_size, 'x')));
  Cursor()->DropTable();
  ++definition.fields.back().declared_size;
  EXPECT_EQ(ErrorOf([&] { Create(definition); }), TESSIL_RECTOOBIG);
}

// Keys as long as the page allows, non-unique: pages of three keys still
// split and merge rightly.
TEST_F(RestructureAttackTest, KeysAtThePageLimitKeepTheirOrder) {
  TTableDefinition definition = ItemsTable();
  // (1024 - 13) / 3 = 337: a String field of 335 takes 336 + 1.
  definition.fields[1].declared_size = 335;
  Create(definition);
  std::vector<TItem> rows;
  for (int32_t id = 1; id <= 200; ++id)
    rows.push_back({id, std::string(300, char('a' + id % 26)) + std::to_string(id), id});
  Insert(*OpenCursor(), rows);
  ExpectIndexesMatchRecords();
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  cursor->AddSecondaryIndex(MakeIndex("Again", {2}, false));
  cursor.reset();
  ExpectIndexesMatchRecords();
}

// Copies that would overwrite their own source, or go nowhere, are refused,
// the source whole.
TEST_F(RestructureAttackTest, CopiesOntoTheSourceOrNowhereAreRefused) {
  CreateItems(kRows);
  const std::vector<std::string> before = Rows();
  const struct {
    const char* what;
    std::string database;
    std::string table;
  } cases[] = {
      {"itself", "", kItems},
      {"itself in capitals", "", "ITEMS"},
      {"itself through another path", folder_.Path() + "/private/..", kItems},
      {"a folder that does not exist", folder_.Path() + "/missing", "copy"},
      {"a file for a folder", folder_.Path() + "/items.dat/", "copy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(ErrorOf([&] { Cursor()->CopyTableTo(c.database, c.table, true); }), 0);
    EXPECT_EQ(Rows(), before);
    ExpectIndexesMatchRecords();
  }
}

// While another session has the table open, whatever would move, remove or
// rebuild it is refused and the other session goes on reading it whole.
TEST_F(RestructureAttackTest, AnotherSessionsCursorHoldsTheTable) {
  CreateItems(kRows);
  const std::vector<std::string> before = Rows();
  std::unique_ptr<TDataCursor> other = TDataCursor::Create(OpenFolder(*other_session_));
  other->SetTableName(kItems);
  other->OpenCursor();
  TTableDefinition rebuilt = ItemsTable();
  rebuilt.fields[2].data_type = kTypeLargeInt;
  TTableDefinition reindexed = ItemsTable();
  reindexed.indexes[1].fields = {2, 3};
  const struct {
    const char* what;
    std::function<void()> action;
  } cases[] = {
      {"drop", [&] { Cursor()->DropTable(); }},
      {"rename", [&] { Cursor()->RenameTableTo("moved"); }},
      {"rebuild", [&] { Cursor()->AlterTable(rebuilt); }},
      {"reindex", [&] { Cursor()->AlterTable(reindexed); }},
      {"overwrite", [&] { Cursor()->CreateTable(ItemsTable(), {}, true); }},
      {"add an index", [&] { OpenCursor()->AddSecondaryIndex(MakeIndex("ByScore", {3}, false)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf(c.action), TESSIL_OSEACCES);
    EXPECT_EQ(Rows(*other), before);
    EXPECT_FALSE(FileExists("moved.dat"));
  }
  other.reset();
  EXPECT_EQ(Rows(), before);
  ExpectIndexesMatchRecords();
}

TEST_F(RestructureAttackTest, RenamingToAnotherLetterCase) {
  CreateItems(kRows);
  const std::vector<std::string> before = Rows();
  Cursor()->RenameTableTo("Items");
  EXPECT_TRUE(FileExists("Items.dat"));
  EXPECT_TRUE(FileExists("Items.idx"));
  EXPECT_TRUE(FileExists("Items.blb"));
  EXPECT_FALSE(FileExists("items.dat"));
  EXPECT_EQ(Rows("Items"), before);
}

TEST_F(RestructureAttackTest, AlteringAnEncryptedTableNeedsItsPassword) {
  TTableDefinition definition = ItemsTable();
  definition.attributes.encrypted = true;
  definition.attributes.password = "right";
  CreateItems(kRows, definition);
  const std::vector<std::string> before = Rows();
  session_->RemoveAllPasswords();
  session_->SetPasswordCallback([&] {
    session_->AddPassword("wrong");
    return false;
  });
  definition.attributes.password = "other";
  definition.fields[2].data_type = kTypeLargeInt;
  EXPECT_EQ(ErrorOf([&] { Cursor()->AlterTable(definition); }), TESSIL_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(ErrorOf([&] { Cursor()->CopyTableTo("", "copy", true); }), TESSIL_NOTSUFFTABLERIGHTS);
  EXPECT_FALSE(FileExists("copy.dat"));
  session_->SetPasswordCallback({});
  session_->AddPassword("right");
  EXPECT_EQ(Rows(), before);
}

// Conversions that keep less than the value: each is reported as lost, with
// the callback or without it (then going on), and the value that stays is
// whole text or NULL.
TEST_F(RestructureAttackTest, ConversionsThatCutAValueReportIt) {
  const struct {
    TFieldDefinition from;
    const char* value;
    TFieldDefinition to;
    std::vector<std::string> results;  // what may stay
  } cases[] = {
      {MakeField(2, "V", kTypeInteger), "12345", MakeField(2, "V", kTypeString, 3), {"-", "123"}},
      {MakeField(2, "V", kTypeString, 10),
       "aaa\xc3\xa9",
       MakeField(2, "V", kTypeString, 4),
       {"-", "aaa"}},
      {MakeField(2, "V", kTypeString, 20), "12345678901", MakeField(2, "V", kTypeInteger), {"-"}},
      {MakeField(2, "V", kTypeFloat), "1e300", MakeField(2, "V", kTypeLargeInt), {"-"}},
  };
  for (const auto& c : cases) {
    for (const bool callback : {true, false}) {
      SCOPED_TRACE(std::string(c.value) + " to type " + std::to_string(c.to.data_type) +
                   (callback ? "" : " without a callback"));
      TTableDefinition definition;
      definition.fields = {MakeField(1, "Id", kTypeInteger), c.from};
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
      int asked = 0;
      std::unique_ptr<TDataCursor> cursor = Cursor();
      if (callback) {
        cursor->SetCallbacks(
            {.data_lost = [&](TDataLossCause cause, const std::string&, bool&, bool& go_on) {
              EXPECT_EQ(cause, TDataLossCause::dlFieldConversion);
              ++asked;
              go_on = true;
            }});
      }
      cursor->AlterTable(definition, {}, true);
      if (callback) {
        EXPECT_EQ(asked, 1);
      }
      const std::vector<std::string> rows = Rows();
      ASSERT_EQ(rows.size(), 1u);
      const std::string value = rows[0].substr(std::string("1|1|").size());
      EXPECT_NE(std::find(c.results.begin(), c.results.end(), value), c.results.end()) << value;
      Cursor()->DropTable();
    }
  }
}

}  // namespace
}  // namespace tessil
