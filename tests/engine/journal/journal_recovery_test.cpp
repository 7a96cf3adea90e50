// What the next user of a table does with the journal a writer cut short
// left behind: undo the write (or, for a commit that went through, only take
// the marker away) before anything else of the table is read; and refuse a
// journal that is damaged, missing or another table's, touching nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "consts/error_codes.h"
#include "engine/journal/journal_layout.h"
#include "engine/storage/data_header.h"
#include "tests/engine/journal/cut_short_writer.h"
#include "tests/engine/tables/table_test_support.h"

namespace tessil {
namespace {

constexpr uint8_t kScribble = 0xEE;
constexpr uint32_t kScribbleLength = 12;
const std::vector<int64_t> kValues = {1, 2, 3};

// The contents of every table file of a folder, by name (the lock file,
// which any open may extend, aside).
using TFolderBytes = std::map<std::string, std::string>;

class RecoveryTest : public TableTest {
 protected:
  std::string Folder() const { return folder_.Path() + "/"; }

  // Creates table `name` with kValues and closes it.
  void MakeTable(const std::string& name) {
    TDataDirectory& folder = OpenFolder(*session_);
    CreateCounterTable(folder, name);
    TDataTable& table = folder.OpenTableByName(name, {});
    for (const int64_t value : kValues)
      InsertRow(table, static_cast<int32_t>(value));
    folder.CloseTableObject(table);
  }
  // Creates tables `first` and `second` alike; returns where their second
  // record lies in their data files.
  uint64_t MakeTablePair(const std::string& first, const std::string& second) {
    MakeTable(first);
    MakeTable(second);
    return SecondRecordAt(first);
  }
  // Where the second record lies in the data file of `name`.
  uint64_t SecondRecordAt(const std::string& name) {
    TDataTable& table = OpenFolder(*session_).OpenTableByName(name, {});
    const uint64_t offset = table.DataFile().BufferOffset(2);
    OpenFolder(*session_).CloseTableObject(table);
    return offset;
  }
  TFolderBytes FolderBytes() const {
    TFolderBytes bytes;
    for (const std::string& name : folder_.Names()) {
      if (name != "tessil.lck") bytes[name] = folder_.Read(name);
    }
    return bytes;
  }
  // `bytes` with `length` bytes of `fill` at `offset` of file `name`.
  static TFolderBytes Scribbled(TFolderBytes bytes, const std::string& name, uint64_t offset) {
    bytes[name].replace(offset, kScribbleLength, kScribbleLength, static_cast<char>(kScribble));
    return bytes;
  }
  uint64_t MarkerOf(const std::string& name) const {
    const std::string header = folder_.Read(name + ".dat");
    return LoadLE<uint64_t>(reinterpret_cast<const uint8_t*>(header.data()) +
                            data_header::kJournalMarkerAt);
  }
  // Leaves table `name` as a writer cut short in its second record would.
  void CutShort(const std::string& name, uint64_t record_at) {
    TCutShortWriter writer(Folder(), name);
    writer.Overwrite(TJournaledFile::kData, record_at, kScribbleLength, kScribble);
    // Growth past the end is taken back by the size the journal recorded.
    const uint64_t end = std::filesystem::file_size(folder_ / (name + ".idx"));
    writer.Overwrite(TJournaledFile::kIndex, end, 1000, kScribble);
  }
};

// The names of the files whose contents differ (or that only one side has).
std::vector<std::string> Differing(const TFolderBytes& a, const TFolderBytes& b) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : a) {
    if (!b.contains(name) || b.at(name) != bytes) names.push_back(name);
  }
  for (const auto& [name, bytes] : b) {
    if (!a.contains(name)) names.push_back(name);
  }
  return names;
}

// Where the entries of a journal's session end; bytes after them are left
// from longer sessions.
size_t LiveEnd(const std::string& journal) {
  using namespace journal_layout;
  const auto* bytes = reinterpret_cast<const uint8_t*>(journal.data());
  size_t end = kHeaderSize;
  for (uint32_t i = 0; i < LoadLE<uint32_t>(bytes + kEntryCountAt); ++i)
    end += kEntryHeadSize + LoadLE<uint32_t>(bytes + end + kEntryLengthAt);
  return end;
}

// `bytes` without the journals of `tables`, which every write rewrites.
TFolderBytes WithoutJournals(TFolderBytes bytes, const std::vector<std::string>& tables) {
  for (const std::string& table : tables)
    bytes.erase(table + ".jnl");
  return bytes;
}

// Once a cut-short write is undone, only the table's journal differs.
void ExpectUndone(const TFolderBytes& before, const TFolderBytes& after, const std::string& table) {
  EXPECT_EQ(Differing(WithoutJournals(after, {table}), WithoutJournals(before, {table})),
            std::vector<std::string>{});
}

TEST_F(RecoveryTest, AWriteCutShortIsUndoneBeforeTheTableIsRead) {
  enum class TNextUse { kOpen, kReadBracket, kWriteBracket };
  const struct {
    const char* table;
    TNextUse use;
  } cases[] = {{"Opened", TNextUse::kOpen},
               {"Read", TNextUse::kReadBracket},
               {"Written", TNextUse::kWriteBracket}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    MakeTable(c.table);
    const uint64_t record_at = SecondRecordAt(c.table);
    const TFolderBytes before = FolderBytes();
    TDataDirectory& folder = OpenFolder(*other_session_);
    TDataTable* table = nullptr;
    if (c.use != TNextUse::kOpen) table = &folder.OpenTableByName(c.table, {});
    CutShort(c.table, record_at);
    EXPECT_NE(MarkerOf(c.table), 0u);
    switch (c.use) {
      case TNextUse::kOpen:
        table = &folder.OpenTableByName(c.table, {});
        break;
      case TNextUse::kReadBracket:
        table->BeginRead();
        table->EndRead();
        break;
      case TNextUse::kWriteBracket:
        table->BeginWrite();
        table->EndWrite();
        break;
    }
    ExpectUndone(before, FolderBytes(), c.table);
    ExpectRecords(*table, kValues);
    folder.CloseTableObject(*table);
  }
}

TEST_F(RecoveryTest, ACommitOverTwoTablesIsSettledAsItsFirstTableDecides) {
  enum class TStage { kFirstWritten, kBothWritten, kCommitted, kSecondFinished };
  const struct {
    const char* name;
    TStage stage;
    bool second_opened_first;
  } cases[] = {
      {"FirstWritten", TStage::kFirstWritten, true},
      {"BothWritten", TStage::kBothWritten, false},
      {"BothWrittenOtherWay", TStage::kBothWritten, true},
      {"Committed", TStage::kCommitted, false},
      {"CommittedOtherWay", TStage::kCommitted, true},
      {"SecondFinished", TStage::kSecondFinished, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = std::string(c.name) + "A";
    const std::string second = std::string(c.name) + "B";
    const uint64_t record_at = MakeTablePair(first, second);
    const TFolderBytes before = FolderBytes();
    {
      const TJournalGroup group{NewJournalNonce(), {first, second}};
      TCutShortWriter coordinator(Folder(), first, group);
      TCutShortWriter member(Folder(), second, group);
      coordinator.Overwrite(TJournaledFile::kData, record_at, kScribbleLength, kScribble);
      if (c.stage >= TStage::kBothWritten) {
        member.Overwrite(TJournaledFile::kData, record_at, kScribbleLength, kScribble);
      }
      if (c.stage >= TStage::kCommitted) coordinator.Journal().MarkCommitted(false);
      if (c.stage >= TStage::kSecondFinished) member.Journal().Finish(true);
    }
    TDataDirectory& folder = OpenFolder(*other_session_);
    for (const std::string& name :
         c.second_opened_first ? std::vector{second, first} : std::vector{first, second}) {
      folder.CloseTableObject(folder.OpenTableByName(name, {}));
    }
    const TFolderBytes after = WithoutJournals(FolderBytes(), {first, second});
    TFolderBytes expected = WithoutJournals(before, {first, second});
    if (c.stage >= TStage::kCommitted) {
      expected =
          Scribbled(Scribbled(expected, first + ".dat", record_at), second + ".dat", record_at);
    }
    EXPECT_EQ(Differing(after, expected), std::vector<std::string>{});
  }
}

enum class TStructuralChange { kDelete, kRename, kBackUp, kMakeAnew };

// Makes `change` to table `name`, which has a write left unfinished.
void MakeChange(TDataDirectory& folder, TStructuralChange change, const std::string& name) {
  switch (change) {
    case TStructuralChange::kDelete:
      folder.DeleteTable(name);
      break;
    case TStructuralChange::kRename:
      folder.RenameTable(name, "", name + "Moved", false);
      break;
    case TStructuralChange::kBackUp:
      folder.RenameTable(name, "", name, true);
      break;
    case TStructuralChange::kMakeAnew:
      folder.CloseTableObject(folder.CreateTableObject(name, CounterTable(), true));
      break;
  }
}

// A table is renamed, deleted or made anew only once the write a writer cut
// short in it is settled: its journal decides it, and the tables of a commit
// it shares with others still find every journal they need.
TEST_F(RecoveryTest, ARenameOrDeleteSettlesTheWriteLeftUnfinishedFirst) {
  const struct {
    const char* name;
    bool committed;     // the commit went through before the writer was cut short
    bool change_first;  // the change is made to the group's first table
    TStructuralChange change;
  } cases[] = {
      {"DeleteSecond", false, false, TStructuralChange::kDelete},
      {"DeleteFirst", true, true, TStructuralChange::kDelete},
      {"RenameFirst", false, true, TStructuralChange::kRename},
      {"RenameSecond", true, false, TStructuralChange::kRename},
      {"BackUpFirst", false, true, TStructuralChange::kBackUp},
      {"MakeFirstAnew", true, true, TStructuralChange::kMakeAnew},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = std::string(c.name) + "A";
    const std::string second = std::string(c.name) + "B";
    const uint64_t record_at = MakeTablePair(first, second);
    {
      const TJournalGroup group{NewJournalNonce(), {first, second}};
      TCutShortWriter coordinator(Folder(), first, group);
      TCutShortWriter member(Folder(), second, group);
      coordinator.Overwrite(TJournaledFile::kData, record_at, kScribbleLength, kScribble);
      member.Overwrite(TJournaledFile::kData, record_at, kScribbleLength, kScribble);
      if (c.committed) coordinator.Journal().MarkCommitted(false);
    }
    const std::string changed = c.change_first ? first : second;
    const std::string kept = c.change_first ? second : first;
    TDataDirectory& folder = OpenFolder(*other_session_);
    try {
      MakeChange(folder, c.change, changed);
      TDataTable& table = folder.OpenTableByName(kept, {});
      if (!c.committed) ExpectRecords(table, kValues);
      folder.CloseTableObject(table);
    } catch (const ETESSILEngineError& error) {
      ADD_FAILURE() << error.what();
    }
    // Whatever the change left of the changed table carries no marker.
    for (const std::string& name : folder_.Names()) {
      if (!name.starts_with(changed) || !(name.ends_with(".dat") || name.ends_with(".dbk"))) {
        continue;
      }
      const std::string header = folder_.Read(name);
      EXPECT_EQ(LoadLE<uint64_t>(reinterpret_cast<const uint8_t*>(header.data()) +
                                 data_header::kJournalMarkerAt),
                0u)
          << name;
    }
  }
}

TEST_F(RecoveryTest, ADamagedOrForeignJournalIsRefusedAndTheFolderLeftAsItIs) {
  MakeTable("Other");
  const uint64_t record_at = SecondRecordAt("Other");
  CutShort("Other", record_at);
  const std::string other_journal = folder_.Read("Other.jnl");
  const struct {
    const char* table;
    std::string_view detail;
    std::function<void(std::string& journal)> damage;
    bool read_only = false;
  } cases[] = {
      {"ImageFlipped", kJournalDamaged, [](std::string& j) { j[LiveEnd(j) - 3] ^= 0x10; }},
      {"HeaderFlipped", kJournalDamaged, [](std::string& j) { j[20] ^= 0x01; }},
      {"StateFlipped", kJournalDamaged, [](std::string& j) { j[9] ^= 0x01; }},
      {"Cut", kJournalDamaged, [](std::string& j) { j.resize(LiveEnd(j) - 100); }},
      {"Foreign", kJournalForeign, [&](std::string& j) { j = other_journal; }},
      {"ReadOnly", kJournalReadOnly, [](std::string&) {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    MakeTable(c.table);
    CutShort(c.table, record_at);
    std::string journal = folder_.Read(std::string(c.table) + ".jnl");
    c.damage(journal);
    folder_.Write(std::string(c.table) + ".jnl", journal);
    const TFolderBytes before = FolderBytes();
    try {
      OpenFolder(*other_session_).OpenTableByName(c.table, {.read_only = c.read_only});
      ADD_FAILURE() << "opened";
    } catch (const ETESSILEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), TESSIL_JOURNALCORRUPT);
      EXPECT_EQ(error.ErrorDetail(), c.detail);
    }
    EXPECT_EQ(Differing(FolderBytes(), before), std::vector<std::string>{});
  }
  std::filesystem::remove(folder_ / "Other.jnl");
  EXPECT_EQ(test::ErrorOf([&] { OpenFolder(*other_session_).OpenTableByName("Other", {}); }),
            TESSIL_JOURNALCORRUPT);
}

TEST_F(RecoveryTest, ABracketThatEndsWithItsWriteUnfinishedUndoesIt) {
  RestartEngine([](TEngineSettings& settings) { settings.max_table_data_buffer_count = 16; });
  constexpr int kRows = 60;
  TDataDirectory& folder = OpenFolder(*session_);
  CreateCounterTable(folder, "Evicted");
  TDataTable& table = folder.OpenTableByName("Evicted", {});
  std::vector<int64_t> values;
  for (int i = 1; i <= kRows; ++i) {
    InsertRow(table, i);
    values.push_back(i);
  }
  const TFolderBytes before = FolderBytes();
  table.BeginWrite();
  std::vector<uint8_t> record(table.DataFile().RecordSize());
  for (uint32_t slot = 1; slot <= kRows; ++slot) {
    table.DataFile().ReadRecord(slot, record.data());
    SetIntegerField(table.DataFile().Fields()[0], record.data(), 1000 + slot);
    table.DataFile().UpdateRecord(slot, record.data());
  }
  // The cache could not hold every change: some records are on disk now.
  EXPECT_NE(MarkerOf("Evicted"), 0u);
  table.EndWrite();
  ExpectUndone(before, FolderBytes(), "Evicted");
  ExpectRecords(table, values);
}

TEST_F(RecoveryTest, AWriteWhoseJournalCannotBeMadeLeavesNothingForALaterWrite) {
  MakeTable("Blocked");
  const std::filesystem::path journal = std::filesystem::path(folder_.Path()) / "Blocked.jnl";
  std::filesystem::remove(journal);
  std::filesystem::create_directory(journal);
  TDataDirectory& folder = OpenFolder(*session_);
  TDataTable& table = folder.OpenTableByName("Blocked", {});
  table.BeginWrite();
  CacheRow(table, 4);
  EXPECT_NE(test::ErrorOf([&] { table.WriteChanges(); }), 0);
  table.EndWrite();
  std::filesystem::remove(journal);
  // The failed row must not ride along with the next write.
  InsertRow(table, 5);
  folder.CloseTableObject(table);
  ExpectRecords(OpenFolder(*session_).OpenTableByName("Blocked", {}), {1, 2, 3, 5});
}

}  // namespace
}  // namespace tessil
