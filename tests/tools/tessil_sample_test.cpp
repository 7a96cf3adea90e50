// tessil-sample, run as a user would, and the table it makes read back
// through the table layer: its columns and indexes, rows that the seed
// alone decides, the NULLs and dates the demo shows, and a second run that
// must leave an existing table alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "consts/data_types.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
#include "expr/text_forms.h"
#include "tests/platform/temp_folder.h"
#include "tests/tools/tool_runner.h"
#include "tools/sample/demo_settings.h"

namespace tessil {
namespace {

// Row count for the first two tests, and most of their expectations follow from it: 400 rows read
// back, IDs 1 to 400, a last autoinc value of 400, 400 keys in each of the three plain indexes,
// more than 800 full-text keys, and fewer than 200 NULLs in each nullable column.
constexpr uint32_t kRows = 400;

// Runs the built tool at TESSIL_SAMPLE_PATH with one argument string, as a shell would split it;
// the tests check the returned exit_code and output.
TToolRun RunSample(const std::string& arguments) {
  return RunTool(TESSIL_SAMPLE_PATH, arguments);
}

// Reads the whole file in binary mode, so line ends stay byte for byte; this matters both for the
// exact sql.txt text and for the before/after compare of Topic.dat.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every record of "Topic" in `folder` as the text of its 13 values ("NULL"
// for none), read with `password`; the work `inspect` does with the open
// table comes first.
template <typename Inspect>
std::vector<std::vector<std::string>> ReadTopic(const std::string& folder,
                                                const std::string& password, Inspect inspect) {
  // The engine is started for each read and stopped only after the inner block, so the session and
  // its open table are destroyed before Stop runs.
  TDataEngine::Instance().Start();
  std::vector<std::vector<std::string>> rows;
  {
    TDataSession session;
    // The password has to be known before the table opens, because the demo table is encrypted. A
    // wrong one makes the open throw ETESSILEngineError, which reaches the caller.
    session.AddPassword(password);
    TDataDirectory& database = session.OpenDatabase("sample", folder + "/");
    TDataTable& table = database.OpenTableByName(kDemoTableName, {.exclusive = true});
    // The caller's checks run on the open table before any record is read.
    inspect(table);
    TDataFile& data = table.DataFile();
    // A single buffer sized to one record, refilled for each slot.
    std::vector<uint8_t> record(data.RecordSize());
    // Slots are numbered from 1 up to, but not including, NextRecordNumber. With 400 rows that is
    // slots 1 to 400, read in storage order.
    for (uint32_t slot = 1; slot < data.NextRecordNumber(); ++slot) {
      data.ReadRecord(slot, record.data());
      std::vector<std::string>& row = rows.emplace_back();
      for (const TFieldDefinition& field : data.Fields())
        row.push_back(FieldValueText(field, record.data()).value_or("NULL"));
    }
    database.CloseTableObject(table, true);
  }
  TDataEngine::Instance().Stop();
  return rows;
}

// Default overload: the demo password and no inspection, for tests that want only the row texts.
std::vector<std::vector<std::string>> ReadTopic(const std::string& folder,
                                                const std::string& password = kDemoTablePassword) {
  return ReadTopic(folder, password, [](TDataTable&) {});
}

TEST(TessilSampleTest, MakesTheDemosTableAndSqlFile) {
  TTempFolder folder;
  const TToolRun run = RunSample(folder.Path() + " --rows " + std::to_string(kRows));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The SQL file must hold exactly this one line with its newline.
  EXPECT_EQ(ReadFile(std::filesystem::path(folder.Path()) / "sql.txt"), "SELECT * FROM Topic\n");
  const std::vector<std::vector<std::string>> rows =
      ReadTopic(folder.Path(), kDemoTablePassword, [](TDataTable& table) {
        TDataFile& data = table.DataFile();
        EXPECT_TRUE(data.Encrypted());
        // The 13 expected columns in storage order, each paired with its type constant.
        const std::vector<std::pair<const char*, uint8_t>> columns = {
            {"ID", kTypeInteger},          {"CategoriesID", kTypeString},
            {"UID", kTypeString},          {"Approve", kTypeBoolean},
            {"Title", kTypeString},        {"Reference", kTypeString},
            {"ProductID", kTypeSmallInt},  {"InsertDate", kTypeTimestamp},
            {"EditDate", kTypeTimestamp},  {"Keywords", kTypeString},
            {"PriorityID", kTypeSmallInt}, {"UserID", kTypeSmallInt},
            {"RecycleBin", kTypeBoolean}};
        ASSERT_EQ(data.Fields().size(), columns.size());
        for (size_t i = 0; i < columns.size(); ++i) {
          EXPECT_EQ(data.Fields()[i].name, columns[i].first);
          EXPECT_EQ(data.Fields()[i].data_type, columns[i].second) << columns[i].first;
        }
        EXPECT_EQ(data.Fields()[0].sub_type, kSubTypeAutoInc);
        // The last autoinc value equals the row count, so 400 rows end at 400.
        EXPECT_EQ(data.LastAutoIncValue(), int32_t(kRows));
        TIndexFile& index = table.IndexFile();
        ASSERT_EQ(index.SecondaryIndexCount(), 2);
        const std::vector<std::vector<uint16_t>> fields = {{1}, {5}, {8}};
        for (uint8_t number = 0; number <= 2; ++number) {
          EXPECT_EQ(index.Definition(number).fields, fields[number]) << int(number);
          // Each of the three indexes holds one key per row.
          EXPECT_EQ(index.KeyCount(number), kRows) << int(number);
        }
        EXPECT_TRUE(index.Definition(0).unique);
        EXPECT_TRUE(index.IsDefined(kFullTextIndex));
        // The full-text index covers Title (5) and Keywords (10).
        EXPECT_EQ(index.Definition(kFullTextIndex).fields, (std::vector<uint16_t>{5, 10}));
        // Every row's title has words of its own in the full-text index.
        EXPECT_GT(index.KeyCount(kFullTextIndex), 2 * kRows);
      });
  ASSERT_EQ(rows.size(), kRows);
  // Rows read in slot order carry IDs 1, 2, 3 and so on, so storage order is ID order.
  for (uint32_t i = 0; i < kRows; ++i)
    EXPECT_EQ(rows[i][0], std::to_string(i + 1));
}

TEST(TessilSampleTest, RowsLookRealAndHaveSomeNulls) {
  TTempFolder folder;
  ASSERT_EQ(RunSample(folder.Path() + " --rows " + std::to_string(kRows)).exit_code, 0);
  const std::vector<std::vector<std::string>> rows = ReadTopic(folder.Path());
  ASSERT_EQ(rows.size(), kRows);
  // The nullable columns: CategoriesID, Reference, EditDate, Keywords.
  for (const size_t column : {1, 5, 8, 9}) {
    size_t nulls = 0;
    for (const std::vector<std::string>& row : rows)
      nulls += row[column] == "NULL";
    EXPECT_GT(nulls, 0u) << column;
    // Each nullable column must have at least one NULL and fewer than 200 of the 400 rows NULL.
    EXPECT_LT(nulls, kRows / 2) << column;
  }
  std::set<std::string> titles, years;
  for (const std::vector<std::string>& row : rows) {
    EXPECT_NE(row[4], "NULL");
    EXPECT_NE(row[4].find(' '), std::string::npos) << row[4];  // words, not codes
    titles.insert(row[4]);
    // The first four characters of the InsertDate text are taken as the year, because the text
    // form begins with a four-digit year.
    years.insert(row[7].substr(0, 4));
  }
  EXPECT_GT(titles.size(), kRows / 2);
  EXPECT_GE(years.size(), 10u);  // spread over the years
  // Comparing the texts works as a date order because the form is fixed width and puts the year
  // first. The first row's date may not come after the last row's.
  EXPECT_LE(rows.front()[7], rows.back()[7]);
}

TEST(TessilSampleTest, TheSeedAloneDecidesTheRows) {
  TTempFolder first, second, other;
  // Two runs use seed 7 and one uses seed 8, with 120 rows each.
  for (const auto& [folder, seed] :
       {std::pair{&first, 7}, std::pair{&second, 7}, std::pair{&other, 8}}) {
    const TToolRun run = RunSample(folder->Path() + " --rows 120 --seed " + std::to_string(seed));
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }
  const std::vector<std::vector<std::string>> rows = ReadTopic(first.Path());
  // Whole rows are compared, dates included, so nothing in a row may depend on when the tool ran.
  EXPECT_EQ(ReadTopic(second.Path()), rows);
  const std::vector<std::vector<std::string>> others = ReadTopic(other.Path());
  ASSERT_EQ(others.size(), rows.size());
  // The first two titles are joined, so a single title that matches by chance does not make the
  // two seeds look the same.
  EXPECT_NE(others[0][4] + others[1][4], rows[0][4] + rows[1][4]);
}

TEST(TessilSampleTest, AnExistingTableIsLeftAlone) {
  TTempFolder folder;
  ASSERT_EQ(RunSample(folder.Path() + " --rows 50").exit_code, 0);
  const std::filesystem::path data = std::filesystem::path(folder.Path()) / "Topic.dat";
  const std::string before = ReadFile(data);
  std::filesystem::remove(std::filesystem::path(folder.Path()) / "sql.txt");
  // A different row count, so a rebuilt table would show up as 80 rows.
  const TToolRun again = RunSample(folder.Path() + " --rows 80");
  EXPECT_EQ(again.exit_code, 1);
  // 13060 is the number that the DDL test's message pairs with a table that already exists.
  EXPECT_NE(again.output.find("13060"), std::string::npos) << again.output;
  // The data file must be byte-identical to what the first run made.
  EXPECT_EQ(ReadFile(data), before);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.Path()) / "sql.txt"));
  EXPECT_EQ(ReadTopic(folder.Path()).size(), 50u);
}

TEST(TessilSampleTest, PasswordsFromTheCommandLineOrAFile) {
  TTempFolder given, from_file;
  ASSERT_EQ(RunSample(given.Path() + " --rows 10 --password secret1").exit_code, 0);
  const std::string password_file = from_file.Path() + "/password";
  std::ofstream(password_file) << "secret2\n";
  ASSERT_EQ(RunSample(from_file.Path() + " --rows 10 --password-file " + password_file).exit_code,
            0);
  EXPECT_EQ(ReadTopic(given.Path(), "secret1").size(), 10u);
  EXPECT_EQ(ReadTopic(from_file.Path(), "secret2").size(), 10u);
  // The demo's default password no longer opens a table made with another password.
  EXPECT_THROW(ReadTopic(from_file.Path(), kDemoTablePassword), ETESSILEngineError);
}

TEST(TessilSampleTest, BadArguments) {
  TTempFolder folder;
  // Syntax faults, each ending with exit status 2 and the usage text: no arguments at all, an
  // option with no folder, a word or a negative number for --rows, --seed with no value, and an
  // unknown option.
  for (const std::string& arguments : std::vector<std::string>{
           "", "--rows 10", folder.Path() + " --rows ten", folder.Path() + " --rows -1",
           folder.Path() + " --seed", folder.Path() + " --colour blue"}) {
    const TToolRun run = RunSample(arguments);
    EXPECT_EQ(run.exit_code, 2) << arguments;
    EXPECT_NE(run.output.find("usage: tessil-sample"), std::string::npos) << arguments;
  }
  // Faults found while running give status 1 instead of 2. An unreadable password file is one of
  // them.
  const TToolRun missing = RunSample(folder.Path() + " --password-file " + folder.Path() + "/none");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.output.find("cannot read the password"), std::string::npos);
  const TToolRun no_folder = RunSample(folder.Path() + "/absent --rows 5");
  EXPECT_EQ(no_folder.exit_code, 1) << no_folder.output;
  // A missing folder is not created by the tool.
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/absent"));
}

}  // namespace
}  // namespace tessil
