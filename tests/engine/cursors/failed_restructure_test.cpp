// A restructuring that dies or fails part-way: a child process rebuilds the
// table, refills its indexes or adds one, with caches so small that pages
// reach the files in the middle; it is killed halfway through (from its
// progress callback), or meets a file that may not grow. The table then
// opens whole, as it was, with every record and index.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "engine/core/data_session.h"
#include "engine/tables/data_directory.h"
#include "tests/engine/cursors/table_structure_support.h"

namespace tessil {
namespace {

constexpr int32_t kRowCount = 1500;
constexpr int32_t kHalfway = 1'000'000;  // the child stands halfway
constexpr int32_t kDone = 2'000'000;     // the child completed the change
constexpr int kKillAt = 75;              // percent: in the writing part

enum class TChange { kRebuild, kReindex, kAddIndex, kAddUniqueIndex };

struct TFailure {
  const char* name;
  TChange change;
  bool killed;  // else a file may not grow
};

void SmallCaches(TEngineSettings& settings) {
  settings.max_table_data_buffer_count = 16;
  settings.max_table_index_buffer_count = 8;
  settings.max_table_blob_buffer_count = 16;
}

// The soft limit on the size of any file this process writes.
void LimitFileSize(uint64_t size) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = std::min<rlim_t>(size, limit.rlim_max);
  setrlimit(RLIMIT_FSIZE, &limit);
}

void Change(TDataCursor& cursor, TChange change) {
  TTableDefinition definition = ItemsTable();
  switch (change) {
    case TChange::kRebuild:
      definition.fields[2].data_type = kTypeLargeInt;
      cursor.AlterTable(definition);
      break;
    case TChange::kReindex:
      definition.indexes[1] = MakeIndex("ByName", {2, 3}, false);
      definition.indexes.push_back(MakeIndex("ByScore", {3, 1}, true));
      cursor.AlterTable(definition);
      break;
    case TChange::kAddIndex:
      cursor.OpenCursor();
      cursor.AddSecondaryIndex(MakeIndex("ByScore", {3, 2}, false));
      break;
    case TChange::kAddUniqueIndex:
      // Most records share a score: they go, in the caches.
      cursor.OpenCursor();
      cursor.AddSecondaryIndex(MakeIndex("ByScore", {3}, true), true);
      break;
  }
}

// The child: makes the change, stopping for good halfway when it is to be
// killed, or under a file size limit. Answers kDone or the error code.
void Restructure(const std::string& path, const TFailure& failure, TChildProcess& self) {
  RestartEngine(SmallCaches);
  TDataSession session;
  session.SetPrivateDirectory(path + "/private");
  TDataDirectory& folder = session.OpenDatabase("Work", path);
  std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(folder);
  cursor->SetTableName(kItems);
  cursor->SetOptions({.exclusive = true});
  if (failure.killed) {
    cursor->SetCallbacks({.progress = [&](int percent) {
      if (percent < kKillAt) return;
      self.Send(kHalfway);
      pause();
    }});
  } else {
    signal(SIGXFSZ, SIG_IGN);
    LimitFileSize(std::filesystem::file_size(path + "/items.idx"));
  }
  try {
    Change(*cursor, failure.change);
    self.Send(kDone);
  } catch (const ETESSILEngineError& error) {
    self.Send(error.ErrorCode());
  }
}

class FailedRestructureTest : public TableStructureTest,
                              public ::testing::WithParamInterface<TFailure> {};

TEST_P(FailedRestructureTest, LeavesTheTableWhole) {
  std::filesystem::create_directory(folder_.Path() + "/private");
  std::vector<TItem> rows;
  for (int32_t id = 1; id <= kRowCount; ++id) {
    rows.push_back({id, "n" + std::to_string(id % 97), id % 13,
                    id % 10 == 0 ? std::string(size_t(id), 'b') : std::string()});
  }
  CreateItems(rows);
  const std::vector<std::string> before = Rows();
  {
    TChildProcess child(
        [&](TChildProcess& self) { Restructure(folder_.Path(), GetParam(), self); });
    const std::optional<int32_t> answer = child.Receive(kPatience);
    ASSERT_TRUE(answer.has_value());
    if (GetParam().killed) {
      EXPECT_EQ(*answer, kHalfway);
      child.Kill();
    } else {
      EXPECT_NE(*answer, kDone);
      EXPECT_NE(*answer, 0);
    }
  }
  EXPECT_EQ(Rows(), before);
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  EXPECT_EQ(cursor->SecondaryIndexCount(), 1u);
  EXPECT_FALSE(cursor->IndexDescription(1).unique);
  EXPECT_EQ(cursor->Field(3).data_type, kTypeInteger);
  cursor.reset();
  ExpectIndexesMatchRecords();
  for (const char* backup : {"items.dbk", "items.bbk"})
    EXPECT_FALSE(FileExists(backup)) << backup;
}

INSTANTIATE_TEST_SUITE_P(
    Restructure, FailedRestructureTest,
    ::testing::Values(TFailure{"KilledRebuild", TChange::kRebuild, true},
                      TFailure{"KilledReindex", TChange::kReindex, true},
                      TFailure{"KilledIndexBuild", TChange::kAddIndex, true},
                      TFailure{"KilledUniqueIndexBuild", TChange::kAddUniqueIndex, true},
                      TFailure{"FullDiskRebuild", TChange::kRebuild, false},
                      TFailure{"FullDiskReindex", TChange::kReindex, false},
                      TFailure{"FullDiskIndexBuild", TChange::kAddIndex, false}),
    [](const ::testing::TestParamInfo<TFailure>& info) { return info.param.name; });

}  // namespace
}  // namespace tessil
