// CREATE TABLE, CREATE INDEX, DROP INDEX, DROP TABLE and RENAME TABLE run
// through the query layer: the definitions they leave, what the column
// attributes do to rows, and their errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "consts/error_codes.h"
#include "engine/locale/locale_list.h"
#include "tests/sql/ddl_test_support.h"

namespace tessil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Adds nothing to DdlTest: each test creates the tables it needs.
class DdlCreateTest : public DdlTest {};

TEST_F(DdlCreateTest, CreateTableKeepsEveryColumnAttributeAndTableOption) {
  // One statement covering every column type, column attribute and table option listed here. The
  // checks below read each one back from the stored definition.
  Exec(
      "CREATE TABLE parts ("
      " id AUTOINC DESCRIPTION 'the key' NOT NULL,"
      " name VARCHAR(20) NOT NULL UNIQUE DEFAULT 'none' CHARCASE UPPER,"
      " code CHAR(4) NULLABLE MIN 'A' MAX 'Z',"
      " wide WIDECHAR(8),"
      " price DECIMAL(10,2) DEFAULT 1.25 MIN 0 MAX 999.99,"
      " cost MONEY DEFAULT -2.5,"
      " ratio FLOAT MIN -1E3,"
      " small SMALLINT DEFAULT -7, tiny WORD, big LARGEINT,"
      " born DATE DEFAULT CURRENT_DATE, at TIME DEFAULT '12:30:00', stamp TIMESTAMP,"
      " ok BOOLEAN DEFAULT TRUE, tag GUID, raw BYTES(3), bits VARBYTES(9),"
      " notes MEMO COMPRESS 6, picture GRAPHIC, data BLOB,"
      " PRIMARY KEY (name DESC, id) COMPRESS FULL"
      " TEXT INDEX (name, notes) STOP WORDS 'and the' SPACE CHARS ' -' INCLUDE CHARS 'abc'"
      " DESCRIPTION 'all parts' INDEX PAGE SIZE 2048 BLOB BLOCK SIZE 1024 LOCALE CODE 1031"
      " ENCRYPTED WITH 'secret' USER MAJOR VERSION 3 USER MINOR VERSION 7 LAST AUTOINC 41)");
  const TTableDefinition definition = DefinitionOf("parts");
  // Twenty fields are declared. A missing or extra field fails here, before the loop indexes into
  // them.
  ASSERT_EQ(definition.fields.size(), 20u);
  // The type, subtype, declared size and scale each column should map to. DECIMAL(10,2) keeps only
  // its scale 2, with size 0; MONEY becomes a currency float; GUID becomes a string of 38.
  struct TExpectedField {
    const char* name;
    uint8_t type, sub_type;
    uint16_t size;
    uint8_t scale;
  };
  const TExpectedField expected[] = {
      {"id", kTypeInteger, kSubTypeAutoInc, 0, 0},
      {"name", kTypeString, 0, 20, 0},
      {"code", kTypeString, kSubTypeFixedChar, 4, 0},
      {"wide", kTypeString, kSubTypeWideChar, 8, 0},
      {"price", kTypeBcd, 0, 0, 2},
      {"cost", kTypeFloat, kSubTypeCurrency, 0, 0},
      {"ratio", kTypeFloat, 0, 0, 0},
      {"small", kTypeSmallInt, 0, 0, 0},
      {"tiny", kTypeWord, 0, 0, 0},
      {"big", kTypeLargeInt, 0, 0, 0},
      {"born", kTypeDate, 0, 0, 0},
      {"at", kTypeTime, 0, 0, 0},
      {"stamp", kTypeTimestamp, 0, 0, 0},
      {"ok", kTypeBoolean, 0, 0, 0},
      {"tag", kTypeString, kSubTypeGuid, 38, 0},
      {"raw", kTypeBytes, 0, 3, 0},
      {"bits", kTypeVarBytes, 0, 9, 0},
      {"notes", kTypeBlob, kSubTypeMemo, 0, 0},
      {"picture", kTypeBlob, kSubTypeGraphic, 0, 0},
      {"data", kTypeBlob, 0, 0, 0},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    const TFieldDefinition& field = definition.fields[i];
    SCOPED_TRACE(field.name);
    EXPECT_EQ(field.name, expected[i].name);
    // Field numbers run 1 to 20 in declaration order, one more than each position.
    EXPECT_EQ(field.field_number, i + 1);
    EXPECT_EQ(field.data_type, expected[i].type);
    EXPECT_EQ(field.sub_type, expected[i].sub_type);
    EXPECT_EQ(field.declared_size, expected[i].size);
    EXPECT_EQ(field.declared_scale, expected[i].scale);
  }
  const auto& fields = definition.fields;
  EXPECT_EQ(fields[0].description, "the key");
  // id and name are required through NOT NULL, while code's NULLABLE leaves it optional.
  EXPECT_TRUE(fields[0].required);
  EXPECT_TRUE(fields[1].required);
  EXPECT_FALSE(fields[2].required);
  // Defaults and limits are kept as the text written, such as "-1E3", "CURRENT_DATE" and "TRUE",
  // not as converted values.
  EXPECT_EQ(fields[1].default_value, "none");
  EXPECT_EQ(fields[1].char_case, TCharCase::kUpper);
  EXPECT_EQ(fields[2].minimum_value, "A");
  EXPECT_EQ(fields[2].maximum_value, "Z");
  EXPECT_EQ(fields[4].default_value, "1.25");
  EXPECT_EQ(fields[4].maximum_value, "999.99");
  EXPECT_EQ(fields[5].default_value, "-2.5");
  EXPECT_EQ(fields[6].minimum_value, "-1E3");
  EXPECT_EQ(fields[10].default_value, "CURRENT_DATE");
  EXPECT_EQ(fields[13].default_value, "TRUE");
  // fields[17] is notes, whose COMPRESS 6 becomes its compression level.
  EXPECT_EQ(fields[17].compression_level, 6);

  // Only the primary key and the unique index from name's UNIQUE are counted. The TEXT INDEX is
  // stored apart in full_text, over fields 2 (name) and 18 (notes).
  ASSERT_EQ(definition.indexes.size(), 2u);
  const TIndexDefinition& primary = definition.indexes[0];
  // (name DESC, id) becomes fields 2 and 1, with one descending flag per field.
  EXPECT_THAT(primary.fields, ElementsAre(2, 1));
  EXPECT_THAT(primary.descending, ElementsAre(true, false));
  EXPECT_TRUE(primary.has_descending);
  EXPECT_EQ(primary.compression, TKeyCompression::kFull);
  // The column's own UNIQUE produces an index named after the column.
  const TIndexDefinition& unique = definition.indexes[1];
  EXPECT_EQ(unique.name, "name");
  EXPECT_TRUE(unique.unique);
  EXPECT_THAT(unique.fields, ElementsAre(2));
  EXPECT_THAT(definition.full_text.fields, ElementsAre(2, 18));

  const TTableAttributes& attributes = definition.attributes;
  EXPECT_EQ(attributes.description, "all parts");
  EXPECT_EQ(attributes.index_page_size, 2048u);
  EXPECT_EQ(attributes.blob_block_size, 1024u);
  EXPECT_EQ(attributes.locale_id, kGermanLocale);
  EXPECT_TRUE(attributes.encrypted);
  EXPECT_EQ(attributes.user_major_version, 3);
  EXPECT_EQ(attributes.user_minor_version, 7);
  EXPECT_EQ(attributes.last_autoinc_value, 41);

  // The text index's character and word lists are read from an open cursor. 'and the' splits into
  // two stop words. ' -' gives exactly the space and the hyphen, and 'abc' gives three include
  // characters.
  const TTextIndexParameters text = OpenTable("parts")->GetTextIndexParameters();
  std::vector<std::string> words;
  for (const auto& word : text.stop_words)
    words.push_back(word.text);
  EXPECT_THAT(words, ElementsAre("and", "the"));
  EXPECT_TRUE(text.space_chars.test(' ') && text.space_chars.test('-'));
  EXPECT_EQ(text.space_chars.count(), 2u);
  EXPECT_EQ(text.include_chars.count(), 3u);
}

TEST_F(DdlCreateTest, ColumnAttributesActOnTheRowsOfTheTable) {
  Exec(
      "CREATE TABLE stock (id AUTOINC, name VARCHAR(10) DEFAULT 'none' CHARCASE UPPER,"
      " qty INTEGER NOT NULL DEFAULT 5 MIN 0 MAX 100, PRIMARY KEY (id) LAST AUTOINC 9)");
  // LAST AUTOINC 9 makes the first id 10. The empty row takes every default: name 'none' is
  // upper-cased to NONE and qty is 5. The second row's "bolt" becomes BOLT with id 11.
  Insert("stock", {{}, {std::nullopt, "bolt", "7"}});
  EXPECT_THAT(RowsOf("stock"), ElementsAre("10|NONE|5", "11|BOLT|7"));
  // qty -1 breaks MIN 0 and 101 breaks MAX 100. Each must throw an engine error with its own code,
  // and a row that goes in is reported as a failure.
  for (const auto& [qty, code] : {std::pair{"-1", TESSIL_MINVALERR}, {"101", TESSIL_MAXVALERR}}) {
    try {
      Insert("stock", {{std::nullopt, "x", qty}});
      ADD_FAILURE() << qty << " went in";
    } catch (const ETESSILEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), code) << qty;
    }
  }
  // The count staying at 2 shows neither refused row was stored.
  EXPECT_EQ(CountOf("stock"), 2);
}

TEST_F(DdlCreateTest, DefaultsAndLimitsMustBeConstantsOfTheColumnType) {
  // In these cases a number is accepted as a VARCHAR limit, CURRENT_TIME is refused for a DATE,
  // and CURRENT_DATE is accepted for a TIMESTAMP. SMALLINT and WORD reject limits outside their
  // range.
  const struct {
    const char* column;
    bool valid;
  } cases[] = {
      {"a INTEGER DEFAULT 12", true},
      {"a INTEGER DEFAULT 'twelve'", false},
      {"a INTEGER DEFAULT 1.5", false},
      {"a SMALLINT MAX 70000", false},
      {"a WORD MIN -1", false},
      {"a FLOAT MIN -1.5 MAX 2E3", true},
      {"a MONEY DEFAULT 'much'", false},
      {"a DECIMAL(10,2) DEFAULT 3.25", true},
      {"a DECIMAL(10,2) MIN 'x'", false},
      {"a DATE DEFAULT '2024-02-29'", true},
      {"a DATE DEFAULT 'yesterday'", false},
      {"a DATE DEFAULT CURRENT_TIME", false},
      {"a TIME DEFAULT CURRENT_TIME", true},
      {"a TIME MAX 'noon'", false},
      {"a TIMESTAMP DEFAULT CURRENT_DATE", true},
      {"a TIMESTAMP DEFAULT '2024-01-02 03:04:05'", true},
      {"a BOOLEAN DEFAULT FALSE", true},
      {"a BOOLEAN DEFAULT 'maybe'", false},
      {"a VARCHAR(5) DEFAULT 'any text' MIN 1", true},
      {"a BYTES(4) DEFAULT 'x'", false},
      {"a MEMO DEFAULT 'x'", false},
  };
  int number = 0;
  for (const auto& [column, valid] : cases) {
    SCOPED_TRACE(column);
    // Each case gets its own table name, t1, t2 and so on. Otherwise a valid case's table would
    // make the next CREATE fail with TESSIL_TABLEEXISTS.
    const std::string table = "t" + std::to_string(++number);
    const TStatementFailure failure = Failure("CREATE TABLE " + table + " (" + column + ")");
    if (valid) {
      EXPECT_EQ(failure.code, 0) << failure.message;
      continue;
    }
    // A refused default or limit must name the field and the table, and leave no table behind.
    EXPECT_EQ(failure.code, TESSIL_INVALIDVCHKSTRUCT);
    EXPECT_THAT(failure.message, HasSubstr("field 'a' in the table '" + table + "'"));
    EXPECT_FALSE(folder_object_->TableExists(table));
  }
}

TEST_F(DdlCreateTest, TableStatementErrors) {
  // t has no primary key, so its indexes are the record-ID index plus ByB: the two counted below.
  Exec("CREATE TABLE t (a INTEGER, b VARCHAR(5)); CREATE INDEX ByB ON t (b)");
  Insert("t", {{"1", "x"}});
  // RecordID is refused as a column name. Quoted or backslashed names that leave the folder fail
  // with TESSIL_OSEACCES. ByB clashes by name even though its column differs.
  const TExpectedFailure cases[] = {
      {"CREATE TABLE t (c INTEGER)", TESSIL_TABLEEXISTS, "The table 't' already exists"},
      {"CREATE TABLE u (a INTEGER PRIMARY KEY, b INTEGER PRIMARY KEY)", TESSIL_SQLPARSE,
       "Duplicate primary key not allowed in CREATE TABLE SQL statement"},
      {"CREATE TABLE u (a INTEGER, PRIMARY KEY (z))", TESSIL_SQLPARSE,
       "Expected column name but instead found z in CREATE TABLE SQL statement"},
      {"CREATE TABLE u (RecordID INTEGER)", TESSIL_INVALIDFIELDNAME, ""},
      {"CREATE TABLE \"../u\" (a INTEGER)", TESSIL_OSEACCES, "'../u'"},
      {"CREATE TABLE a\\b (a INTEGER)", TESSIL_OSEACCES, "'a\\b'"},
      {"CREATE INDEX ByB ON t (a)", TESSIL_INDEXEXISTS, ""},
      {"CREATE INDEX ByZ ON t (z)", TESSIL_SQLPARSE, "found z in CREATE INDEX SQL statement"},
      {"CREATE INDEX ByA ON missing (a)", TESSIL_OSENOENT, "'missing'"},
      {"DROP INDEX t.ByNothing", TESSIL_INVALIDINDEXNAME, ""},
      {"DROP TABLE missing", TESSIL_OSENOENT, "'missing'"},
      {"DROP TABLE \"../t\"", TESSIL_OSEACCES, "'../t'"},
      {"RENAME TABLE t TO \"../v\"", TESSIL_OSEACCES, "'../v'"},
      {"RENAME TABLE missing TO v", TESSIL_OSENOENT, "'missing'"},
  };
  ExpectFailures(cases);
  // Nothing of it touched the table.
  EXPECT_THAT(RowsOf("t"), ElementsAre("1|x"));
  EXPECT_EQ(DefinitionOf("t").indexes.size(), 2u);
  // No u.dat in the parent folder shows the "../u" case wrote nothing outside the folder.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder_.Path()) / ".." / "u.dat"));
}

TEST_F(DdlCreateTest, IfExistsAndIfNotExistsMakeNoOps) {
  Exec("CREATE TABLE t (a INTEGER); CREATE INDEX ByA ON t (a)");
  Insert("t", {{"1"}});
  // Each IF clause turns a statement that would fail into a no-op: the existing t is not replaced,
  // ByA is not made twice, and the missing table and index are skipped without error.
  Exec(
      "CREATE TABLE IF NOT EXISTS t (other VARCHAR(3));"
      "CREATE INDEX IF NOT EXISTS ByA ON t (a);"
      "DROP INDEX IF EXISTS t.Missing; DROP INDEX IF EXISTS missing.ByA;"
      "DROP TABLE IF EXISTS missing; RENAME TABLE IF EXISTS missing TO t2;"
      "EMPTY TABLE IF EXISTS missing; ALTER TABLE IF EXISTS missing ADD b INTEGER");
  const TTableDefinition definition = DefinitionOf("t");
  // t keeps its single column a rather than the skipped CREATE's column other, and keeps its two
  // indexes and its row.
  ASSERT_EQ(definition.fields.size(), 1u);
  EXPECT_EQ(definition.fields[0].name, "a");
  EXPECT_EQ(definition.indexes.size(), 2u);
  EXPECT_EQ(CountOf("t"), 1);
  // The skipped RENAME created no t2.
  EXPECT_FALSE(folder_object_->TableExists("t2"));
}

TEST_F(DdlCreateTest, IndexesComeAndGoWithTheirData) {
  Exec("CREATE TABLE t (a INTEGER, b VARCHAR(5), PRIMARY KEY (a))");
  Insert("t", {{"2", "b"}, {"1", "C"}, {"3", "a"}});
  // Over the values b, C and a, a case-insensitive descending index compares c > b > a, so it
  // reads C, b, a.
  Exec("CREATE UNIQUE NOCASE INDEX ByB ON t (b DESC) COMPRESS DUPBYTE");
  TIndexDefinition index = DefinitionOf("t").indexes.at(1);
  EXPECT_EQ(index.name, "ByB");
  EXPECT_TRUE(index.unique && index.case_insensitive && index.has_descending);
  EXPECT_EQ(index.compression, TKeyCompression::kDuplicate);
  std::unique_ptr<TDataCursor> cursor = OpenTable("t");
  cursor->SwitchIndex("ByB");
  // The buffer is sized from the cursor's record size. GetNextRecord returns 0 for each row read,
  // and field 2 is b.
  std::vector<uint8_t> record(cursor->RecordSize());
  std::string order;
  while (cursor->GetNextRecord(record.data()) == 0)
    order += *GetStringField(cursor->Field(2), record.data());
  EXPECT_EQ(order, "Cba");
  cursor->CloseCursor();

  // DROP INDEX with the table name alone removes the primary key. Only the record-ID index is
  // left, and all three rows stay.
  Exec("DROP INDEX t.ByB; DROP INDEX t");
  const TTableDefinition dropped = DefinitionOf("t");
  EXPECT_EQ(dropped.indexes.size(), 1u);
  EXPECT_THAT(dropped.indexes[0].fields, ElementsAre(kRecordIDFieldNumber));
  EXPECT_EQ(CountOf("t"), 3);

  Exec("RENAME TABLE t TO moved");
  EXPECT_FALSE(folder_object_->TableExists("t"));
  EXPECT_EQ(CountOf("moved"), 3);
  Exec("DROP TABLE moved");
  // After the rename and the drop, the folder holds no tables.
  EXPECT_TRUE(folder_object_->ListTables().empty());
}

TEST_F(DdlCreateTest, AUniqueIndexOverDuplicatesDropsThemOnlyWhenTheHookAgrees) {
  Exec("CREATE TABLE t (a INTEGER, b VARCHAR(5))");
  Insert("t", {{"1", "x"}, {"2", "y"}, {"3", "x"}});
  // Without a data_lost hook, the two x values make the unique index fail with TESSIL_KEYVIOL, and
  // neither the indexes nor the rows change.
  EXPECT_EQ(Failure("CREATE UNIQUE INDEX ByB ON t (b)").code, TESSIL_KEYVIOL);
  EXPECT_EQ(DefinitionOf("t").indexes.size(), 1u);
  EXPECT_EQ(CountOf("t"), 3);
  std::vector<TDataLossCause> causes;
  TExecuteOptions options;
  // The hook only records the cause and leaves its flags as given. That lets the index be built by
  // dropping the duplicate.
  options.data_lost = [&](TDataLossCause cause, const std::string&, bool&, bool&) {
    causes.push_back(cause);
  };
  Exec("CREATE UNIQUE INDEX ByB ON t (b)", options);
  EXPECT_THAT(causes, ElementsAre(TDataLossCause::dlKeyViolation));
  // Of the two x rows, id 1 stays and id 3 is dropped, with a single key-violation cause recorded.
  EXPECT_THAT(RowsOf("t"), ElementsAre("1|x", "2|y"));
  EXPECT_EQ(DefinitionOf("t").indexes.size(), 2u);
}

}  // namespace
}  // namespace tessil::test
