#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>

#include "consts/data_types.h"
#include "engine/storage/data_file.h"
#include "engine/storage/record_values.h"
#include "tests/engine/storage/test_table.h"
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

// Makes a table "parts" of two records, one of them deleted afterwards.
void MakeTable(const std::string& path, bool encrypted) {
  TTestTable table;
  table.AddPassword("pw");
  TTableDefinition definition;
  TFieldDefinition name;
  name.field_number = 1;
  name.name = "PartName";
  name.data_type = kTypeString;
  name.declared_size = 20;
  TFieldDefinition price;
  price.field_number = 2;
  price.name = "Price";
  price.data_type = kTypeBcd;
  price.declared_scale = 2;
  definition.fields = {name, price};
  definition.attributes.description = "Spare parts";
  definition.attributes.encrypted = encrypted;
  definition.attributes.password = "pw";
  const uint32_t record_size = ValidateTableDefinition(definition, "parts");
  TDataFile file(table);
  file.SetFileName(path);
  file.Create(definition, record_size, encrypted ? table.UseFirstPassword() : TPasswordCheck{});
  for (const auto& [part, cost] : {std::pair{"Sprocket", "12.50"}, std::pair{"Gear", "3.10"}}) {
    std::vector<uint8_t> record(file.RecordSize());
    SetStringField(file.Fields()[0], record.data(), part, 0);
    SetBcdField(file.Fields()[1], record.data(), cost);
    file.InsertRecord(record.data());
  }
  file.DeleteRecord(2);
  file.FlushBuffers(false);
  file.WriteHeader(true);
}

TEST(TessilDump, ShowsDefinitionsAndRecords) {
  TTempFolder folder;
  MakeTable(folder / "parts.dat", false);
  const TRun run = RunDump("--records " + folder / "parts.dat");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  for (const char* expected :
       {"description        Spare parts", "records            1 live, 2 slots", "PartName",
        "String    size 20", "BCD       scale 2",
        "slot 1: RecordID 1, PartName=Sprocket, Price=12.50", "slot 2: deleted"}) {
    EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
  }
}

TEST(TessilDump, EncryptedTablesNeedTheirPasswordOnStandardInput) {
  TTempFolder folder;
  MakeTable(folder / "parts.dat", true);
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
  MakeTable(folder / "damaged.dat", false);
  std::string bytes = folder.Read("damaged.dat");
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
