// START TRANSACTION, COMMIT and ROLLBACK run through the query layer: their
// errors, and what a second process sees of the changes made meanwhile.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "consts/error_codes.h"
#include "tests/engine/locking/locking_test_support.h"
#include "tests/sql/ddl_test_support.h"

namespace tessil::test {
namespace {

using ::testing::HasSubstr;

// Every test starts with table t holding one row, a = 1.
class DdlTransactionTest : public DdlTest {
 protected:
  void SetUp() override {
    DdlTest::SetUp();
    Exec("CREATE TABLE t (a INTEGER)");
    Insert("t", {{"1"}});
  }
};

TEST_F(DdlTransactionTest, StatementsOutOfTurnFail) {
  // The cases share one fixture, so a case that leaves a transaction open would change the next
  // one.
  const TExpectedFailure cases[] = {
      {"COMMIT", TESSIL_SQLEXEC,
       "SQL execution error - No transaction in progress for Test database"},
      {"ROLLBACK WORK", TESSIL_SQLEXEC, "No transaction in progress for Test database"},
      {"START TRANSACTION; START TRANSACTION WITH t", TESSIL_SQLEXEC,
       "Transaction already in progress for Test database"},
      {"START TRANSACTION WITH \"../t\"", TESSIL_OSEACCES, "'../t'"},
  };
  ExpectFailures(cases, [this] {
    // ROLLBACK only when a transaction is open, since one without fails, as the first cases show.
    if (folder_object_->InTransaction()) Exec("ROLLBACK");
  });
}

TEST_F(DdlTransactionTest, ATableStatementCommitsTheTransactionFirst) {
  Exec("START TRANSACTION");
  Insert("t", {{"2"}});
  // CREATE TABLE commits the open transaction, so the insert of 2 stays and nothing is left to
  // roll back.
  Exec("CREATE TABLE u (b INTEGER)");
  EXPECT_FALSE(folder_object_->InTransaction());
  EXPECT_EQ(Failure("ROLLBACK").code, TESSIL_SQLEXEC);
  EXPECT_EQ(CountOf("t"), 2);
}

TEST_F(DdlTransactionTest, AnotherProcessSeesTheChangesOnlyOnceCommitted) {
  const std::string folder = folder_.Path();
  // The child counts the rows of t each time it is asked, until told 0.
  TChildProcess child([folder](TChildProcess& self) {
    TDataSession session;
    // The child has its own session on the same folder, so it only sees what has been committed.
    TDataDirectory& database = session.OpenDatabase("Other", folder);
    // A request that does not arrive in time counts as 0 and also ends the loop.
    while (self.Receive(kPatience).value_or(0) != 0) {
      std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(database);
      cursor->SetTableName("t");
      cursor->OpenCursor();
      self.Send(cursor->GetTableRecordCount());
      cursor->CloseCursor();
    }
    session.CloseDatabase(&database);
  });
  const auto rows_elsewhere = [&child] {
    child.Send(1);
    // -1 when the child gives no answer in time, which no row count can equal.
    return child.Receive(kPatience).value_or(-1);
  };
  ASSERT_EQ(rows_elsewhere(), 1);

  Exec("START TRANSACTION");
  Insert("t", {{"2"}, {"3"}});
  EXPECT_EQ(CountOf("t"), 3) << "the session sees its own changes at once";
  EXPECT_EQ(rows_elsewhere(), 1);
  // After COMMIT FLUSH the child's count goes from 1 to 3.
  Exec("COMMIT FLUSH");
  EXPECT_FALSE(folder_object_->InTransaction());
  EXPECT_EQ(rows_elsewhere(), 3);

  // This transaction is limited to t; the ROLLBACK below leaves 3 rows on both sides.
  Exec("START TRANSACTION WITH t");
  Insert("t", {{"4"}});
  EXPECT_EQ(rows_elsewhere(), 3);
  Exec("ROLLBACK");
  EXPECT_EQ(CountOf("t"), 3);
  EXPECT_EQ(rows_elsewhere(), 3);
  // 0 ends the child's loop, so it closes its database.
  child.Send(0);
}

}  // namespace
}  // namespace tessil::test
