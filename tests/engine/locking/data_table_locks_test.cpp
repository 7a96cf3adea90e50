// One table's locks in the lock file: where their bytes lie in both layouts,
// readers and writers of separate processes, and the transaction byte.
#include "engine/locking/data_table_locks.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/locking/data_directory_locks.h"
#include "tests/engine/locking/locking_test_support.h"
#include "tests/platform/temp_folder.h"

namespace tessil {
namespace {

// Engine error codes that test::ErrorOf reports when a read, write or transaction lock is refused;
// ErrorOf gives 0 when nothing was thrown.
constexpr uint16_t kReadLockFailed = 10225;
constexpr uint16_t kWriteLockFailed = 10227;
constexpr uint16_t kTransLockFailed = 10229;
// Length of one table's region: slot n's region starts at r - n * kRegion, so slot 2 covers r -
// 131070 up to r - 65536.
constexpr int64_t kRegion = 65535;
// Bits of LockFlags(), so a write lock taken with its transaction byte shows as kWriteFlag |
// kTransFlag = 6.
constexpr uint8_t kReadFlag = 1;
constexpr uint8_t kWriteFlag = 2;
constexpr uint8_t kTransFlag = 4;

// Signals between the test and its child processes.
enum : int32_t { kTaken = 1, kGo = 2, kReleased = 3 };

class TableLocksTest : public LockingTest {
 protected:
  // Each call builds a new directory-locks object that opens the lock file anew, so two calls in
  // one process conflict as two processes would.
  std::unique_ptr<TDataDirectoryLocks> Open() const {
    auto locks = std::make_unique<TDataDirectoryLocks>(folder.Path() + "/", false, folder.Path());
    // The fixed list puts "first" in slot 1 and "t" in slot 2 whatever the folder holds, and every
    // name counts as existing.
    locks->OpenLockFile({.list =
                             [] {
                               return std::vector<std::string>{"first", "t"};
                             },
                         .exists = [](std::string_view) { return true; }});
    return locks;
  }
  std::string LockFile() const { return folder / "tessil.lck"; }

  TTempFolder folder;
};

TEST_F(TableLocksTest, LocksLieWhereTheLayoutSays) {
  struct Case {
    const char* what;
    std::function<void(TDataDirectoryLocks&, TDataTableLocks&)> take;
    // The ranges to look at, given A, T and R of the layout.
    std::function<std::vector<TExpectedRange>(int64_t a, int64_t t, int64_t r)> ranges;
  };
  // "t" owns slot 2.
  const Case cases[] = {
      {"read lock", [](auto&, auto& t) { t.ReadLock(); },
       [](int64_t, int64_t t, int64_t r) {
         // Read lock: slot 2's whole region is held, while the regions on either side and the
         // transaction byte t - 2 stay free.
         return std::vector<TExpectedRange>{{r - 2 * kRegion, kRegion, false},
                                            {r - kRegion, kRegion, true},
                                            {r - 3 * kRegion, kRegion, true},
                                            {t - 2, 1, true}};
       }},
      {"write lock with the transaction byte", [](auto&, auto& t) { t.WriteLock(true); },
       [](int64_t, int64_t t, int64_t r) {
         // Only the first and last bytes of the region are probed, plus the byte just outside each
         // end; the slot's transaction byte is held and its neighbours are free.
         return std::vector<TExpectedRange>{{r - 2 * kRegion, 1, false},
                                            {r - kRegion - 1, 1, false},
                                            {r - 2 * kRegion - 1, 1, true},
                                            {r - kRegion, 1, true},
                                            {t - 2, 1, false},
                                            {t - 1, 1, true},
                                            {t - 3, 1, true}};
       }},
      {"write lock alone", [](auto&, auto& t) { t.WriteLock(false); },
       [](int64_t, int64_t t, int64_t r) {
         return std::vector<TExpectedRange>{{r - 2 * kRegion, kRegion, false}, {t - 2, 1, true}};
       }},
      {"transaction lock", [](auto&, auto& t) { t.TransLock(); },
       [](int64_t, int64_t t, int64_t r) {
         // A transaction lock holds only t - 2 and leaves the slot's region free.
         return std::vector<TExpectedRange>{{t - 2, 1, false},
                                            {t - 1, 1, true},
                                            {t - 3, 1, true},
                                            {r - 2 * kRegion, kRegion, true}};
       }},
      {"database transaction lock", [](auto& d, auto&) { d.LockDatabaseTransactions(); },
       [](int64_t, int64_t t, int64_t) {
         // The database transaction lock holds every transaction byte, from t - 4096 (which equals
         // r) to t - 1, and nothing beyond either end.
         return std::vector<TExpectedRange>{
             {t - 4096, 1, false}, {t - 1, 1, false}, {t - 4097, 1, true}, {t, 1, true}};
       }},
      {"database write lock", [](auto& d, auto&) { d.WriteLockDatabase(); },
       [](int64_t, int64_t, int64_t r) {
         // The database write lock spans the 4096 table regions that lie below r.
         const int64_t start = r - 4096 * kRegion;
         return std::vector<TExpectedRange>{
             {start, 1, false}, {r - 1, 1, false}, {start - 1, 1, true}, {r, 1, true}};
       }},
  };
  for (const bool large : {false, true}) {
    // Only large_file_support changes here; the fixture's quick retry settings stay.
    RestartEngine([&](TEngineSettings& settings) { settings.large_file_support = large; });
    // In the small layout t = 4294901760 and r = 4294897664, so slot 2's transaction byte is
    // 4294901758.
    const int64_t a = large ? 9223372036854775807LL : 4294967295LL;
    const int64_t t = a - 65535;
    const int64_t r = t - 4096;
    for (const Case& c : cases) {
      {
        // The inner scope destroys the locks before the probe below, so that probe sees what
        // remains after they are released.
        auto locks = Open();
        c.take(*locks, locks->FindTableSlot("t"));
        ExpectRanges(TLockProbe(LockFile()), c.ranges(a, t, r),
                     std::string(c.what) + (large ? " with large files" : ""));
      }
      // Gone with the folder object.
      TLockProbe probe(LockFile());
      // Once the lock object is gone, every byte from the lowest table region up to a is free
      // again, whichever case ran.
      EXPECT_TRUE(probe.IsFree(r - 4096 * kRegion, a - (r - 4096 * kRegion))) << c.what;
    }
  }
}

TEST_F(TableLocksTest, ReadersShareAndAWriterWaitsForThemThenKeepsReadersOut) {
  auto locks = Open();
  TDataTableLocks& table = locks->FindTableSlot("t");
  ASSERT_TRUE(table.ReadLock());

  // If ReadLock fails, the child sends nothing, so the Receive below times out and the check
  // fails.
  TChildProcess reader([&](TChildProcess& child) {
    auto own = Open();
    TDataTableLocks& t = own->FindTableSlot("t");
    if (t.ReadLock()) child.Send(kTaken);
    child.Await(kGo);
    t.ReadUnlock();
    child.Send(kReleased);
  });
  EXPECT_EQ(reader.Receive(kPatience), kTaken);

  TChildProcess writer([&](TChildProcess& child) {
    // Runs only in the forked child: 30000 tries with a wait of 1 keep the writer retrying while
    // the readers hold, and the parent's settings are untouched.
    RestartEngine([](TEngineSettings& settings) {
      settings.table_write_lock_retry_count = 30000;
      settings.table_write_lock_wait_time = 1;
    });
    auto own = Open();
    TDataTableLocks& t = own->FindTableSlot("t");
    if (t.WriteLock(true)) child.Send(kTaken);
    child.Await(kGo);
    t.WriteUnlock(true);
    child.Send(kReleased);
  });
  // Within kStillWaiting the writer must not report kTaken, since both readers still hold the
  // region.
  EXPECT_EQ(writer.Receive(kStillWaiting), std::nullopt) << "a writer got past two readers";
  table.ReadUnlock();
  // The child's read lock alone is enough to keep the writer waiting.
  EXPECT_EQ(writer.Receive(kStillWaiting), std::nullopt) << "a writer got past a reader";
  reader.Send(kGo);
  EXPECT_EQ(reader.Receive(kPatience), kReleased);
  EXPECT_EQ(writer.Receive(kPatience), kTaken);

  // While the writer holds the region, a read lock here is refused with an error rather than
  // false, and it leaves no flag behind.
  EXPECT_EQ(test::ErrorOf([&] { table.ReadLock(); }), kReadLockFailed);
  EXPECT_EQ(table.LockFlags(), 0);
  writer.Send(kGo);
  EXPECT_EQ(writer.Receive(kPatience), kReleased);
  EXPECT_TRUE(table.ReadLock());
}

TEST_F(TableLocksTest, TransactionBytesKeepOtherProcessesWritersOut) {
  // What another process can do with "t" and "first": write "t" as a writer
  // outside a transaction, read it, write it as a commit does (region only),
  // start a transaction on it, and write "first".
  using TAttempt = std::function<void(TDataTableLocks & t, TDataTableLocks & first)>;
  // Because of the comma operator, the unlock runs only when the lock did not throw; ErrorOf turns
  // a throw into its error code.
  const TAttempt attempts[] = {
      [](auto& t, auto&) { t.WriteLock(true), t.WriteUnlock(true); },
      [](auto& t, auto&) { t.ReadLock(), t.ReadUnlock(); },
      [](auto& t, auto&) { t.WriteLock(false), t.WriteUnlock(false); },
      [](auto& t, auto&) { t.TransLock(), t.TransUnlock(); },
      [](auto&, auto& first) { first.WriteLock(true), first.WriteUnlock(true); },
  };
  // Each call forks a fresh child, and the child answers in the order of the attempts.
  const auto other_process = [&] {
    TChildProcess child([&](TChildProcess& self) {
      auto own = Open();
      TDataTableLocks& t = own->FindTableSlot("t");
      TDataTableLocks& first = own->FindTableSlot("first");
      for (const TAttempt& attempt : attempts)
        self.Send(test::ErrorOf([&] { attempt(t, first); }));
    });
    std::vector<int32_t> codes;
    for (size_t i = 0; i < std::size(attempts); ++i) {
      // -1 marks a child that stopped answering within kPatience.
      codes.push_back(child.Receive(kPatience).value_or(-1));
    }
    return codes;
  };
  auto locks = Open();
  TDataTableLocks& table = locks->FindTableSlot("t");

  ASSERT_TRUE(table.TransLock());
  // A held transaction byte refuses another writer that wants that byte, and another transaction
  // lock; reads, a region-only write and writing "first" all pass.
  EXPECT_EQ(other_process(), (std::vector<int32_t>{kWriteLockFailed, 0, 0, kTransLockFailed, 0}));
  table.TransUnlock();

  locks->LockDatabaseTransactions();
  EXPECT_EQ(table.LockFlags(), kTransFlag);
  // The database transaction lock also flags t in this object, and it now refuses the writer of
  // "first" as well, because it holds every slot's transaction byte.
  EXPECT_EQ(other_process(),
            (std::vector<int32_t>{kWriteLockFailed, 0, 0, kTransLockFailed, kWriteLockFailed}));
  locks->UnlockDatabaseTransactions();

  // Once both locks are released, nothing is refused.
  EXPECT_EQ(other_process(), (std::vector<int32_t>{0, 0, 0, 0, 0}));
}

TEST_F(TableLocksTest, HeldLocksDecideWhatIsTakenAndReleased) {
  auto locks = Open();
  TDataTableLocks& table = locks->FindTableSlot("t");
  TLockProbe probe(LockFile());
  // This is t - 2 of the layout without large files, the transaction byte of slot 2.
  const int64_t trans_byte = 4294967295LL - 65535 - 2;

  ASSERT_TRUE(table.WriteLock(true));
  EXPECT_EQ(table.LockFlags(), kWriteFlag | kTransFlag);
  // Asking for a lock while this object already holds a write lock returns false rather than
  // throwing.
  EXPECT_FALSE(table.ReadLock());
  EXPECT_FALSE(table.WriteLock(true));
  EXPECT_FALSE(table.TransLock());

  // Without the flag the transaction byte stays, and is reason enough not to
  // take a read lock.
  table.WriteUnlock(false);
  EXPECT_EQ(table.LockFlags(), kTransFlag);
  EXPECT_FALSE(probe.IsFree(trans_byte));
  EXPECT_FALSE(table.ReadLock());
  // A write lock with its transaction byte is granted even though this object still holds that
  // byte.
  ASSERT_TRUE(table.WriteLock(true));
  table.WriteUnlock(true);
  EXPECT_EQ(table.LockFlags(), 0);
  EXPECT_TRUE(probe.IsFree(trans_byte));

  // Releasing what is not held does nothing.
  table.ReadUnlock();
  table.WriteUnlock(true);
  table.TransUnlock();
  ASSERT_TRUE(table.ReadLock());
  EXPECT_EQ(table.LockFlags(), kReadFlag);
  table.ReadUnlock();

  // The database-wide locks mark every slot, also one listed while they last.
  locks->LockDatabaseTransactions();
  locks->WriteLockDatabase();
  // With both database-wide locks held, each slot shows write and transaction.
  EXPECT_EQ(table.LockFlags(), kWriteFlag | kTransFlag);
  EXPECT_EQ(locks->FindTableSlot("later").LockFlags(), kWriteFlag | kTransFlag);
  locks->UnwriteLockDatabase();
  // Undoing the write lock leaves the transaction flag that the other database lock set.
  EXPECT_EQ(table.LockFlags(), kTransFlag);
  locks->UnlockDatabaseTransactions();
  EXPECT_EQ(locks->FindTableSlot("later").LockFlags(), 0);
}

TEST_F(TableLocksTest, FailedWriteLockGivesBackItsTransactionByte) {
  auto locks = Open();
  // A second lock object in this process conflicts with the first, just as another process would.
  auto other = Open();  // another session of this process, reading "t"
  ASSERT_TRUE(other->FindTableSlot("t").ReadLock());
  TDataTableLocks& table = locks->FindTableSlot("t");
  try {
    table.WriteLock(true);
    ADD_FAILURE() << "a writer got past a reader";
  } catch (const ETESSILEngineError& error) {
    // The error names the table as it appears in the list, and the database by the folder path.
    EXPECT_EQ(error.ErrorCode(), kWriteLockFailed);
    EXPECT_EQ(error.ErrorTable(), "t");
    EXPECT_EQ(error.ErrorDatabase(), folder.Path());
  }
  // The failed attempt leaves no flags and frees the transaction byte, so a transaction lock is
  // granted next.
  EXPECT_EQ(table.LockFlags(), 0);
  TLockProbe probe(LockFile());
  EXPECT_TRUE(probe.IsFree(4294967295LL - 65535 - 2));
  EXPECT_TRUE(table.TransLock());
}

}  // namespace
}  // namespace tessil
