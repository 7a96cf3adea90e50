// .schema of the SQL shell: what it writes runs again as a script and makes
// the same table, field by field and index by index; an encrypted table's
// password is never written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursors/data_cursor.h"
#include "engine/tables/data_directory.h"
#include "tests/platform/temp_folder.h"
#include "tests/tools/process_runner.h"
#include "tests/tools/pseudo_terminal.h"

namespace tessil::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The shell's prompt for a new statement. ShellOutput waits for it before typing and cuts the
// output at its last appearance.
constexpr const char* kPrompt = "tessil> ";

// One CREATE TABLE with many column types and column, index, text-index and table options, so a
// .schema round trip covers them. The doubled quote in 'it''s none' checks that quotes are escaped
// when the text is written back.
constexpr const char* kEveryAttribute =
    "CREATE TABLE \"all parts\" ("
    " id AUTOINC DESCRIPTION 'the key' NOT NULL,"
    " name VARCHAR(20) NOT NULL DEFAULT 'it''s none' CHARCASE UPPER,"
    " code CHAR(4) MIN 'A' MAX 'Z' CHARCASE LOWER, wide WIDECHAR(8),"
    " price DECIMAL(10,2) DEFAULT 1.25 MIN 0 MAX 999.99, cost MONEY DEFAULT -2.5,"
    " ratio FLOAT MIN -1E3, small SMALLINT DEFAULT -7, tiny WORD, big LARGEINT,"
    " born DATE DEFAULT CURRENT_DATE, at TIME DEFAULT '12:30:00', stamp TIMESTAMP,"
    " ok BOOLEAN DEFAULT TRUE, tag GUID DEFAULT CURRENT_GUID, raw BYTES(3), bits VARBYTES(9),"
    " notes MEMO COMPRESS 6, picture GRAPHIC, data BLOB,"
    " PRIMARY KEY (name DESC, id) COMPRESS FULL"
    " TEXT INDEX (name, notes) STOP WORDS 'and the' SPACE CHARS ' -' INCLUDE CHARS 'abc'"
    " DESCRIPTION 'every part' INDEX PAGE SIZE 2048 BLOB BLOCK SIZE 1024 LOCALE CODE 1031"
    " USER MAJOR VERSION 3 USER MINOR VERSION 7 LAST AUTOINC 41)";

// first_ holds the table as made, second_ receives the written schema run again as a script, and
// home_ is passed to the shell as its home folder.
class TessilSqlSchema : public ::testing::Test {
 protected:
  // What the shell writes for `command` at a terminal, with plain line ends.
  std::string ShellOutput(const std::vector<std::string>& arguments, const std::string& command) {
    TPseudoTerminal terminal(TESSIL_SQL_PATH, arguments, home_.Path());
    EXPECT_TRUE(terminal.WaitFor(kPrompt));
    // Everything already seen (start-up text and the first prompt) is skipped, so only the reply
    // to this command is kept.
    const size_t start = terminal.Seen().size();
    terminal.Type(command + "\r");
    // The reply is complete once a line ending in ';' is followed by the prompt, which is the end
    // of the last written statement.
    EXPECT_TRUE(terminal.WaitFor(";\r\n" + std::string(kPrompt))) << terminal.Seen();
    std::string seen = terminal.Seen().substr(start);
    terminal.Type(".quit\r");
    EXPECT_EQ(terminal.Wait(), 0);
    // Past the echoed command: the terminal may echo typed-ahead text before
    // the line editor shows it again.
    const size_t echo = seen.rfind(command + "\r\n");
    EXPECT_NE(echo, std::string::npos) << seen;
    seen = seen.substr(echo == std::string::npos ? 0 : echo + command.size() + 2);
    seen = seen.substr(0, seen.rfind(kPrompt));
    std::string text;
    // Removing every '\r' turns the terminal's "\r\n" into "\n", so the text matches the expected
    // strings and can be saved as a script.
    for (const char c : seen) {
      if (c != '\r') text += c;
    }
    return text;
  }

  // Each statement becomes its own -c pair, with the folder last. A failing ASSERT here returns
  // only from this helper; the calling test keeps running.
  static void RunScript(const std::string& folder, const std::vector<std::string>& statements) {
    std::vector<std::string> arguments;
    for (const std::string& statement : statements) {
      arguments.push_back("-c");
      arguments.push_back(statement);
    }
    arguments.push_back(folder);
    const TProcessRun run = RunProcess(TESSIL_SQL_PATH, arguments, "");
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }

  TTempFolder first_;
  TTempFolder second_;
  TTempFolder home_;
};

// A table's definition together with its text-index parameters, with stop words reduced to their
// text so two tables can be compared with ==.
struct TTableParts {
  TTableDefinition definition;
  std::vector<std::string> stop_words;
  TCharSet space_chars;
  TCharSet include_chars;
};

TTableParts PartsOf(const std::string& folder, const std::string& table) {
  TDataEngine::Instance().Start();
  TTableParts parts;
  {
    TDataSession session;
    TDataDirectory& database = session.OpenDatabase("Schema", folder);
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(database);
    cursor->SetTableName(table);
    cursor->OpenCursor();
    // The definition and text-index parameters are read while the cursor is open. The cursor and
    // the database are closed before the session ends and the engine stops.
    parts.definition = cursor->TableDefinition();
    const TTextIndexParameters text = cursor->GetTextIndexParameters();
    for (const auto& word : text.stop_words)
      parts.stop_words.push_back(word.text);
    parts.space_chars = text.space_chars;
    parts.include_chars = text.include_chars;
    cursor->CloseCursor();
    session.CloseDatabase(&database);
  }
  TDataEngine::Instance().Stop();
  return parts;
}

TEST_F(TessilSqlSchema, WritesStatementsThatMakeTheSameTable) {
  // The first table gets two more indexes: a unique, case-blind descending one with trailing-byte
  // compression, and one whose name needs quoting.
  RunScript(first_.Path(), {kEveryAttribute,
                            "CREATE UNIQUE NOCASE INDEX ByCode ON \"all parts\" (code DESC, tiny) "
                            "COMPRESS TRAILBYTE",
                            "CREATE INDEX \"By Price\" ON \"all parts\" (price)"});
  const std::string schema = ShellOutput({first_.Path()}, ".schema \"all parts\"");
  EXPECT_THAT(schema, HasSubstr("CREATE TABLE \"all parts\" (\n  id AUTOINC"));
  WriteFileText(second_ / "schema.sql", schema);
  // The written schema is run as a script in an empty folder. On failure the schema is printed
  // beside the error.
  const TProcessRun run =
      RunProcess(TESSIL_SQL_PATH, {"-f", second_ / "schema.sql", second_.Path()}, "");
  ASSERT_EQ(run.exit_code, 0) << run.err << "\n" << schema;

  const TTableParts made = PartsOf(first_.Path(), "all parts");
  const TTableParts again = PartsOf(second_.Path(), "all parts");
  // Fields are compared one by one, with each field's name traced, so a mismatch names the field.
  ASSERT_EQ(again.definition.fields.size(), made.definition.fields.size()) << schema;
  for (size_t i = 0; i < made.definition.fields.size(); ++i) {
    SCOPED_TRACE(made.definition.fields[i].name);
    EXPECT_EQ(again.definition.fields[i], made.definition.fields[i]);
  }
  // Three indexes: the primary key plus ByCode and "By Price". The text index is compared on its
  // own through full_text.
  ASSERT_EQ(again.definition.indexes.size(), 3u);
  for (size_t i = 0; i < made.definition.indexes.size(); ++i) {
    SCOPED_TRACE(made.definition.indexes[i].name);
    EXPECT_EQ(again.definition.indexes[i], made.definition.indexes[i]);
  }
  EXPECT_EQ(again.definition.full_text, made.definition.full_text);
  const TTableAttributes& a = made.definition.attributes;
  const TTableAttributes& b = again.definition.attributes;
  EXPECT_EQ(b.description, a.description);
  EXPECT_EQ(b.locale_id, a.locale_id);
  EXPECT_EQ(b.index_page_size, a.index_page_size);
  EXPECT_EQ(b.blob_block_size, a.blob_block_size);
  EXPECT_EQ(b.user_major_version, a.user_major_version);
  EXPECT_EQ(b.user_minor_version, a.user_minor_version);
  EXPECT_EQ(b.last_autoinc_value, a.last_autoinc_value);
  EXPECT_EQ(again.stop_words, made.stop_words);
  EXPECT_EQ(again.space_chars, made.space_chars);
  EXPECT_EQ(again.include_chars, made.include_chars);
}

TEST_F(TessilSqlSchema, EveryTableWithoutANameAndNeverAPassword) {
  RunScript(first_.Path(), {"CREATE TABLE plain (a INTEGER, PRIMARY KEY (a))",
                            "CREATE TABLE vault (b VARCHAR(5) ENCRYPTED WITH 'hush-hush')",
                            "CREATE TABLE paged (c INTEGER, DESCRIPTION '' INDEX PAGE SIZE 1024)"});
  // The password file lets the shell open vault so that it can write vault's schema.
  WriteFileText(first_ / "passwords", "hush-hush\n");
  const std::string schema =
      ShellOutput({"--password-file", first_ / "passwords", first_.Path()}, ".schema");
  EXPECT_THAT(schema, HasSubstr("CREATE TABLE plain (\n  a INTEGER,\n  PRIMARY KEY (a)\n);"));
  // The encrypted column is written without its ENCRYPTED WITH clause, and a comment marks it
  // instead.
  EXPECT_THAT(schema, HasSubstr("CREATE TABLE vault (\n  b VARCHAR(5),\n  /* encrypted: "));
  // No part of the password may appear anywhere in the output.
  EXPECT_THAT(schema, Not(HasSubstr("hush")));
  // The column list ends only at a word that begins a table option.
  EXPECT_THAT(schema, HasSubstr("DESCRIPTION '' INDEX PAGE SIZE 1024"));
  WriteFileText(second_ / "schema.sql", schema);
  const TProcessRun run =
      RunProcess(TESSIL_SQL_PATH, {"-f", second_ / "schema.sql", second_.Path()}, "");
  ASSERT_EQ(run.exit_code, 0) << run.err << "\n" << schema;
  // Running the schema again keeps the index page size of 1024, which was set behind an empty
  // DESCRIPTION.
  EXPECT_EQ(PartsOf(second_.Path(), "paged").definition.attributes.index_page_size, 1024u);
  // Since the password is never written, the table made from the schema is not encrypted.
  EXPECT_FALSE(PartsOf(second_.Path(), "vault").definition.attributes.encrypted);
}

}  // namespace
}  // namespace tessil::test
