// Four processes count in the same records of one file, each increment under
// the record's lock: no increment may be lost and nothing else may change.
#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/coding.h"
#include "tests/engine/locking/fake_lock_owner.h"
#include "tests/engine/locking/locking_test_support.h"
#include "tests/platform/temp_folder.h"

namespace tessil {
namespace {

constexpr int32_t kGo = 1;
constexpr int32_t kDone = 2;
constexpr int kProcesses = 4;
constexpr int kRounds = 100;
constexpr uint32_t kRecords = 3;
constexpr size_t kFileSize = 64;

// Adds one to the counter of `record` in `file`, under the record's lock.
void Increment(TOpenDataFile& own, uint32_t record) {
  std::lock_guard access(own.file.AccessGuard());
  uint8_t counter[4];
  own.file.Seek(TSeekOrigin::kBegin, (record - 1) * sizeof counter);
  own.file.ReadBytes(counter, sizeof counter);
  sched_yield();  // room for another writer, were the lock not to keep it out
  StoreLE<int32_t>(counter, LoadLE<int32_t>(counter) + 1);
  own.file.Seek(TSeekOrigin::kBegin, (record - 1) * sizeof counter);
  own.file.WriteBytes(counter, sizeof counter);
}

// One counting process: every round increments each record once.
void Count(const std::string& path, TChildProcess& child) {
  TOpenDataFile own(path);
  own.table.settings = {
      .strict_change_detection = true, .lock_retry_count = 255, .lock_wait_time = 1};
  child.Await(kGo);
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (int round = 0; round < kRounds; ++round) {
    for (uint32_t record = 1; record <= kRecords; ++record) {
      // A long wait is not what this test is about: try again.
      while (test::ErrorOf([&] { own.locks.LockRecord(record); }) != 0) {
        if (std::chrono::steady_clock::now() > deadline) return;
      }
      Increment(own, record);
      own.locks.UnlockRecord(record);
    }
  }
  child.Send(kDone);
}

TEST_F(LockingTest, FourProcessesCountingUnderRecordLocksLoseNothing) {
  TTempFolder folder;
  const std::string path = folder.Write("orders.dat", std::string(kFileSize, '\0'));
  std::vector<std::unique_ptr<TChildProcess>> children;
  for (int i = 0; i < kProcesses; ++i) {
    children.push_back(
        std::make_unique<TChildProcess>([&](TChildProcess& child) { Count(path, child); }));
  }
  for (const auto& child : children)
    child->Send(kGo);
  for (const auto& child : children)
    EXPECT_EQ(child->Receive(kPatience), kDone);

  const std::string contents = folder.Read("orders.dat");
  ASSERT_EQ(contents.size(), kFileSize);
  const auto* bytes = reinterpret_cast<const uint8_t*>(contents.data());
  for (uint32_t record = 1; record <= kRecords; ++record) {
    EXPECT_EQ(LoadLE<int32_t>(bytes + (record - 1) * sizeof(int32_t)), kProcesses * kRounds)
        << "record " << record;
  }
  const size_t counted = kRecords * sizeof(int32_t);
  EXPECT_EQ(contents.substr(counted), std::string(kFileSize - counted, '\0'));
}

}  // namespace
}  // namespace tessil
