// tessil-walk, run as a user would: a table shown in the order of an index,
// backwards, in physical order, and the errors a person can meet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "consts/data_types.h"
#include "engine/core/data_session.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
#include "tests/engine/index/test_definitions.h"
#include "tests/platform/temp_folder.h"
#include "tests/tools/tool_runner.h"

namespace tessil {
namespace {

// Every run goes through RunTool with the built tool's path, so the output holds standard output
// and standard error together, and the input always arrives followed by a line end.
TToolRun RunWalk(const std::string& arguments, const std::string& input = "") {
  return RunTool(TESSIL_WALK_PATH, arguments, input);
}

// A table "towns" of three rows, the second deleted, with an index by name.
void MakeTable(const std::string& folder, bool encrypted) {
  // The engine runs only while the table is made; the inner block ends the session, and with it
  // the open table, before the engine stops, so the tool opens the files on its own.
  TDataEngine::Instance().Start();
  {
    TDataSession session;
    TDataDirectory& database = session.OpenDatabase("Towns", folder);
    TTableDefinition definition;
    definition.fields = {MakeField(1, "Code", kTypeInteger), MakeField(2, "Town", kTypeString, 20)};
    // Index 0 is the unique primary index on Code and index 1 "ByTown" is on Town; for the live
    // rows both orders give Aarau (slot 3) before Zug (slot 1).
    definition.indexes = {MakeIndex("", {1}, true), MakeIndex("ByTown", {2}, false)};
    definition.attributes.encrypted = encrypted;
    definition.attributes.password = "pw";
    TDataTable& table = database.CreateTableObject("towns", definition);
    TDataFile& file = table.DataFile();
    for (const auto& [code, town] :
         {std::pair{7, "Zug"}, std::pair{3, "Bern"}, std::pair{5, "Aarau"}}) {
      std::vector<uint8_t> record(file.RecordSize());
      SetIntegerField(file.Fields()[0], record.data(), code);
      SetStringField(file.Fields()[1], record.data(), town, 0);
      const uint32_t slot = file.InsertRecord(record.data());
      for (uint8_t index : {uint8_t{0}, uint8_t{1}}) {
        std::vector<uint8_t> key(table.IndexFile().Definition(index).key_size);
        table.IndexFile().BuildKey(index, record.data(), key.data());
        // The second row, Bern, lands in slot 2: its key is built but never inserted, and the row
        // is deleted below, so no walk may show it.
        if (slot == 2) continue;  // the deleted row has no keys
        table.IndexFile().InsertKey(index, key.data(), slot);
      }
    }
    file.DeleteRecord(2);
    database.CloseTableObject(table);
  }
  TDataEngine::Instance().Stop();
}

// The positions of `lines` in `output`, each after the one before.
bool InOrder(const std::string& output, const std::vector<std::string>& lines) {
  // Each search starts where the previous line was found, so a line that appears only earlier in
  // the output makes the check fail.
  size_t at = 0;
  for (const std::string& line : lines) {
    at = output.find(line, at);
    if (at == std::string::npos) return false;
  }
  return true;
}

TEST(TessilWalk, ShowsTheRecordsInTheOrderAsked) {
  TTempFolder folder;
  MakeTable(folder.Path(), false);
  const std::string table = folder / "towns.dat";
  // "bytown" must find the index "ByTown", and the natural walk numbers every row 0, as the
  // expected lines show.
  const struct {
    std::string arguments;
    std::vector<std::string> lines;
  } cases[] = {
      {table,
       {"Index 0 \"\" of towns, 2 records", "1 (slot 3): Code=5, Town=Aarau",
        "2 (slot 1): Code=7, Town=Zug"}},
      {"--index bytown " + table,
       {"Index 1 \"ByTown\" of towns, 2 records", "1 (slot 3): Code=5", "2 (slot 1): Code=7"}},
      {"--backward --index ByTown " + table, {"2 (slot 1): Code=7", "1 (slot 3): Code=5"}},
      {"--natural " + table,
       {"Physical order of towns, 2 records", "0 (slot 1): Code=7", "0 (slot 3): Code=5"}},
  };
  for (const auto& c : cases) {
    const TToolRun run = RunWalk(c.arguments);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(InOrder(run.output, c.lines)) << c.arguments << "\n" << run.output;
    // Bern is the deleted row, and none of the walks may print it.
    EXPECT_EQ(run.output.find("Bern"), std::string::npos) << run.output;
  }
}

TEST(TessilWalk, ErrorsAreClearMessages) {
  TTempFolder folder;
  // The table is encrypted with password "pw": a run without it fails the same way as a wrong one,
  // and the unknown index name is reached only once the password fits.
  MakeTable(folder.Path(), true);
  const std::string table = folder / "towns.dat";
  const struct {
    std::string arguments;
    std::string input;
    int exit_code;
    std::string message;
  } cases[] = {
      {table, "", 1, "Engine Error # 10498"},
      {"--password-stdin " + table, "wrong", 1, "Engine Error # 10498"},
      {"--password-stdin --index ByNothing " + table, "pw", 1, "Engine Error # 10022"},
      {folder / "missing.dat", "", 1, "Engine Error # 11010"},
      {"--index", "", 2, "usage: tessil-walk"},
  };
  for (const auto& c : cases) {
    const TToolRun run = RunWalk(c.arguments, c.input);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
  }
  // The same table opens with the right password and shows its rows, so each failure above comes
  // from the arguments, not from the table.
  const TToolRun opened = RunWalk("--password-stdin " + table, "pw");
  EXPECT_EQ(opened.exit_code, 0) << opened.output;
  EXPECT_NE(opened.output.find("Code=7, Town=Zug"), std::string::npos) << opened.output;
}

}  // namespace
}  // namespace tessil
