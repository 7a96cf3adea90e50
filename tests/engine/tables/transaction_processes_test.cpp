// Transactions as another program sees them: nothing before the commit,
// nothing after a rollback, writers held off by the transaction bytes and
// records kept locked until the end.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "consts/error_codes.h"
#include "engine/locking/data_file_locks.h"
#include "engine/locking/lock_layout.h"
#include "tests/engine/tables/table_process.h"

namespace tessil {
namespace {

using TAsk = TTableProcess::TAsk;
using TTableList = std::optional<std::vector<std::string>>;

// Both kinds of transaction, each on a table of its own.
struct TTransactionKind {
  const char* table;
  bool restricted;
};
constexpr TTransactionKind kKinds[] = {{"Whole", false}, {"Listed", true}};
// Each kind with one way to end it: the whole one commits, the listed one
// rolls back.
struct TEnding {
  TTransactionKind kind;
  bool commit;
};
constexpr TEnding kEndings[] = {{kKinds[0], true}, {kKinds[1], false}};
constexpr uint32_t kFirst = 1;

class TransactionTest : public TableTest {
 protected:
  // The base SetUp runs first because it provides session_ and folder_, which both lines after it
  // use.
  void SetUp() override {
    TableTest::SetUp();
    folder_object_ = &OpenFolder(*session_);
    probe_.emplace(folder_ / "tessil.lck");  // the folder object has made it
  }

  // The listed kind names only its own table, and the whole kind passes nullopt. StartTransaction
  // takes these lists, so the other table is never part of it.
  TTableList TablesOf(const TTransactionKind& kind) const {
    return kind.restricted ? TTableList(std::vector<std::string>{kind.table}) : std::nullopt;
  }
  // Whether another program may take the transaction byte of `slot`.
  bool TransactionByteFree(int32_t slot) const {
    return probe_->IsFree(TLockLayout::OfEngine().TransactionByte(slot));
  }
  bool TransactionByteFree(TDataTable& table) const {
    return TransactionByteFree(table.LockSlot()->Slot());
  }
  // True only when none of the kReservedSlots transaction bytes, starting at
  // DatabaseTransactionStart, is held.
  bool AllTransactionBytesFree() const {
    return probe_->IsFree(TLockLayout::OfEngine().DatabaseTransactionStart(),
                          TLockLayout::kReservedSlots);
  }
  TDataDirectory& Folder() const { return *folder_object_; }
  // Creates and opens table `name` with the value 1 in slot kFirst.
  TDataTable& OpenWithOneRow(const char* name) const {
    // EXPECT rather than ASSERT, because a function that returns a reference cannot use ASSERT.
    CreateCounterTable(Folder(), name);
    TDataTable& table = Folder().OpenTableByName(name, {});
    EXPECT_EQ(InsertRow(table, 1), kFirst);
    return table;
  }

 private:
  // Set in SetUp. Folder() dereferences it, so it is valid only after SetUp.
  TDataDirectory* folder_object_ = nullptr;
  // Optional so that it is built in SetUp, after OpenFolder has made the lock file.
  std::optional<TLockProbe> probe_;
};

TEST_F(TransactionTest, AnotherProcessSeesTheChangesOnlyOnceCommitted) {
  for (const TTransactionKind& kind : kKinds) {
    SCOPED_TRACE(kind.table);
    TDataTable& table = OpenWithOneRow(kind.table);
    TTableProcess other(folder_.Path(), kind.table);

    Folder().StartTransaction(TablesOf(kind));
    const uint32_t second = InsertRow(table, 2);
    UpdateValue(table, kFirst, 10);
    EXPECT_EQ(CountRecords(table), 2u);
    // The other process still sees the single row and its value 1. Its insert fails with
    // TESSIL_WRITELOCK while this process holds the transaction byte.
    EXPECT_EQ(other.Ask(TAsk::kCount), 1);
    EXPECT_EQ(other.Ask(TAsk::kValue, kFirst), 1);
    EXPECT_EQ(other.Ask(TAsk::kInsert, 9), TESSIL_WRITELOCK);

    // An intermediate commit shows everything so far and keeps the bytes.
    Folder().Commit(false, false);
    EXPECT_TRUE(Folder().InTransaction());
    EXPECT_EQ(other.Ask(TAsk::kCount), 2);
    EXPECT_EQ(other.Ask(TAsk::kValue, kFirst), 10);
    EXPECT_EQ(other.Ask(TAsk::kValue, second), 2);
    EXPECT_FALSE(TransactionByteFree(table));
    // The neighbouring slot's byte is free only for the listed kind. The whole transaction holds
    // every byte, and the listed one holds only its table's.
    EXPECT_EQ(TransactionByteFree(table.LockSlot()->Slot() + 1), kind.restricted);
    EXPECT_EQ(other.Ask(TAsk::kInsert, 9), TESSIL_WRITELOCK);
    UpdateValue(table, second, 20);
    // A change made after the intermediate commit stays unseen, so slot `second` still reads 2.
    EXPECT_EQ(other.Ask(TAsk::kValue, second), 2);

    Folder().Commit(/*force_flush=*/true);
    EXPECT_FALSE(Folder().InTransaction());
    EXPECT_TRUE(AllTransactionBytesFree());
    EXPECT_EQ(other.Ask(TAsk::kValue, second), 20);
    EXPECT_EQ(other.Ask(TAsk::kInsert, 3), 0);
    // The other process's insert was the third row.
    EXPECT_EQ(CountRecords(table), 3u);
    Folder().CloseTableObject(table);
  }
}

TEST_F(TransactionTest, ARolledBackTransactionIsGoneForEveryProcess) {
  for (const TTransactionKind& kind : kKinds) {
    SCOPED_TRACE(kind.table);
    TDataTable& table = OpenWithOneRow(kind.table);
    TTableProcess other(folder_.Path(), kind.table);

    Folder().StartTransaction(TablesOf(kind));
    InsertRow(table, 2);
    InsertRow(table, 3);
    UpdateValue(table, kFirst, 10);
    EXPECT_EQ(CountRecords(table), 3u);
    // Rows 1, 2 and 3 took RecordIDs 1 to 3. The other process still reads the committed header,
    // where the next RecordID is 2.
    EXPECT_EQ(table.DataFile().NextRecordID(), 4);
    EXPECT_EQ(other.Ask(TAsk::kCount), 1);
    EXPECT_EQ(other.Ask(TAsk::kNextRecordID), 2);

    Folder().Rollback();
    EXPECT_FALSE(Folder().InTransaction());
    EXPECT_TRUE(AllTransactionBytesFree());
    EXPECT_EQ(CountRecords(table), 1u);
    EXPECT_EQ(table.DataFile().NextRecordID(), 2);
    EXPECT_EQ(ReadValue(table, kFirst), 1);
    // The other process takes the slot and the RecordID the rollback freed.
    EXPECT_EQ(other.Ask(TAsk::kInsert, 5), 0);
    EXPECT_EQ(CountRecords(table), 2u);
    // The freed slot is kFirst + 1 and the freed RecordID is 2, so the counter then moves to 3.
    EXPECT_EQ(ReadValue(table, kFirst + 1), 5);
    EXPECT_EQ(table.DataFile().NextRecordID(), 3);
    Folder().CloseTableObject(table);
  }
}

TEST_F(TransactionTest, ARestrictedTransactionHoldsOffWritersOfItsTablesOnly) {
  CreateCounterTable(Folder(), "Listed");
  CreateCounterTable(Folder(), "Free");
  TDataTable& listed = Folder().OpenTableByName("Listed", {});
  TDataTable& free = Folder().OpenTableByName("Free", {});
  TTableProcess free_writer(folder_.Path(), "Free");
  // Patient, so its insert on Listed waits for the transaction bytes instead of failing at once.
  TTableProcess writer(folder_.Path(), "Listed", /*patient=*/true);

  Folder().StartTransaction(std::vector<std::string>{"Listed"});
  EXPECT_FALSE(TransactionByteFree(listed));
  EXPECT_TRUE(TransactionByteFree(free));
  EXPECT_FALSE(free.InTransaction());
  InsertRow(listed, 1);
  EXPECT_EQ(free_writer.Ask(TAsk::kInsert, 7), 0);
  EXPECT_EQ(CountRecords(free), 1u);
  // A count of 0 shows that the uncommitted row 1 is invisible while the read still succeeds.
  EXPECT_EQ(writer.Ask(TAsk::kCount), 0);  // readers are not held off

  writer.Post(TAsk::kInsert, 2);
  // No answer within kStillWaiting means the writer is blocked on Listed's byte.
  EXPECT_EQ(writer.Answer(kStillWaiting), std::nullopt) << "the writer did not wait";
  InsertRow(listed, 3);
  Folder().Commit();
  EXPECT_EQ(writer.Answer(kPatience), 0);
  EXPECT_EQ(CountRecords(listed), 3u);
  // Our rows took slots 1 and 2, and the writer's value 2 landed in slot 3 once the commit let it
  // through.
  EXPECT_EQ(ReadValue(listed, 3), 2);  // written after the commit
}

TEST_F(TransactionTest, ARecordUnlockedInsideATransactionStaysLockedUntilItsEnd) {
  for (const TEnding& c : kEndings) {
    SCOPED_TRACE(c.kind.table);
    TDataTable& table = OpenWithOneRow(c.kind.table);
    TTableProcess other(folder_.Path(), c.kind.table);

    Folder().StartTransaction(TablesOf(c.kind));
    table.Locks().LockRecord(kFirst);
    table.EndRead();
    EXPECT_EQ(other.Ask(TAsk::kLockRecord, kFirst), TESSIL_RECLOCKFAILED);
    // The unlock inside the transaction is held back, so the other process still cannot lock the
    // record.
    table.Locks().UnlockRecord(kFirst);
    EXPECT_EQ(other.Ask(TAsk::kLockRecord, kFirst), TESSIL_RECLOCKFAILED);
    Folder().Commit(false, false);  // an intermediate commit keeps it too
    EXPECT_EQ(other.Ask(TAsk::kLockRecord, kFirst), TESSIL_RECLOCKFAILED);

    if (c.commit) {
      Folder().Commit();
    } else {
      Folder().Rollback();
    }
    // After either ending the record is free, and the other process locks it and then releases it
    // again.
    EXPECT_EQ(other.Ask(TAsk::kLockRecord, kFirst), 0);
    EXPECT_EQ(other.Ask(TAsk::kUnlockRecord, kFirst), 0);
    Folder().CloseTableObject(table);
  }
}

TEST_F(TransactionTest, ManyRecordLocksKeepEveryRecordFromOthersButNotTheirReaders) {
  // kEscalateAt + 8 rows, so that changing each of them passes the escalation threshold.
  constexpr uint32_t kRows = TDataFileLocks::kEscalateAt + 8;
  // A slot beyond every row, which only an escalated lock can cover.
  constexpr uint32_t kUntouched = kRows + 100;
  constexpr uint32_t kChanged = 2;
  for (const TEnding& c : kEndings) {
    SCOPED_TRACE(c.kind.table);
    TDataTable& table = OpenWithOneRow(c.kind.table);
    // OpenWithOneRow put 1 in slot 1, and slot n gets value n, so slot kChanged holds 2.
    for (uint32_t value = 2; value <= kRows; ++value)
      InsertRow(table, int32_t(value));
    TTableProcess other(folder_.Path(), c.kind.table);

    Folder().StartTransaction(TablesOf(c.kind));
    for (uint32_t slot = 1; slot <= kRows; ++slot)
      IncrementValue(table, slot);
    ASSERT_TRUE(table.Locks().Escalated());
    table.Locks().LockRecord(kFirst);  // still locked when the transaction ends
    // After escalation, both a changed slot and a slot never touched refuse the other process's
    // lock.
    EXPECT_EQ(other.Ask(TAsk::kLockRecord, kChanged), TESSIL_RECLOCKFAILED);
    EXPECT_EQ(other.Ask(TAsk::kLockRecord, kUntouched), TESSIL_RECLOCKFAILED);
    // Readers are not held off: they see the committed value 2 and all kRows rows.
    EXPECT_EQ(other.Ask(TAsk::kValue, kChanged), kChanged);
    EXPECT_EQ(other.Ask(TAsk::kCount), int32_t(kRows));

    if (c.commit) {
      Folder().Commit();
    } else {
      Folder().Rollback();
    }
    EXPECT_FALSE(table.Locks().Escalated());
    // Ending the transaction drops the escalated lock, so both slots can be locked again.
    for (const uint32_t slot : {kChanged, kUntouched}) {
      EXPECT_EQ(other.Ask(TAsk::kLockRecord, int32_t(slot)), 0) << slot;
      EXPECT_EQ(other.Ask(TAsk::kUnlockRecord, int32_t(slot)), 0) << slot;
    }
    // The lock taken after escalation, outside the deferred ones, survives the end until the
    // explicit unlock below.
    EXPECT_EQ(other.Ask(TAsk::kLockRecord, kFirst), TESSIL_RECLOCKFAILED);
    table.Locks().UnlockRecord(kFirst);
    EXPECT_EQ(other.Ask(TAsk::kLockRecord, kFirst), 0);
    EXPECT_EQ(other.Ask(TAsk::kUnlockRecord, kFirst), 0);
    // The increment of slot 2 shows as 3 only after a commit, and stays 2 after a rollback.
    EXPECT_EQ(other.Ask(TAsk::kValue, kChanged), c.commit ? kChanged + 1 : kChanged);
    Folder().CloseTableObject(table);
  }
}

}  // namespace
}  // namespace tessil
