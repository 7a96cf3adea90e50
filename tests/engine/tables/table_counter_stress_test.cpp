// Four programs count in the same records of one table, each increment under
// the record's lock and inside the table's brackets: no increment may be
// lost and every record must stay whole.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "consts/error_codes.h"
#include "tests/engine/tables/table_test_support.h"

namespace tessil {
namespace {

constexpr int32_t kGo = 1;
constexpr int32_t kDone = 2;
constexpr int kProcesses = 4;
constexpr int kRounds = 1000;
constexpr uint32_t kRecords = 3;
constexpr int32_t kStart = 1000;

// Waiting is not what this test is about: locks are tried often and long.
void BeTenacious(TEngineSettings& settings) {
  constexpr uint16_t kWaitMs = 1;
  constexpr uint16_t kTries = 30'000;
  settings.table_read_lock_wait_time = kWaitMs;
  settings.table_read_lock_retry_count = kTries;
  settings.table_write_lock_wait_time = kWaitMs;
  settings.table_write_lock_retry_count = kTries;
}

// One counting process: every round increments each record once.
void Count(const std::string& path, TChildProcess& child) {
  RestartEngine(BeTenacious);
  TDataSession session;
  TSessionSettings settings = session.Settings();
  settings.lock_retry_count = 255;
  settings.lock_wait_time = 1;
  session.SetSettings(settings);
  TDataTable& table = session.OpenDatabase("Counters", path).OpenTableByName("Counters", {});
  child.Await(kGo);
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (int round = 0; round < kRounds; ++round) {
    for (uint32_t slot = 1; slot <= kRecords; ++slot) {
      // A refused record lock is asked for again; any other error ends the
      // process, and the parent misses its kDone.
      for (;;) {
        const uint16_t error = test::ErrorOf([&] { IncrementValue(table, slot); });
        if (error == 0) break;
        if (error != TESSIL_RECLOCKFAILED || std::chrono::steady_clock::now() > deadline) return;
      }
    }
  }
  child.Send(kDone);
}

TEST_F(TableTest, FourProcessesCountingUnderRecordLocksLoseNothing) {
  TDataDirectory& folder = OpenFolder(*session_);
  CreateCounterTable(folder, "Counters");
  TDataTable& table = folder.OpenTableByName("Counters", {});
  for (uint32_t slot = 1; slot <= kRecords; ++slot)
    ASSERT_EQ(InsertRow(table, kStart), slot);

  std::vector<std::unique_ptr<TChildProcess>> children;
  for (int i = 0; i < kProcesses; ++i) {
    children.push_back(std::make_unique<TChildProcess>(
        [this](TChildProcess& child) { Count(folder_.Path(), child); }));
  }
  for (const auto& child : children)
    child->Send(kGo);
  for (const auto& child : children)
    EXPECT_EQ(child->Receive(2 * kPatience), kDone);

  ExpectRecords(table, std::vector<int64_t>(kRecords, kStart + kProcesses * kRounds));
}

}  // namespace
}  // namespace tessil
