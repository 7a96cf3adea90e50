// Hostile uses of the table statements: renaming onto a table that exists,
// changing a table another session has open, names and definitions far
// beyond their limits, damaged import files, and data changes inside a
// transaction restricted to other tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "tests/sql/ddl_test_support.h"

namespace tessil::test {
namespace {

using ::testing::ElementsAre;

class DdlAttackTest : public DdlTest {
 protected:
  void SetUp() override {
    DdlTest::SetUp();
    Exec(
        "CREATE TABLE t (a INTEGER, b VARCHAR(8), PRIMARY KEY (a));"
        "CREATE INDEX ByB ON t (b);"
        "CREATE TABLE u (c INTEGER)");
    Insert("t", {{"1", "x"}, {"2", "y"}});
    Insert("u", {{"7"}});
  }
  std::string PathOf(const std::string& name) const {
    return (std::filesystem::path(folder_.Path()) / name).string();
  }
  bool TableIsSound(const std::string& table) {
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*folder_object_);
    cursor->SetTableName(table);
    cursor->SetOptions({.exclusive = true});
    return cursor->VerifyTable({});
  }
};

// Each statement must fail and leave both tables with their rows.
TEST_F(DdlAttackTest, StatementsThatWouldLoseATableFail) {
  const char* scripts[] = {
      "RENAME TABLE t TO u",
      "RENAME TABLE t TO U",
      "SELECT a INTO u FROM t",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    EXPECT_NE(Failure(script).code, 0);
    EXPECT_THAT(RowsOf("t"), ElementsAre("1|x", "2|y"));
    EXPECT_THAT(RowsOf("u"), ElementsAre("7"));
  }
}

// Another session reads t: the statements that replace or remove its files
// are refused, and the other session's cursor still reads every row.
TEST_F(DdlAttackTest, ATableOpenElsewhereIsNotPulledAway) {
  TDataSession other;
  TDataDirectory& other_folder = other.OpenDatabase("Other", folder_.Path());
  std::unique_ptr<TDataCursor> reader = TDataCursor::Create(other_folder);
  reader->SetTableName("t");
  reader->OpenCursor();
  const char* scripts[] = {
      "DROP TABLE t",     "RENAME TABLE t TO v", "ALTER TABLE t ADD c INTEGER",
      "OPTIMIZE TABLE t", "DROP INDEX t.ByB",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    EXPECT_NE(Failure(script).code, 0);
    EXPECT_THAT(RowsOf("t"), ElementsAre("1|x", "2|y"));
    EXPECT_EQ(reader->GetTableRecordCount(), 2);
  }
  reader->CloseCursor();
  other.CloseDatabase(&other_folder);
  EXPECT_TRUE(TableIsSound("t"));
}

// Names and definitions beyond what a table can hold end as engine errors
// or as the documented cut, never as a crash or a half-made table.
TEST_F(DdlAttackTest, OverlongNamesAndDefinitions) {
  const std::string long_name(300, 'n');
  const uint16_t column_code = Failure("ALTER TABLE t ADD " + long_name + " INTEGER").code;
  if (column_code == 0) {
    const TTableDefinition definition = DefinitionOf("t");
    EXPECT_LE(definition.fields.back().name.size(), 60u);
  }
  EXPECT_THAT(RowsOf("t"), ElementsAre(::testing::StartsWith("1|x"), ::testing::StartsWith("2|y")));
  std::string columns;
  for (int i = 0; i < 5000; ++i)
    columns += (i == 0 ? "" : ", ") + std::string("c") + std::to_string(i) + " VARCHAR(250)";
  const uint16_t wide_code = Failure("CREATE TABLE wide (" + columns + ")").code;
  EXPECT_NE(wide_code, 0) << "a record of over a megabyte";
  EXPECT_FALSE(folder_object_->TableExists("wide"));
  // A name longer than a file name may be: refused, or a table that the
  // same name reaches again.
  const std::string huge_name = "\"" + std::string(5000, 'w') + "\"";
  if (Failure("CREATE TABLE " + huge_name + " (a INTEGER)").code == 0) {
    Exec("INSERT INTO " + huge_name + " VALUES (5)");
    EXPECT_EQ(Query("SELECT a FROM " + huge_name), std::vector<std::string>{"5"});
    Exec("DROP TABLE " + huge_name);
  }
  EXPECT_EQ(Sorted(Query("SELECT 1 FROM t")), Sorted({"1", "1"}));
}

// Import files that are cut short or carry bytes no field can take fail
// with the import error naming the line; the rows before it stay, the
// table checks whole.
TEST_F(DdlAttackTest, DamagedImportFiles) {
  const struct {
    const char* name;
    std::string text;
  } files[] = {
      {"unclosed quote", "3,\"z\r\n4,\"w\"\r\n"},
      {"binary bytes", std::string("3,\"z\"\r\n\0\xff\xfe,\x01\r\n", 13)},
      {"an overlong line", "3,\"z\"\r\n" + std::string(100'000, '9') + ",\"q\"\r\n"},
      {"too many fields", "3,\"z\",1,2,3,4,5,6,7,8,9\r\n"},
  };
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    const std::string path = PathOf("in.txt");
    std::ofstream(path, std::ios::binary) << text;
    const TStatementFailure failure = Failure("IMPORT TABLE t FROM \"" + path + "\"");
    if (failure.code != 0) {
      EXPECT_EQ(failure.code, TESSIL_IMPORTERROR) << failure.message;
    }
    EXPECT_TRUE(TableIsSound("t"));
    Exec("DELETE FROM t WHERE a > 2");
  }
  EXPECT_THAT(RowsOf("t"), ElementsAre("1|x", "2|y"));
}

// A transaction restricted to u does not hold t, so a data change of t
// could not be undone if it failed half-way (its first rows would stay,
// even through the rollback): it is refused before it changes anything.
TEST_F(DdlAttackTest, AChangeOutsideARestrictedTransactionIsRefused) {
  Exec("START TRANSACTION WITH u");
  for (const char* change :
       {"UPDATE t SET a = 3", "DELETE FROM t", "INSERT INTO t SELECT c, 'w' FROM u"}) {
    SCOPED_TRACE(change);
    const TStatementFailure failure = Failure(change);
    EXPECT_EQ(failure.code, TESSIL_SQLEXEC);
    EXPECT_THAT(failure.message,
                ::testing::HasSubstr("Table t is not part of the transaction in progress for Test "
                                     "database"));
    EXPECT_THAT(RowsOf("t"), ElementsAre("1|x", "2|y"));
  }
  Exec("UPDATE u SET c = 8; ROLLBACK");
  EXPECT_THAT(RowsOf("u"), ElementsAre("7"));
  EXPECT_EQ(Exec("UPDATE t SET a = a + 2"), 2u);
  EXPECT_THAT(RowsOf("t"), ElementsAre("3|x", "4|y"));
  EXPECT_TRUE(TableIsSound("t"));
}

// A byte left held fails a change at once instead of after the engine's
// minute and a half of retries.
class TQuickTableLocks {
 public:
  TQuickTableLocks() : saved_(TDataEngine::Instance().settings) {
    TEngineSettings& settings = TDataEngine::Instance().settings;
    settings.table_trans_lock_retry_count = 2;
    settings.table_write_lock_retry_count = 2;
  }
  ~TQuickTableLocks() { TDataEngine::Instance().settings = saved_; }
  TQuickTableLocks(const TQuickTableLocks&) = delete;
  TQuickTableLocks& operator=(const TQuickTableLocks&) = delete;

 private:
  TEngineSettings saved_;
};

// A start that names a missing table fails whole: no transaction, and the
// table it did find is free for another session to change.
TEST_F(DdlAttackTest, AFailedStartLeavesNoTableHeld) {
  EXPECT_NE(Failure("START TRANSACTION WITH u, missing").code, 0);
  EXPECT_FALSE(folder_object_->InTransaction());
  const TQuickTableLocks quick_tables;
  TDataSession other;
  TSessionSettings quick = other.Settings();
  quick.lock_retry_count = 1;
  quick.lock_wait_time = 1;
  other.SetSettings(quick);
  TDataDirectory& other_folder = other.OpenDatabase("Other", folder_.Path());
  {
    TQueryStatement statement(&other_folder);
    statement.Prepare("UPDATE u SET c = 8", 1, 1);
    EXPECT_EQ(statement.Execute()->RowsAffected(), 1u);
  }
  other.CloseDatabase(&other_folder);
  EXPECT_THAT(RowsOf("u"), ElementsAre("8"));
}

}  // namespace
}  // namespace tessil::test
