/*
 * Tests the tessil-dump tool from outside. Each test builds a table "parts" in a temporary folder
 * through the engine, sometimes damaging its files afterwards, then runs the built tool as a
 * separate process and checks the exit code and that expected lines appear in its output. The
 * engine is stopped before the tool runs, so the tool reads closed files. Exit code 0 goes with a
 * full dump, 1 with an engine error reported by number, and 2 with a run given no file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "consts/data_types.h"
#include "engine/core/coding.h"
#include "engine/core/data_session.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
#include "tests/engine/index/test_definitions.h"
#include "tests/engine/journal/cut_short_writer.h"
#include "tests/platform/temp_folder.h"
#include "tests/tools/tool_runner.h"

namespace tessil {
namespace {

using TRun = TToolRun;

// Runs tessil-dump with `arguments`, feeding `input` on standard input.
TRun RunDump(const std::string& arguments, const std::string& input = "") {
  return RunTool(TESSIL_DUMP_PATH, arguments, input);
}

// Keys are built and inserted by hand into index 0 (the primary, shown in the dump as RecordID)
// and index 1 (ByName) for the record stored at slot.
void InsertKeys(TDataTable& table, const std::vector<uint8_t>& record, uint32_t slot) {
  for (uint8_t index : {uint8_t{0}, uint8_t{1}}) {
    std::vector<uint8_t> key(table.IndexFile().Definition(index).key_size);
    table.IndexFile().BuildKey(index, record.data(), key.data());
    table.IndexFile().InsertKey(index, key.data(), slot);
  }
}

// Makes a table "parts" in `folder` through the engine: two records, the
// second deleted afterwards, a memo on the first, a compressed secondary
// index; then `more_parts` records without a memo.
void MakeTable(const std::string& folder, bool encrypted, int more_parts = 0) {
  TDataEngine::Instance().Start();
  {
    TDataSession session;
    TDataDirectory& database = session.OpenDatabase("Parts", folder);
    TTableDefinition definition;
    TFieldDefinition price = MakeField(2, "Price", kTypeBcd);
    price.declared_scale = 2;
    definition.fields = {MakeField(1, "PartName", kTypeString, 20), price,
                         MakeField(3, "Notes", kTypeBlob, 0, kSubTypeMemo)};
    definition.indexes.push_back(MakeIndex("ByName", {1}, false, TKeyCompression::kFull));
    definition.attributes.description = "Spare parts";
    definition.attributes.encrypted = encrypted;
    definition.attributes.password = "pw";
    TDataTable& table = database.CreateTableObject("parts", definition);
    TDataFile& file = table.DataFile();
    // Sprocket lands in slot 1 and Gear in slot 2. Each takes a new blob change number and a
    // 1500-byte memo of 'm', whose first block number and change are stored in the record's Notes
    // field.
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
      InsertKeys(table, record, file.InsertRecord(record.data()));
    }
    // After deleting slot 2, the dump is expected to show 1 live record in 2 slots, with 2 entries
    // still in the index.
    file.DeleteRecord(2);
    for (int part = 0; part < more_parts; ++part) {
      std::vector<uint8_t> record(file.RecordSize());
      SetStringField(file.Fields()[0], record.data(), "Part" + std::to_string(part), 0);
      InsertKeys(table, record, file.InsertRecord(record.data()));
    }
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
        "slot 1: RecordID 1, PartName=Sprocket, Price=12.50",
        "Notes: blocks 1 2 3 4, 1500 bytes: 6D6D6D6D6D6D6D6D6D6D6D6D6D6D6D6D...", "slot 2: deleted",
        "level 1: 1 pages, 2 entries", "root leaf, 2 entries",
        "state              write completed, not live"}) {
    EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
  }
}

TEST(TessilDump, ShowsALiveJournalAndWhatItHolds) {
  TTempFolder folder;
  MakeTable(folder.Path(), false);
  // 2816 bytes into the data file, matching the expected "data at 2816, 8 bytes" image.
  constexpr uint64_t kFirstRecord = 512 + 3 * 768;
  TDataEngine::Instance().Start();
  {
    TCutShortWriter writer(folder.Path() + "/", "parts");
    // Overwrites 8 bytes there with 0xEE through the cut-short writer, whose scope ends before
    // Stop. The journal it leaves is expected to hold two original images: the header at 0 and
    // these 8 bytes.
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
  // The password is the definition's "pw", given on standard input.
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
  // An empty argument string means no file at all, which gives exit code 2 rather than 1.
  EXPECT_EQ(RunDump("").exit_code, 2);
}

// Damaged index pages stop the dump with the index file's error instead of
// being printed from entries they do not hold.
TEST(TessilDump, DamagedIndexPagesAreIndexCorrupt) {
  TTempFolder folder;
  // 600 more records make ByName outgrow one page, so its root is a branch whose first child can
  // be corrupted.
  MakeTable(folder.Path(), false, 600);
  const std::string good = folder.Read("parts.idx");
  constexpr size_t kPagesAt = 25088;
  constexpr size_t kPageSize = 4096;
  // Pages are numbered from 1: page 1 starts at 25088, and page 3 at 25088 + 2 × 4096 = 33280.
  const auto page_at = [&](uint32_t number) { return kPagesAt + (number - 1) * kPageSize; };
  const auto u32 = [&](size_t at) {
    return LoadLE<uint32_t>(reinterpret_cast<const uint8_t*>(good.data() + at));
  };
  // The little-endian word at 34 + 4 × 1 = 38 is read as index 1's root page number.
  const uint32_t root = u32(34 + 4 * 1);
  ASSERT_EQ(good[page_at(root)], 0) << "ByName needs a root branch";
  const uint32_t child = u32(page_at(root) + 13 + 26);  // entry 0: 26 key bytes, then the page
  const struct {
    const char* what;
    size_t at;
    char value;
  } cases[] = {
      {"child of parameter type", page_at(child), 4},
      {"compression turned off", 512 + 768 * 1 + 129, 0},
  };
  // The undamaged file must dump cleanly, so each failure below comes from its one changed byte;
  // every case starts again from good.
  ASSERT_EQ(RunDump("--index " + folder / "parts.dat").exit_code, 0);
  for (const auto& c : cases) {
    std::string bytes = good;
    bytes[c.at] = c.value;
    folder.Write("parts.idx", bytes);
    const TRun run = RunDump("--index " + folder / "parts.dat");
    EXPECT_EQ(run.exit_code, 1) << c.what << "\n" << run.output;
    EXPECT_NE(run.output.find("Engine Error # 8965"), std::string::npos) << c.what << run.output;
  }
}

}  // namespace
}  // namespace tessil
