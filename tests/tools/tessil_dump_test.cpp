#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>

#include "consts/data_types.h"
#include "engine/core/data_session.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
#include "tests/engine/index/test_definitions.h"
#include "tests/engine/journal/cut_short_writer.h"
#include "tests/platform/temp_folder.h"

namespace tessil {
namespace {

struct TRun {
  int exit_code;
  std::string output;  // standard output and standard error together
};

// Runs tessil-dump with `arguments`, feeding `input` on standard input.
TRun RunDump(const std::string& arguments, const std::string& input = "") {
  const std::string command =
      "printf '%s\\n' '" + input + "' | " + TESSIL_DUMP_PATH + " " + arguments + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string output;
  char chunk[512];
  while (size_t read = fread(chunk, 1, sizeof(chunk), pipe.get()))
    output.append(chunk, read);
  const int status = pclose(pipe.release());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Makes a table "parts" in `folder` through the engine: two records, the
// second deleted afterwards, a memo on the first, a secondary index.
void MakeTable(const std::string& folder, bool encrypted) {
  TDataEngine::Instance().Start();
  {
    TDataSession session;
    TDataDirectory& database = session.OpenDatabase("Parts", folder);
    TTableDefinition definition;
    TFieldDefinition price = MakeField(2, "Price", kTypeBcd);
    price.declared_scale = 2;
    definition.fields = {MakeField(1, "PartName", kTypeString, 20), price,
                         MakeField(3, "Notes", kTypeBlob, 0, kSubTypeMemo)};
    definition.indexes.push_back(MakeIndex("ByName", {1}, false));
    definition.attributes.description = "Spare parts";
    definition.attributes.encrypted = encrypted;
    definition.attributes.password = "pw";
    TDataTable& table = database.CreateTableObject("parts", definition);
    TDataFile& file = table.DataFile();
    for (const auto& [part, cost] : {std::pair{"Sprocket", "12.50"}, std::pair{"Gear", "3.10"}}) {
      std::vector<uint8_t> record(file.RecordSize());
      SetStringField(file.Fields()[0], record.data(), part, 0);
      SetBcdField(file.Fields()[1], record.data(), cost);
      const uint32_t change = file.TakeNextBlobChange();
      const std::string memo(1500, 'm');
      const uint32_t first = table.BlobFile()->WriteBlob(
          std::span(reinterpret_cast<const uint8_t*>(memo.data()), memo.size()), change,
          file.Fields()[2], 0);
      SetBlobLocation(file.Fields()[2], record.data(), static_cast<int32_t>(first), change);
      const uint32_t slot = file.InsertRecord(record.data());
      for (uint8_t index : {uint8_t{0}, uint8_t{1}}) {
        std::vector<uint8_t> key(table.IndexFile().Definition(index).key_size);
        table.IndexFile().BuildKey(index, record.data(), key.data());
        table.IndexFile().InsertKey(index, key.data(), slot);
      }
    }
    file.DeleteRecord(2);
    database.CloseTableObject(table);
  }
  TDataEngine::Instance().Stop();
}

TEST(TessilDump, ShowsDefinitionsAndRecords) {
  TTempFolder folder;
  MakeTable(folder.Path(), false);
  const TRun run = RunDump("--records --pages " + folder / "parts.dat");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  for (const char* expected :
       {"description        Spare parts", "records            1 live, 2 slots", "PartName",
        "String    size 20", "BCD       scale 2",
        "1 ByName               key 26 bytes, fields PartName",
        "0 (primary)            key 5 bytes, unique, fields RecordID",
        "slot 1: RecordID 1, PartName=Sprocket, Price=12.50", "Notes: blocks 1 2 3 4, 1500 bytes",
        "slot 2: deleted", "level 1: 1 pages, 2 entries", "root leaf, 2 entries",
        "state              write completed, not live"}) {
    EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
  }
}

TEST(TessilDump, ShowsALiveJournalAndWhatItHolds) {
  TTempFolder folder;
  MakeTable(folder.Path(), false);
  constexpr uint64_t kFirstRecord = 512 + 3 * 768;
  TDataEngine::Instance().Start();
  {
    TCutShortWriter writer(folder.Path() + "/", "parts");
    writer.Overwrite(TJournaledFile::kData, kFirstRecord, 8, 0xEE);
  }
  TDataEngine::Instance().Stop();
  const TRun run = RunDump(folder / "parts.dat");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  for (const char* expected :
       {"state              write under way, live: the data header carries its marker",
        "original images    2", "data  at          0, 512 bytes", "data  at       2816, 8 bytes"}) {
    EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
  }
}

TEST(TessilDump, EncryptedTablesNeedTheirPasswordOnStandardInput) {
  TTempFolder folder;
  MakeTable(folder.Path(), true);
  const TRun refused = RunDump("--records " + folder / "parts.dat");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.output.find("Engine Error # 10498"), std::string::npos) << refused.output;
  const TRun opened = RunDump("--records --password-stdin " + folder / "parts.dat", "pw");
  EXPECT_EQ(opened.exit_code, 0) << opened.output;
  EXPECT_NE(opened.output.find("PartName=Sprocket"), std::string::npos) << opened.output;
}

TEST(TessilDump, MissingForeignAndDamagedFilesAreClearErrors) {
  TTempFolder folder;
  folder.Write("foreign.dat", std::string(2000, 'x'));
  MakeTable(folder.Path(), false);
  std::string bytes = folder.Read("parts.dat");
  bytes[47] = 0;  // no fields
  folder.Write("damaged.dat", bytes);
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"missing.dat", "Engine Error # 11010"},
      {"foreign.dat", "Engine Error # 12036"},
      {"damaged.dat", "Engine Error # 8961"},
  };
  for (const auto& c : cases) {
    const TRun run = RunDump(folder / c.file);
    EXPECT_EQ(run.exit_code, 1) << c.file;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.file << ": " << run.output;
  }
  EXPECT_EQ(RunDump("").exit_code, 2);
}

}  // namespace
}  // namespace tessil
