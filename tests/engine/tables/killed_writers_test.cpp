// Writers killed at random moments: a process inserts, changes and deletes
// rows of two tables, in write brackets and in transactions over both, with
// BLOB values, its caches so small that writes reach the files in the
// middle of brackets, with forced flushing off and on, and is killed with
// SIGKILL after a random while. After every kill this process opens the
// tables afresh and checks them whole; their rows must be those after the
// writer's acknowledged units, or after one unit more: a unit is on disk
// entirely or not at all, and nothing acknowledged is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/journal/journal_reader.h"
#include "engine/journal/journal_restore.h"
#include "engine/tables/table_file_names.h"
#include "tests/engine/tables/table_checker.h"
#include "tests/engine/tables/table_test_support.h"

namespace tessil {
namespace {

using namespace workload;

constexpr int kKillsPerSetting = 100;  // with forced flushing off, and on
// A writer does one or two units, then is killed at a random moment of
// about the length of one more.
constexpr uint32_t kMaxUnitsBeforeKill = 2;
constexpr int32_t kStarted = 1'000'000;  // the writer has read the tables
constexpr int32_t kFailed = -2;          // the writer met an error

// Caches at their smallest: records, pages and blocks are written out
// whenever a bracket touches more than a handful.
void SmallCaches(TEngineSettings& settings) {
  settings.max_table_data_buffer_count = 16;
  settings.max_table_index_buffer_count = 8;
  settings.max_table_blob_buffer_count = 32;
}

// The writer, with the small caches: units drawn from `seed` one after
// another, from the tables' rows `model`, until it is killed; each is
// acknowledged with its number once done.
void Write(const std::string& path, uint32_t seed, bool force_flush, TModel model,
           const TChildProcess& self) {
  TDataSession session;
  TSessionSettings settings = session.Settings();
  settings.force_buffer_flush = force_flush;
  session.SetSettings(settings);
  try {
    TDataDirectory& folder = session.OpenDatabase("Killed", path);
    std::array<TDataTable*, kTables.size()> tables{};
    for (size_t i = 0; i < kTables.size(); ++i)
      tables[i] = &folder.OpenTableByName(kTables[i], {});
    std::mt19937 random(seed);
    self.Send(kStarted);
    for (int32_t unit = 0;; ++unit) {
      const TUnit next = NextUnit(random, model);
      Perform(next, folder, tables);
      for (const TChange& change : next.changes)
        Apply(change, model);
      self.Send(unit);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "writer: %s\n", error.what());
    self.Send(kFailed);
  }
}

// What the kills met, for the record.
struct TKillCounts {
  int kills = 0;
  int inside_writes = 0;  // a table's data header carried a journal's marker
  int in_group_commits = 0;
  int past_commit_point = 0;
  int unit_in_flight_kept = 0;  // the unit under way was found whole on disk

  void Print() const {
    std::printf(
        "%d kills: %d inside a write (%d in commits over both tables, %d of them past the "
        "commit point); %d with the unit under way whole on disk\n",
        kills, inside_writes, in_group_commits, past_commit_point, unit_in_flight_kept);
  }
};

// Memory-backed when the system has such a folder: forced flushing then
// costs no time, while the writes keep their order and their flushes.
std::filesystem::path FastFolder() {
  const std::filesystem::path shared_memory = "/dev/shm";
  std::error_code error;
  return std::filesystem::is_directory(shared_memory, error)
             ? shared_memory
             : std::filesystem::temp_directory_path();
}

class KilledWritersTest : public LockingTest {
 protected:
  void SetUp() override {
    LockingTest::SetUp();
    // The writers inherit the settings.
    RestartEngine(SmallCaches);
    TDataSession session;
    TDataDirectory& folder = OpenFolder(session);
    for (const char* name : kTables)
      folder.CloseTableObject(folder.CreateTableObject(name, WorkloadTable()));
  }

  TDataDirectory& OpenFolder(TDataSession& session) const {
    return session.OpenDatabase("Killed", folder_.Path());
  }

  // Runs a writer from `model` (the tables' rows) with `seed`, lets it do
  // `units` units (at least one), and
  // kills it at a random moment of about one more; returns how many units it
  // acknowledged.
  int32_t RunAndKill(const TModel& model, uint32_t seed, bool force_flush, uint32_t units,
                     std::mt19937& timing) {
    using TClock = std::chrono::steady_clock;
    TChildProcess writer(
        [&](TChildProcess& self) { Write(folder_.Path(), seed, force_flush, model, self); });
    EXPECT_EQ(writer.Receive(kPatience), kStarted) << "the writer did not start";
    const TClock::time_point start = TClock::now();
    int32_t acknowledged = 0;
    const auto take = [&](std::chrono::milliseconds timeout) {
      const std::optional<int32_t> message = writer.Receive(timeout);
      EXPECT_NE(message, kFailed) << "the writer met an error";
      if (message && *message != kFailed) acknowledged = *message + 1;
      return message && *message != kFailed;
    };
    for (uint32_t i = 0; i < units && take(kPatience); ++i) {
    }
    const auto unit_time = (TClock::now() - start) / std::max(acknowledged, 1);
    std::this_thread::sleep_for(unit_time * (timing() % 1000) / 1000);
    writer.Kill();
    while (take(0ms)) {
    }
    return acknowledged;
  }

  std::string PathOf(const std::string& table, TTableFileKind kind) const {
    return TableFileName(folder_.Path() + "/", table, kind);
  }

  // Notes whether the kill left a live journal, and of which kind.
  void CountJournals() {
    bool inside = false;
    bool group = false;
    for (const char* name : kTables) {
      TEngineFile data;
      data.SetFileName(PathOf(name, TTableFileKind::kData));
      data.Open();
      if (ReadJournalMarker(data) == 0) continue;
      inside = true;
      TEngineFile journal;
      journal.SetFileName(PathOf(name, TTableFileKind::kJournal));
      journal.Open();
      const TJournalContents contents = ReadJournal(journal, name);
      if (!contents.group.Active() || group) continue;
      group = true;
      TEngineFile record;
      record.SetFileName(PathOf(contents.group.Coordinator(), TTableFileKind::kJournal));
      record.Open();
      const TJournalState state = ReadJournal(record, name).header.state;
      counts_.past_commit_point +=
          state == TJournalState::kCommitted || state == TJournalState::kFinished;
    }
    counts_.inside_writes += inside;
    counts_.in_group_commits += group;
  }

  // Opens the tables in a session of its own, checks them and returns them.
  TModel CheckTables(const std::string& context) {
    TDataSession session;
    TDataDirectory& folder = OpenFolder(session);
    TModel found;
    for (size_t i = 0; i < kTables.size(); ++i) {
      TDataTable& table = folder.OpenTableByName(kTables[i], {});
      TWorkloadChecker(table, context + ", " + kTables[i]).Check();
      found[i] = ReadRows(table);
      folder.CloseTableObject(table);
    }
    return found;
  }

  TTempFolder folder_{FastFolder()};
  TKillCounts counts_;
};

TEST_F(KilledWritersTest, EveryUnitIsWhollyThereOrWhollyAbsent) {
  std::mt19937 timing(20'240'915);
  TModel model;
  for (int kill = 0; kill < 2 * kKillsPerSetting; ++kill) {
    const bool force_flush = kill % 2 == 1;
    const uint32_t seed = timing();
    const std::string context = "kill " + std::to_string(kill) + " (seed " + std::to_string(seed) +
                                (force_flush ? ", flushing)" : ")");
    const int32_t acknowledged =
        RunAndKill(model, seed, force_flush, 1 + timing() % kMaxUnitsBeforeKill, timing);
    ++counts_.kills;
    CountJournals();
    const TModel found = CheckTables(context);
    ASSERT_FALSE(HasFailure()) << context << ": the tables are damaged";

    // The writer's units, replayed from the state it began with.
    std::mt19937 random(seed);
    TModel expected = model;
    for (int32_t unit = 0; unit <= acknowledged; ++unit) {
      if (unit == acknowledged && found == expected) break;
      for (const TChange& change : NextUnit(random, expected).changes)
        Apply(change, expected);
      counts_.unit_in_flight_kept += unit == acknowledged && found == expected;
    }
    ASSERT_EQ(found, expected) << context << ": not the state after " << acknowledged << " or "
                               << acknowledged + 1 << " units";
    model = found;
  }
  counts_.Print();
  RecordProperty("kills", counts_.kills);
  RecordProperty("inside_writes", counts_.inside_writes);
  RecordProperty("in_group_commits", counts_.in_group_commits);
}

}  // namespace
}  // namespace tessil
