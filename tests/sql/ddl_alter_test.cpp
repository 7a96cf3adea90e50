// ALTER TABLE run through the query layer: column and primary-key actions
// applied in order, the data carried over, table options, how much work a
// change takes (seen by the backup files a rebuild leaves), stopping, and
// the errors that leave the table as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "consts/error_codes.h"
#include "tests/sql/ddl_test_support.h"

namespace tessil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Fixture whose tests all begin from the same people table: three rows, a primary key on id and
// the secondary index ByName on name. Each test can compare against the starting rows "1|ann|31",
// "2|bob|NULL" and "3|cy|7".
class DdlAlterTest : public DdlTest {
 protected:
  void SetUp() override {
    DdlTest::SetUp();
    // The ByName index matters later: it makes dropping name fail, and the query by name checks
    // that the index survived the change.
    Exec(
        "CREATE TABLE people (id INTEGER, name VARCHAR(10), age SMALLINT, PRIMARY KEY (id));"
        "CREATE INDEX ByName ON people (name)");
    // bob's age is left NULL so the tests see a NULL survive type changes, reorders and rebuilds.
    Insert("people", {{"1", "ann", "31"}, {"2", "bob", std::nullopt}, {"3", "cy", "7"}});
  }

  // Pairs each column's name with its field number, as "id#1". A test then sees both the column
  // order and that a moved or retyped column keeps its number while a new one takes the next
  // unused number.
  std::vector<std::string> FieldNames() {
    std::vector<std::string> names;
    for (const TFieldDefinition& field : DefinitionOf("people").fields)
      names.push_back(field.name + "#" + std::to_string(field.field_number));
    return names;
  }

  // A rebuild leaves the old data file behind as people.dbk. Its presence tells whether a
  // statement rewrote the table or only changed its definition.
  bool HasBackup() const {
    return std::filesystem::exists(std::filesystem::path(folder_.Path()) / "people.dbk");
  }
  // Clears every backup kind so the next HasBackup check sees only what the following statement
  // left. Otherwise a backup from an earlier rebuild would still be found.
  void RemoveBackups() const {
    for (const char* extension : {".dbk", ".ibk", ".bbk"})
      std::filesystem::remove(std::filesystem::path(folder_.Path()) /
                              ("people" + std::string(extension)));
  }
};

// The ALTER runs its actions in order. Starting from id#1, name#2 and age#3, city is put at
// position 2 as #4. age becomes the string column years and keeps #3. The IF NOT EXISTS and IF
// EXISTS actions are skipped, because name exists and nothing does not. score asks for position 99
// and lands at the end as #5.
TEST_F(DdlAlterTest, ColumnActionsApplyInOrderAndCarryTheValues) {
  Exec(
      "ALTER TABLE people ADD COLUMN city VARCHAR(12) AT 2 DEFAULT 'Rome',"
      " REDEFINE age years VARCHAR(4) DESCRIPTION 'in years',"
      " ADD IF NOT EXISTS name INTEGER, DROP COLUMN IF EXISTS nothing,"
      " REDEFINE IF EXISTS nothing INTEGER, ADD score INTEGER AT 99");
  EXPECT_THAT(FieldNames(), ElementsAre("id#1", "city#4", "name#2", "years#3", "score#5"));
  const TTableDefinition definition = DefinitionOf("people");
  // After the reorder, fields[1] is city and fields[3] is years. The old ages 31 and 7 show up in
  // the rows below as text.
  EXPECT_EQ(definition.fields[1].default_value, "Rome");
  EXPECT_EQ(definition.fields[3].data_type, kTypeString);
  EXPECT_EQ(definition.fields[3].description, "in years");
  // The rows there already get the new column's default.
  EXPECT_THAT(RowsOf("people"),
              ElementsAre("1|Rome|ann|31|NULL", "2|Rome|bob|NULL|NULL", "3|Rome|cy|7|NULL"));
  // The secondary index still finds the rows by name.
  EXPECT_EQ(Query("SELECT id FROM people WHERE name = 'bob'"), std::vector<std::string>{"2"});

  // Applied to the previous result, dropping city and score and moving years to position 1 gives
  // years, id, name. Each row's values move with their columns.
  Exec("ALTER TABLE people DROP city, REDEFINE years AT 1, DROP COLUMN score");
  EXPECT_THAT(FieldNames(), ElementsAre("years#3", "id#1", "name#2"));
  EXPECT_THAT(RowsOf("people"), ElementsAre("31|1|ann", "NULL|2|bob", "7|3|cy"));
}

TEST_F(DdlAlterTest, ARequiredColumnWithADefaultJoinsATableOfRows) {
  // The table has rows, so a required column with no default would leave them NULL and is refused.
  // A DEFAULT supplies the value each existing row takes.
  EXPECT_EQ(Failure("ALTER TABLE people ADD qty INTEGER NOT NULL").code, TESSIL_REQDERR);
  Exec("ALTER TABLE people ADD qty INTEGER NOT NULL DEFAULT 0, ADD born DATE DEFAULT CURRENT_DATE");
  // All three rows pass "born IS NOT NULL", so CURRENT_DATE was filled in for rows that existed
  // before the column.
  EXPECT_THAT(Query("SELECT id, qty FROM people WHERE born IS NOT NULL"),
              ElementsAre("1|0", "2|0", "3|0"));
}

TEST_F(DdlAlterTest, PrimaryKeyActions) {
  // With no primary key, the table's first index falls back to the record-ID field.
  Exec("ALTER TABLE people DROP PRIMARY KEY");
  EXPECT_THAT(DefinitionOf("people").indexes[0].fields, ElementsAre(kRecordIDFieldNumber));
  Exec("ALTER TABLE people ADD NOCASE PRIMARY KEY (name DESC)");
  TIndexDefinition primary = DefinitionOf("people").indexes[0];
  EXPECT_THAT(primary.fields, ElementsAre(2));
  EXPECT_TRUE(primary.case_insensitive && primary.has_descending);
  // The case-insensitive descending key on name lists the rows cy, bob, ann.
  EXPECT_THAT(RowsOf("people"), ElementsAre("3|cy|7", "2|bob|NULL", "1|ann|31"));
  // REDEFINE replaces an existing primary key. age (field 3) comes first and id (field 1) breaks
  // ties, so bob's NULL age collides with nothing.
  Exec("ALTER TABLE people REDEFINE PRIMARY KEY (age, id)");
  EXPECT_THAT(DefinitionOf("people").indexes[0].fields, ElementsAre(3, 1));
  // As in CREATE TABLE, a column's own key words give it an index.
  Exec(
      "ALTER TABLE people DROP PRIMARY KEY, REDEFINE name UNIQUE,"
      " REDEFINE age years PRIMARY KEY");
  const TTableDefinition keyed = DefinitionOf("people");
  // At 0 is the primary key from years' own PRIMARY KEY, on field 3. At 2 is a unique index named
  // after the column name, on field 2.
  ASSERT_EQ(keyed.indexes.size(), 3u);
  EXPECT_THAT(keyed.indexes[0].fields, ElementsAre(3));
  EXPECT_EQ(keyed.indexes[2].name, "name");
  EXPECT_TRUE(keyed.indexes[2].unique);
  EXPECT_THAT(keyed.indexes[2].fields, ElementsAre(2));
  // A new column is NULL in every row: as a unique one it meets itself.
  EXPECT_EQ(Failure("ALTER TABLE people ADD code VARCHAR(4) UNIQUE").code, TESSIL_KEYVIOL);
  // years is already the primary key, so a second PRIMARY KEY on id is a parse error rather than a
  // replacement.
  EXPECT_EQ(Failure("ALTER TABLE people REDEFINE id PRIMARY KEY").code, TESSIL_SQLPARSE);
  // Dropped first, the key may be added again in the same statement.
  Exec("ALTER TABLE people DROP PRIMARY KEY, ADD PRIMARY KEY (id)");
  // The re-added key is back on id, field 1.
  EXPECT_THAT(DefinitionOf("people").indexes[0].fields, ElementsAre(1));
}

TEST_F(DdlAlterTest, ActionsThatDoNotFitLeaveTheTableAsItWas) {
  // The RecordHash case pairs a valid ADD x with a failing action, so it checks that nothing of a
  // statement is applied when any action fails. DROP name is refused because ByName is built on
  // it. The quoted "../people" fails with TESSIL_OSEACCES.
  const TExpectedFailure cases[] = {
      {"ALTER TABLE people ADD name INTEGER", TESSIL_SQLPARSE,
       "Duplicate name column not allowed in ALTER TABLE SQL statement"},
      {"ALTER TABLE people ADD COLUMN x INTEGER AT 0", TESSIL_SQLPARSE,
       "AT column position must be greater than or equal to 1"},
      {"ALTER TABLE people REDEFINE age AT 0", TESSIL_SQLPARSE,
       "AT column position must be greater than or equal to 1"},
      {"ALTER TABLE people REDEFINE nothing INTEGER", TESSIL_SQLPARSE,
       "Expected column name but instead found nothing in ALTER TABLE SQL statement"},
      {"ALTER TABLE people DROP nothing", TESSIL_SQLPARSE, "found nothing"},
      {"ALTER TABLE people ADD PRIMARY KEY (name)", TESSIL_SQLPARSE,
       "Cannot REDEFINE an existing primary index using the ADD keyword"},
      {"ALTER TABLE people REDEFINE PRIMARY KEY (nothing)", TESSIL_SQLPARSE, "found nothing"},
      {"ALTER TABLE people ADD x INTEGER, ADD RecordHash INTEGER", TESSIL_INVALIDFIELDNAME, ""},
      {"ALTER TABLE people ADD x INTEGER MAX 'big'", TESSIL_INVALIDVCHKSTRUCT, "'x'"},
      {"ALTER TABLE people DROP name", TESSIL_INVALIDIDXDESC, ""},
      {"ALTER TABLE people ADD x INTEGER USER MAJOR VERSION 70000", TESSIL_SQLEXEC,
       "USER MAJOR VERSION must not be above 65535"},
      {"ALTER TABLE missing ADD x INTEGER", TESSIL_OSENOENT, "'missing'"},
      {"ALTER TABLE \"../people\" ADD x INTEGER", TESSIL_OSEACCES, "'../people'"},
  };
  ExpectFailures(cases);
  // Checked once after every case: field numbers and rows match SetUp exactly, so no case left a
  // partial change.
  EXPECT_THAT(FieldNames(), ElementsAre("id#1", "name#2", "age#3"));
  EXPECT_THAT(RowsOf("people"), ElementsAre("1|ann|31", "2|bob|NULL", "3|cy|7"));
}

TEST_F(DdlAlterTest, OnlyWhatChangedIsRebuilt) {
  // Names, descriptions and table attributes alone keep the files.
  Exec(
      "ALTER TABLE people REDEFINE name full_name DESCRIPTION 'given name'"
      " DESCRIPTION 'the people' USER MAJOR VERSION 2 USER MINOR VERSION 5 LAST AUTOINC 30");
  // No people.dbk means the rename, the descriptions, the versions and LAST AUTOINC changed only
  // the definition and did not rewrite the files.
  EXPECT_FALSE(HasBackup());
  TTableDefinition definition = DefinitionOf("people");
  EXPECT_EQ(definition.fields[1].name, "full_name");
  EXPECT_EQ(definition.fields[1].description, "given name");
  EXPECT_EQ(definition.attributes.description, "the people");
  EXPECT_EQ(definition.attributes.user_major_version, 2);
  EXPECT_EQ(definition.attributes.user_minor_version, 5);
  EXPECT_EQ(definition.attributes.last_autoinc_value, 30);
  // A changed default rebuilds the table, its old files kept as backups
  // unless NOBACKUP.
  Exec("ALTER TABLE people REDEFINE age DEFAULT 18");
  // A changed default rewrites the files, leaving people.dbk behind.
  EXPECT_TRUE(HasBackup());
  // Removed here, or the NOBACKUP check below would find the previous statement's backup.
  RemoveBackups();
  Exec("ALTER TABLE people REDEFINE age DEFAULT 21 NOBACKUP");
  EXPECT_FALSE(HasBackup());
  // fields[2] is age. The rows keep their values, because a new default does not rewrite existing
  // ones.
  EXPECT_EQ(DefinitionOf("people").fields[2].default_value, "21");
  EXPECT_THAT(RowsOf("people"), ElementsAre("1|ann|31", "2|bob|NULL", "3|cy|7"));
}

TEST_F(DdlAlterTest, AnEncryptedTableKeepsItsPasswordAndItsFiles) {
  Exec("CREATE TABLE vault (a INTEGER, b VARCHAR(5) ENCRYPTED WITH 'key')");
  Insert("vault", {{"1", "x"}});
  Exec("ALTER TABLE vault REDEFINE b c");
  // A rename alone must not rebuild an encrypted table, so no vault.dbk may appear.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder_.Path()) / "vault.dbk"))
      << "renaming a column of an encrypted table rebuilt it";
  // Adding a column does rebuild the table. The checks after it show the rebuild kept the
  // encryption, the renamed column c and the row, with d NULL.
  Exec("ALTER TABLE vault ADD d INTEGER");
  const TTableDefinition definition = DefinitionOf("vault");
  EXPECT_TRUE(definition.attributes.encrypted);
  EXPECT_EQ(definition.fields[1].name, "c");
  EXPECT_THAT(RowsOf("vault"), ElementsAre("1|x|NULL"));
  // Another session needs the password to read it.
  session_->RemoveAllPasswords();
  // With the session's passwords removed, the select fails with TESSIL_NOTSUFFTABLERIGHTS, showing
  // the rebuilt files are still encrypted.
  EXPECT_EQ(Failure("SELECT * FROM vault").code, TESSIL_NOTSUFFTABLERIGHTS);
}

TEST_F(DdlAlterTest, TheDataLostHookAndProgressMayStopTheChange) {
  std::vector<std::string> lost;
  TExecuteOptions options;
  // The hook records each cause as its number together with the context, here the dropped column's
  // name. It sets go_on to false, which stops the statement at its first loss.
  options.data_lost = [&](TDataLossCause cause, const std::string& context, bool&, bool& go_on) {
    lost.push_back(std::to_string(int(cause)) + ":" + context);
    go_on = false;
  };
  // A change told to stop is not reported as done.
  const TStatementFailure failure = Failure("ALTER TABLE people DROP age", options);
  // A stop is an execution error. The field check after it shows the drop was not applied.
  EXPECT_EQ(failure.code, TESSIL_SQLEXEC);
  EXPECT_THAT(failure.message, HasSubstr("the statement was stopped"));
  EXPECT_THAT(lost, ElementsAre("3:age"));
  EXPECT_THAT(FieldNames(), ElementsAre("id#1", "name#2", "age#3"));

  std::vector<int> percents;
  TExecuteOptions stopping;
  // Returning false from progress stops the change. percents being non-empty shows the callback
  // ran at least once before that.
  stopping.progress = [&](int percent) {
    percents.push_back(percent);
    return false;
  };
  const TStatementFailure stopped = Failure("ALTER TABLE people ADD x INTEGER", stopping);
  EXPECT_EQ(stopped.code, TESSIL_SQLEXEC);
  EXPECT_THAT(stopped.message, HasSubstr("the statement was stopped"));
  EXPECT_FALSE(percents.empty());
  // The stopped ADD leaves the columns and rows exactly as SetUp made them.
  EXPECT_THAT(FieldNames(), ElementsAre("id#1", "name#2", "age#3"));
  EXPECT_THAT(RowsOf("people"), ElementsAre("1|ann|31", "2|bob|NULL", "3|cy|7"));
}

}  // namespace
}  // namespace tessil::test
