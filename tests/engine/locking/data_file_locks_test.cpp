// Record locks, the table lock and semaphores on a data file: their bytes for
// both record limits, exclusion between processes (also when one is killed),
// retention inside a transaction and the read bracket of each try.
#include "engine/locking/data_file_locks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/locking/data_directory_locks.h"
#include "tests/engine/locking/fake_lock_owner.h"
#include "tests/engine/locking/locking_test_support.h"
#include "tests/platform/temp_folder.h"

namespace tessil {
namespace {

// Error codes as they are met below: a refused table lock, an unlock of something not held, and a
// refused record lock.
constexpr uint16_t kLocked = 10241;
constexpr uint16_t kUnlockFailed = 10242;
constexpr uint16_t kRecordLockFailed = 10258;
// In the default layout record r locks the single byte at kTop32 - r, for records 1 up to
// kRecordLimit.
constexpr int64_t kTop32 = 4294967295LL;
constexpr int64_t kRecordLimit = 200'000'000;

// Signals between the test and its child processes.
enum : int32_t { kTaken = 1, kGo = 2, kReleased = 3 };

class DataFileLocksTest : public LockingTest {
 protected:
  // Each test starts with a fresh 64-byte orders.dat, which is why refusals name the table
  // "orders".
  void SetUp() override {
    LockingTest::SetUp();
    path = folder.Write("orders.dat", std::string(64, '\0'));
    open = std::make_unique<TOpenDataFile>(path);
  }
  void TearDown() override {
    open.reset();
    LockingTest::TearDown();
  }
  // Opens the file again on an engine restarted with `large_file_support`.
  void Reopen(bool large_file_support) {
    // The file is closed before the engine restarts and opened again after, so the new handle uses
    // the new layout.
    open.reset();
    RestartEngine(
        [&](TEngineSettings& settings) { settings.large_file_support = large_file_support; });
    open = std::make_unique<TOpenDataFile>(path);
  }
  TDataFileLocks& Locks() { return open->locks; }
  TFakeLockOwner& Table() { return open->table; }
  // The engine code another process meets when it runs `work` on the file.
  int32_t InOtherProcess(const std::function<void(TDataFileLocks&)>& work) const {
    // The child opens its own handle, runs `work` and sends back the error code it raised, or 0 if
    // none; -1 means nothing arrived within kPatience.
    TChildProcess child([&](TChildProcess& self) {
      TOpenDataFile own(path);
      self.Send(test::ErrorOf([&] { work(own.locks); }));
    });
    return child.Receive(kPatience).value_or(-1);
  }

  TTempFolder folder;
  std::string path;
  std::unique_ptr<TOpenDataFile> open;
};

TEST_F(DataFileLocksTest, BytesFollowTheRecordLimitOfBothLayouts) {
  struct Case {
    const char* what;
    std::function<void(TDataFileLocks&, int64_t m)> take;
    std::function<std::vector<TExpectedRange>(int64_t b, int64_t m)> ranges;
  };
  // With b as the top offset and m as the record limit, record r uses byte b - r, the table lock
  // covers b - m to b - 1, and semaphore k uses b - m - k. The third field of each range says
  // whether it must be free. The neighbouring bytes are checked as well, so a lock that spills
  // over would fail.
  const Case cases[] = {
      {"first record", [](auto& locks, int64_t) { locks.LockRecord(1); },
       [](int64_t b, int64_t) {
         return std::vector<TExpectedRange>{{b - 1, 1, false}, {b - 2, 1, true}};
       }},
      {"last record", [](auto& locks, int64_t m) { locks.LockRecord(uint32_t(m)); },
       [](int64_t b, int64_t m) {
         return std::vector<TExpectedRange>{
             {b - m, 1, false}, {b - m + 1, 1, true}, {b - m - 1, 1, true}};
       }},
      {"table", [](auto& locks, int64_t) { locks.LockTable(); },
       [](int64_t b, int64_t m) {
         return std::vector<TExpectedRange>{
             {b - m, 1, false}, {b - 1, 1, false}, {b - m / 2, 1, false}, {b - m - 1, 1, true}};
       }},
      {"semaphores 1 and 1024",
       [](auto& locks, int64_t) {
         locks.LockSemaphore(1);
         locks.LockSemaphore(1024);
       },
       [](int64_t b, int64_t m) {
         return std::vector<TExpectedRange>{{b - m - 1, 1, false},
                                            {b - m - 1024, 1, false},
                                            {b - m - 1023, 1022, true},
                                            {b - m, 1, true},
                                            {b - m - 1025, 1, true}};
       }},
  };
  for (const bool large : {false, true}) {
    Reopen(large);
    // The large layout counts down from the top of the signed 64-bit range and allows a billion
    // records; record 1, for example, is at 9223372036854775806.
    const int64_t b = large ? 9223372036854775807LL : kTop32;
    const int64_t m = large ? 1'000'000'000 : kRecordLimit;
    for (const Case& c : cases) {
      c.take(Locks(), m);
      const std::string context = std::string(c.what) + (large ? " with large files" : "");
      const TLockProbe probe(path);
      ExpectRanges(probe, c.ranges(b, m), context);
      Locks().ReleaseAll();
      // ReleaseAll must clear the span from the lowest semaphore byte upward, so the next case
      // starts clean.
      EXPECT_TRUE(probe.IsFree(b - m - 1024, m + 1023)) << context;
    }
  }
}

TEST_F(DataFileLocksTest, SemaphoresOutOfRangeTouchNoFile) {
  // A try on the file would wait seconds before giving up.
  Table().settings = {.lock_retry_count = 5, .lock_wait_time = 1000};
  const TLockProbe probe(path);
  const auto start = std::chrono::steady_clock::now();
  // Only 1 to 1024 are valid semaphores; 0, 1025, negative values and the int extremes return
  // false for both lock and unlock.
  for (const int32_t k : {0, 1025, -1, INT_MIN, INT_MAX}) {
    EXPECT_FALSE(Locks().LockSemaphore(k)) << k;
    EXPECT_FALSE(Locks().UnlockSemaphore(k)) << k;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_TRUE(probe.IsFree(kTop32 - kRecordLimit - 1025, kRecordLimit + 1025));

  ASSERT_TRUE(Locks().LockSemaphore(1024));
  // A second lock of a semaphore this handle already holds is refused, again within the time
  // limit.
  EXPECT_FALSE(Locks().LockSemaphore(1024));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  // Another process is refused 1024 but can take 1; the child throws on either unexpected result,
  // so anything but 0 fails the test.
  EXPECT_EQ(InOtherProcess([](TDataFileLocks& locks) {
              if (locks.LockSemaphore(1024)) throw std::runtime_error("semaphore taken twice");
              if (!locks.LockSemaphore(1)) throw std::runtime_error("free semaphore refused");
            }),
            0);
  EXPECT_TRUE(Locks().UnlockSemaphore(1024));
  // A second unlock of the same semaphore returns false.
  EXPECT_FALSE(Locks().UnlockSemaphore(1024));
  // Another session of this process keeps what it holds.
  TOpenDataFile elsewhere(path);
  ASSERT_TRUE(elsewhere.locks.LockSemaphore(7));
  EXPECT_FALSE(Locks().UnlockSemaphore(7));
  EXPECT_FALSE(probe.IsFree(kTop32 - kRecordLimit - 7));
}

TEST_F(DataFileLocksTest, RecordLockExcludesOtherProcessesUntilReleasedOrKilled) {
  // The child takes record 7, frees it, takes it again and then blocks until it is killed. It
  // reports each step before waiting for kGo, so the parent can check the state between steps.
  TChildProcess holder([&](TChildProcess& child) {
    TOpenDataFile own(path);
    own.locks.LockRecord(7);
    child.Send(kTaken);
    child.Await(kGo);
    own.locks.UnlockRecord(7);
    child.Send(kReleased);
    child.Await(kGo);
    own.locks.LockRecord(7);
    child.Send(kTaken);
    child.Await(kGo);  // killed while waiting
  });
  ASSERT_EQ(holder.Receive(kPatience), kTaken);
  // Locks are per record: while the child holds 7, this process is refused 7 but gets 8.
  EXPECT_EQ(test::ErrorOf([&] { Locks().LockRecord(7); }), kRecordLockFailed);
  EXPECT_EQ(test::ErrorOf([&] { Locks().LockRecord(8); }), 0);

  holder.Send(kGo);
  ASSERT_EQ(holder.Receive(kPatience), kReleased);
  EXPECT_EQ(test::ErrorOf([&] { Locks().LockRecord(7); }), 0);
  Locks().UnlockRecord(7);

  holder.Send(kGo);
  ASSERT_EQ(holder.Receive(kPatience), kTaken);
  EXPECT_EQ(test::ErrorOf([&] { Locks().LockRecord(7); }), kRecordLockFailed);
  // The test shows that a killed holder's lock is freed without any unlock call.
  holder.Kill();
  EXPECT_EQ(test::ErrorOf([&] { Locks().LockRecord(7); }), 0);
}

TEST_F(DataFileLocksTest, TableLockAndRecordLocksOfOneTableObject) {
  // This object cannot take its table lock while it holds one of its own record locks.
  Locks().LockRecord(3);
  EXPECT_EQ(test::ErrorOf([&] { Locks().LockTable(); }), kLocked);
  Locks().UnlockRecord(3);

  // The boolean from LockTable reports a detected change, not success; the refused second call
  // shows the lock was taken.
  EXPECT_FALSE(Locks().LockTable());
  EXPECT_EQ(test::ErrorOf([&] { Locks().LockTable(); }), kLocked);
  // Under the table lock record locks take nothing, and so give back nothing.
  EXPECT_FALSE(Locks().LockRecord(5));
  Locks().UnlockRecord(5);
  EXPECT_EQ(InOtherProcess([](TDataFileLocks& locks) { locks.LockRecord(9); }), kRecordLockFailed);
  EXPECT_EQ(InOtherProcess([](TDataFileLocks& locks) { locks.LockTable(); }), kLocked);

  Locks().UnlockTable();
  // A second UnlockTable raises kUnlockFailed, and so does the unlock of record 5, whose lock took
  // nothing.
  EXPECT_EQ(test::ErrorOf([&] { Locks().UnlockTable(); }), kUnlockFailed);
  EXPECT_EQ(test::ErrorOf([&] { Locks().UnlockRecord(5); }), kUnlockFailed);
  EXPECT_EQ(InOtherProcess([](TDataFileLocks& locks) { locks.LockTable(); }), 0);
}

TEST_F(DataFileLocksTest, UnlocksInsideATransactionAreRetainedUntilItEnds) {
  const TLockProbe probe(path);
  // Inside a transaction, unlocks are retained: record 4's byte stays locked until
  // ReleaseRetainedLocks runs after the transaction ends.
  Table().in_transaction = true;
  Locks().LockRecord(4);
  Locks().UnlockRecord(4);
  EXPECT_FALSE(probe.IsFree(kTop32 - 4));
  EXPECT_EQ(InOtherProcess([](TDataFileLocks& locks) { locks.LockRecord(4); }), kRecordLockFailed);
  // A retained record lock blocks this object's own table lock as well.
  EXPECT_EQ(test::ErrorOf([&] { Locks().LockTable(); }), kLocked);
  // Locked again within the transaction, and retained again.
  Locks().LockRecord(4);
  Locks().UnlockRecord(4);
  Table().in_transaction = false;
  Locks().ReleaseRetainedLocks();
  EXPECT_TRUE(probe.IsFree(kTop32 - 4));

  Table().in_transaction = true;
  // A table lock released inside the transaction is retained too, so the later LockRecord takes
  // nothing and other processes stay out.
  Locks().LockTable();
  Locks().UnlockTable();
  EXPECT_FALSE(Locks().LockRecord(6));
  EXPECT_EQ(InOtherProcess([](TDataFileLocks& locks) { locks.LockRecord(6); }), kRecordLockFailed);
  Table().in_transaction = false;
  Locks().ReleaseRetainedLocks();
  EXPECT_TRUE(probe.IsFree(kTop32 - kRecordLimit, kRecordLimit));
  EXPECT_EQ(InOtherProcess([](TDataFileLocks& locks) { locks.LockTable(); }), 0);
}

TEST_F(DataFileLocksTest, RefusalsNameTheTable) {
  struct Case {
    const char* what;
    std::function<void(TDataFileLocks&)> work;
    uint16_t code;
  };
  // Record 0 and records past kRecordLimit are out of range; each refusal names the table, which
  // comes from the file name.
  const Case cases[] = {
      {"record 0", [](auto& locks) { locks.LockRecord(0); }, kRecordLockFailed},
      {"beyond the record limit", [](auto& locks) { locks.LockRecord(kRecordLimit + 1); },
       kRecordLockFailed},
      {"a record locked twice",
       [](auto& locks) {
         locks.LockRecord(2);
         locks.LockRecord(2);
       },
       kRecordLockFailed},
      {"a record never locked", [](auto& locks) { locks.UnlockRecord(11); }, kUnlockFailed},
      {"a table never locked", [](auto& locks) { locks.UnlockTable(); }, kUnlockFailed},
  };
  for (const Case& c : cases) {
    try {
      c.work(Locks());
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const ETESSILEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), c.code) << c.what;
      EXPECT_EQ(error.ErrorTable(), "orders") << c.what;
    }
    // Record 2 was taken once before the second try threw, so ReleaseAll clears it before the next
    // case.
    Locks().ReleaseAll();
  }
  EXPECT_TRUE(TLockProbe(path).IsFree(kTop32 - kRecordLimit, kRecordLimit));
}

// reads_begun and reads_ended count calls of the owner's read bracket. Without strict change
// detection each try of LockRecord runs inside the bracket; with strict detection none does.
TEST_F(DataFileLocksTest, EachTryOfARecordLockRunsUnderTheReadBracket) {
  struct Case {
    bool strict;
    bool held_elsewhere;
    int begun;
    int ended;
    uint16_t code;
  };
  // Five retries after the first try: six tries in all.
  const Case cases[] = {
      {false, false, 1, 0, 0},
      {false, true, 6, 6, kRecordLockFailed},
      {true, false, 0, 0, 0},
      {true, true, 0, 0, kRecordLockFailed},
  };
  TOpenDataFile elsewhere(path);  // another session of this process
  // A free record succeeds on the first try, with one begin and no end. A record held by another
  // session runs all six tries, and each one is closed.
  for (const Case& c : cases) {
    if (c.held_elsewhere) elsewhere.locks.LockRecord(12);
    TFakeLockOwner& table = Table();
    // The fake owner is reset for each case so the counts start at 0; changed is set, so
    // LockRecord's result shows whether the change was seen.
    table = {};
    table.settings.strict_change_detection = c.strict;
    table.changed = true;
    bool changed = false;
    EXPECT_EQ(test::ErrorOf([&] { changed = Locks().LockRecord(12); }), c.code) << c.strict;
    EXPECT_EQ(table.reads_begun, c.begun) << c.strict << c.held_elsewhere;
    EXPECT_EQ(table.reads_ended, c.ended) << c.strict << c.held_elsewhere;
    // The change is seen only through the bracket.
    if (c.code == 0) {
      // Without strict detection the bracket reveals the change and LockRecord returns true; with
      // strict detection it returns false.
      EXPECT_EQ(changed, !c.strict);
    }
    Locks().ReleaseAll();
    elsewhere.locks.ReleaseAll();
  }
}

TEST_F(DataFileLocksTest, TableLockChecksForChangesOnlyWithoutLockFileLocks) {
  // The folder's lock file gives orders a slot, and whether that slot's read lock is held decides
  // whether LockTable checks for changes.
  TDataDirectoryLocks directory(folder.Path() + "/", false, folder.Path());
  directory.OpenLockFile({.list = [] { return std::vector<std::string>{"orders"}; },
                          .exists = [](std::string_view) { return true; }});
  TDataTableLocks& slot = directory.FindTableSlot("orders");
  Table().changed = true;

  EXPECT_FALSE(Locks().LockTable());  // no slot: an exclusive table
  Locks().UnlockTable();
  Table().slot = &slot;
  ASSERT_TRUE(slot.ReadLock());
  // While the slot's read lock is held, LockTable does no check and returns false, as the
  // unchanged change_checks shows.
  EXPECT_FALSE(Locks().LockTable());
  Locks().UnlockTable();
  EXPECT_EQ(Table().change_checks, 0);
  slot.ReadUnlock();
  // Once the read lock is released, LockTable checks once and reports the change.
  EXPECT_TRUE(Locks().LockTable());
  EXPECT_EQ(Table().change_checks, 1);
}

TEST_F(DataFileLocksTest, ManyLocksOfATransactionBecomeOneOnceNobodyElseHoldsARecord) {
  // Record 7 is held elsewhere, and this object's own records start at 100, so the two never
  // overlap.
  constexpr uint32_t kHeldElsewhere = 7;
  constexpr uint32_t kFirstOwn = 100;
  const TLockProbe probe(path);
  // Locks and unlocks the next `count` records of its own inside the transaction.
  uint32_t next = kFirstOwn;
  // Each record is locked and then unlocked inside the transaction, so `count` calls leave `count`
  // retained locks.
  const auto lock_more = [&](size_t count) {
    for (size_t i = 0; i < count; ++i, ++next) {
      Locks().LockRecord(next);
      Locks().UnlockRecord(next);
    }
  };
  const struct {
    const char* holder;
    bool other_process;
  } cases[] = {{"another session", false}, {"another process", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.holder);
    TOpenDataFile session(path);
    std::unique_ptr<TChildProcess> process;
    if (c.other_process) {
      process = std::make_unique<TChildProcess>([&](TChildProcess& child) {
        TOpenDataFile own(path);
        own.locks.LockRecord(kHeldElsewhere);
        child.Send(kTaken);
        child.Await(kGo);
        own.locks.UnlockRecord(kHeldElsewhere);
        child.Send(kReleased);
        child.Await(kGo);  // killed while waiting
      });
      ASSERT_EQ(process->Receive(kPatience), kTaken);
    } else {
      session.locks.LockRecord(kHeldElsewhere);
    }
    next = kFirstOwn;
    Table().in_transaction = true;
    // At kEscalateAt locks, escalation is tried but refused because record 7 is held elsewhere.
    // Each record keeps its own byte: the first own byte stays locked, and the next unused one is
    // free.
    lock_more(TDataFileLocks::kEscalateAt);
    EXPECT_FALSE(Locks().Escalated());
    EXPECT_TRUE(probe.IsFree(kTop32 - next));
    EXPECT_FALSE(probe.IsFree(kTop32 - kFirstOwn));

    if (c.other_process) {
      process->Send(kGo);
      ASSERT_EQ(process->Receive(kPatience), kReleased);
    } else {
      session.locks.UnlockRecord(kHeldElsewhere);
    }
    // Tried again at twice the count.
    lock_more(TDataFileLocks::kEscalateAt - 1);
    EXPECT_FALSE(Locks().Escalated());
    lock_more(1);
    EXPECT_TRUE(Locks().Escalated());
    // Once escalated the whole record range is held, so record 7, now freed by its other holder,
    // is locked and refused to the other session, and the table lock is refused to this object.
    EXPECT_FALSE(probe.IsFree(kTop32 - kHeldElsewhere));
    EXPECT_EQ(test::ErrorOf([&] { session.locks.LockRecord(kHeldElsewhere); }), kRecordLockFailed);
    EXPECT_EQ(test::ErrorOf([&] { Locks().LockTable(); }), kLocked);

    Table().in_transaction = false;
    // Ending the transaction clears the escalation and frees every record byte.
    Locks().ReleaseRetainedLocks();
    EXPECT_FALSE(Locks().Escalated());
    EXPECT_TRUE(probe.IsFree(kTop32 - kRecordLimit, kRecordLimit));
  }
}

TEST_F(DataFileLocksTest, TheEndOfAnEscalatedTransactionKeepsTheRecordsStillLocked) {
  const TLockProbe probe(path);
  Table().in_transaction = true;
  // kEscalateAt record locks are taken on records 3, 6, 9 and so on; all are unlocked and retained
  // except record 6, which stays held, and the escalation still happens.
  for (uint32_t record = 1; record <= TDataFileLocks::kEscalateAt; ++record) {
    Locks().LockRecord(record * 3);
    if (record != 2) Locks().UnlockRecord(record * 3);
  }
  ASSERT_TRUE(Locks().Escalated());
  // Taken after the escalation: no byte of its own until the end.
  Locks().LockRecord(1'000);
  // Record 1000 counts as held, so a second lock on it is refused.
  EXPECT_EQ(test::ErrorOf([&] { Locks().LockRecord(1'000); }), kRecordLockFailed);
  // Other processes run into the escalated range: record 5, never locked here, is refused, and so
  // is the table.
  EXPECT_EQ(InOtherProcess([](TDataFileLocks& locks) { locks.LockRecord(5); }), kRecordLockFailed);
  EXPECT_EQ(InOtherProcess([](TDataFileLocks& locks) { locks.LockTable(); }), kLocked);

  Table().in_transaction = false;
  // At the end only the retained locks go: records 3 and 5 are free, and so is everything above
  // 1000, while records 6 and 1000 keep bytes of their own.
  Locks().ReleaseRetainedLocks();
  EXPECT_TRUE(probe.IsFree(kTop32 - 3));
  EXPECT_TRUE(probe.IsFree(kTop32 - 5));
  EXPECT_TRUE(probe.IsFree(kTop32 - kRecordLimit, kRecordLimit - 1'000));
  // Each record still held refuses a second lock, and its own UnlockRecord frees its byte.
  for (const uint32_t record : {6u, 1'000u}) {
    EXPECT_FALSE(probe.IsFree(kTop32 - record)) << record;
    EXPECT_EQ(test::ErrorOf([&] { Locks().LockRecord(record); }), kRecordLockFailed) << record;
    Locks().UnlockRecord(record);
    EXPECT_TRUE(probe.IsFree(kTop32 - record)) << record;
  }
  EXPECT_TRUE(probe.IsFree(kTop32 - kRecordLimit, kRecordLimit));
}

}  // namespace
}  // namespace tessil
