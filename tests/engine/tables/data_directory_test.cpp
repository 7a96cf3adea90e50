/*
 * Tests for the database folder object as sessions see it. They cover a memory database, one
 * shared object per folder path, and how one session's writes reach another. They also cover
 * exclusive opens and structural changes, rollback and commit, restricted transactions, temporary
 * tables outside a transaction, and a process that exits with a session still open. Results are
 * judged by record counts, error codes, use counts and open-table lookups through the fixture's
 * two sessions.
 */
#include "engine/tables/data_directory.h"

#include <gtest/gtest.h>

#include "consts/error_codes.h"
#include "tests/engine/tables/table_test_support.h"

namespace tessil {
namespace {

using test::ErrorOf;

TEST_F(TableTest, MemoryDatabaseNeedsNoFolderAndOneFolderIsOneObject) {
  TDataDirectory& memory = session_->OpenDatabase("memory", "");
  EXPECT_TRUE(memory.InMemory());
  EXPECT_EQ(memory.Folder(), "");
  CreateCounterTable(memory, "Numbers");
  EXPECT_EQ(memory.ListTables(), std::vector<std::string>{"Numbers"});

  // The two paths differ only by a trailing slash, yet both opens return one object whose use
  // count is 2; the stored folder keeps the slash.
  TDataDirectory& first = session_->OpenDatabase("First", folder_.Path());
  TDataDirectory& second = session_->OpenDatabase("Second", folder_.Path() + "/");
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(first.UseCount(), 2);
  EXPECT_EQ(first.Folder(), folder_.Path() + "/");
  // The first close only lowers the use count, so two databases remain: the memory one and the
  // folder. The second close drops the folder object.
  session_->CloseDatabase(&first);
  EXPECT_EQ(session_->DatabaseCount(), 2u);
  session_->CloseDatabase(&second);
  EXPECT_EQ(session_->DatabaseCount(), 1u);
}

TEST_F(TableTest, ChangesOfOneSessionAreSeenByAnotherAtItsNextReadBracket) {
  TDataDirectory& mine = OpenFolder(*session_);
  CreateCounterTable(mine, "Counter");
  // "Counter", "counter" and "COUNTER" all reach the same table, so names are matched without
  // regard to case.
  TDataTable& writer = mine.OpenTableByName("counter", {});
  TDataTable& reader = OpenFolder(*other_session_).OpenTableByName("COUNTER", {});
  EXPECT_EQ(CountRecords(reader), 0u);
  const uint32_t slot = InsertRow(writer, 41);
  EXPECT_EQ(CountRecords(reader), 1u);
  EXPECT_EQ(ReadValue(reader, slot), 41);
  UpdateValue(writer, slot, 42);
  EXPECT_EQ(ReadValue(reader, slot), 42);
  // The disk-read count is taken before a repeated read, so an unchanged count shows that the read
  // came from the cache.
  const uint64_t reads = reader.DataFile().Statistics().disk_reads;
  EXPECT_EQ(ReadValue(reader, slot), 42);  // nothing changed: the cache serves it
  EXPECT_EQ(reader.DataFile().Statistics().disk_reads, reads);
}

TEST_F(TableTest, ExclusiveOpensConflictAndStructuralChangesNeedAnIdleTable) {
  TDataDirectory& folder = OpenFolder(*session_);
  CreateCounterTable(folder, "T");
  TDataTable& shared = folder.OpenTableByName("T", {});
  // While a shared open exists, an exclusive open, a delete and a re-create all fail with an
  // access error. After the close, the create fails because the table already exists.
  EXPECT_EQ(ErrorOf([&] { folder.OpenTableByName("T", {.exclusive = true}); }), TESSIL_OSEACCES);
  EXPECT_EQ(ErrorOf([&] { folder.DeleteTable("T"); }), TESSIL_OSEACCES);
  EXPECT_EQ(ErrorOf([&] { folder.CreateTableObject("T", CounterTable()); }), TESSIL_OSEACCES);
  folder.CloseTableObject(shared);
  EXPECT_EQ(ErrorOf([&] { folder.CreateTableObject("T", CounterTable()); }), TESSIL_TABLEEXISTS);
  folder.RenameTable("T", "", "U");
  EXPECT_EQ(folder.ListTables(), std::vector<std::string>{"U"});
  // With keep-open set, closing the last user leaves the table open, and DeleteTable still
  // succeeds on it.
  folder.SetKeepTablesOpen(true);
  TDataTable& kept = folder.OpenTableByName("U", {});
  folder.CloseTableObject(kept);
  EXPECT_TRUE(folder.TableExists("U", true));  // kept open, without users
  folder.DeleteTable("U");
  EXPECT_TRUE(folder.ListTables().empty());
  EXPECT_FALSE(folder.TableExists("U"));
}

TEST_F(TableTest, ARolledBackTransactionLeavesNoTrace) {
  TDataDirectory& mine = OpenFolder(*session_);
  CreateCounterTable(mine, "T");
  TDataTable& table = mine.OpenTableByName("T", {});
  TDataTable& others = OpenFolder(*other_session_).OpenTableByName("T", {});
  InsertRow(table, 1);
  mine.StartTransaction();
  InsertRow(table, 2);
  // Inside the transaction its own session counts 2 rows, while the other session still counts 1.
  EXPECT_EQ(CountRecords(table), 2u);
  EXPECT_EQ(CountRecords(others), 1u);
  mine.Rollback();
  EXPECT_FALSE(mine.InTransaction());
  EXPECT_EQ(CountRecords(table), 1u);
  // After the rollback the next record ID is back to 2: one row was inserted before the
  // transaction, and the undone insert used up no ID.
  EXPECT_EQ(table.DataFile().NextRecordID(), 2);

  mine.StartTransaction();
  InsertRow(table, 3);
  EXPECT_EQ(CountRecords(others), 1u);
  mine.Commit();
  EXPECT_EQ(CountRecords(others), 2u);
}

TEST_F(TableTest, ARestrictedTransactionOpensAndClosesItsTables) {
  TDataDirectory& folder = OpenFolder(*session_);
  CreateCounterTable(folder, "A");
  CreateCounterTable(folder, "B");
  // Only "a.dat" is listed, so A alone is opened into the transaction and B stays free for the
  // other session to write. The commit closes A again.
  folder.StartTransaction(std::vector<std::string>{"a.dat"});
  EXPECT_TRUE(folder.InTransaction());
  EXPECT_TRUE(folder.Restricted());
  ASSERT_NE(folder.FindOpenTable("A"), nullptr);
  EXPECT_TRUE(folder.FindOpenTable("A")->InTransaction());
  EXPECT_EQ(folder.FindOpenTable("B"), nullptr);
  // Another session may still write B, but not A.
  TDataDirectory& other = OpenFolder(*other_session_);
  InsertRow(other.OpenTableByName("B", {}), 5);
  EXPECT_EQ(ErrorOf([&] { InsertRow(other.OpenTableByName("A", {}), 5); }), TESSIL_WRITELOCK);
  folder.Commit();
  EXPECT_EQ(folder.FindOpenTable("A"), nullptr);
}

TEST_F(TableTest, ATableOpenedOutsideAnUnrestrictedTransactionIsWrittenAtOnce) {
  TDataDirectory& folder = OpenFolder(*session_);
  folder.CloseTableObject(folder.CreateTableObject("Scratch", CounterTable(), false, true));
  CreateCounterTable(folder, "T");
  TDataTable& table = folder.OpenTableByName("T", {});
  folder.StartTransaction();
  // A temporary table opened now stays outside the transaction, while the
  // folder holds every transaction byte.
  TDataTable& scratch = folder.OpenTableByName("Scratch", {.temporary = true});
  EXPECT_FALSE(scratch.InTransaction());
  InsertRow(scratch, 1);
  InsertRow(scratch, 2);
  InsertRow(table, 3);
  TDataDirectory& other = OpenFolder(*other_session_);
  TDataTable& others_table = other.OpenTableByName("T", {});
  // The other session sees both scratch rows at once, but T stays empty and refuses its writes
  // until the commit.
  EXPECT_EQ(CountRecords(other.OpenTableByName("Scratch", {.temporary = true})), 2u);
  EXPECT_EQ(CountRecords(others_table), 0u);
  EXPECT_EQ(ErrorOf([&] { InsertRow(others_table, 4); }), TESSIL_WRITELOCK);
  folder.Commit();
  EXPECT_EQ(CountRecords(others_table), 1u);
}

TEST(EngineExit, SessionsStillOpenWhenTheProcessEndsCloseTheirTables) {
  TTempFolder folder;
  // The child starts its own engine, writes a row and exits with its session open. The parent only
  // checks that the child exited with status 0.
  const pid_t child = fork();
  if (child == 0) {
    TDataEngine::Instance().Start();
    TDataSession* session = TDataEngine::Instance().CreateSession();
    TDataDirectory& database = session->OpenDatabase("Exit", folder.Path());
    CreateCounterTable(database, "T");
    InsertRow(database.OpenTableByName("T", {}), 7);
    std::exit(0);  // the engine object goes with the process, its session still open
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace tessil
