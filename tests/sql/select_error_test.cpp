// What SELECT refuses at execution, with the exact message and the place of
// the offending item.
#include <gtest/gtest.h>

#include "consts/error_codes.h"
#include "tests/expr/expr_test_util.h"
#include "tests/sql/select_test_support.h"

namespace tessil::test {
namespace {

// Two small tables, each created with a single row: emp carries a memo BLOB column, Notes, which
// the ORDER BY and DISTINCT cases need, and dept gives the join, sub-query and set-operation cases
// a second table to name.
class SelectErrorTest : public SelectTest {
 protected:
  void SetUp() override {
    SelectTest::SetUp();
    TTableDefinition emp;
    emp.fields = {MakeField(1, "Id", kTypeInteger), MakeField(2, "Name", kTypeString, 20),
                  MakeField(3, "Notes", kTypeBlob, 0, kSubTypeMemo)};
    // Notes is left NULL in emp's only row, so the BLOB column exists for the checks that refuse
    // it without holding any data.
    MakeTable("emp", emp, {{"1", "Ann", std::nullopt}});
    TTableDefinition dept;
    dept.fields = {MakeField(1, "Id", kTypeInteger), MakeField(2, "Title", kTypeString, 20)};
    MakeTable("dept", dept, {{"10", "Sales"}});
  }

  // The code, message and column of executing `sql`; code 0 when it ran.
  TParseFailure ExecuteFailure(const std::string& sql) {
    // Only ETESSILEngineError is caught here; any other exception leaves this helper and fails the
    // test through gtest.
    try {
      Run(sql);
    } catch (const ETESSILEngineError& error) {
      // The line is returned too, but the cases check only code, detail and column.
      return {error.ErrorCode(), error.ErrorDetail(), error.ErrorLine(), error.ErrorColumn()};
    }
    return {};
  }
};

// column is 1-based and points at the offending item, not at its clause's keyword.
struct TErrorCase {
  const char* sql;
  const char* message;
  uint32_t column;
};

TEST_F(SelectErrorTest, TheSelectListChecksGiveTheirMessages) {
  // Worked column: in "SELECT SUM(Id) FROM emp HAVING SUM(Id) > 1", HAVING starts at 25 and the
  // SUM after it at 32, the expected column. In "SELECT MAX(COUNT(Id))" the nested COUNT at 12 is
  // blamed, not MAX at 8.
  const TErrorCase cases[] = {
      {"SELECT NULL FROM emp", "Invalid column expression", 8},
      {"SELECT Name, COUNT(*) FROM emp",
       "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing", 8},
      {"SELECT Id + SUM(Id) FROM emp GROUP BY Id",
       "Invalid use of non-aggregated column in expression", 8},
      {"SELECT MAX(COUNT(Id)) FROM emp", "Invalid nesting of aggregate functions", 12},
      {"SELECT SUM(Id) FROM emp HAVING SUM(Id) > 1",
       "A GROUP BY clause must exist in order to use the HAVING clause", 32},
      {"SELECT Name FROM emp GROUP BY Name HAVING COUNT(*) > 1",
       "Expression in HAVING clause not found in source columns", 43},
      {"SELECT x.* FROM emp", "Invalid use of column correlation name x", 8},
      {"SELECT Id FROM emp WHERE Id IN (SELECT Id, Title FROM dept)",
       "The number of columns in an IN sub-query cannot be more than 1", 33},
      {"SELECT Id FROM emp UNION SELECT Id, Title FROM dept",
       "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation "
       "must match",
       33},
      {"SELECT Id FROM emp ORDER BY Title", "Invalid ORDER BY column name Title", 29},
      {"SELECT Id FROM emp ORDER BY 2", "Invalid ORDER BY column number 2", 29},
      {"SELECT Notes FROM emp ORDER BY Notes", "Invalid ORDER BY BLOB column name Notes", 32},
      {"SELECT DISTINCT Notes FROM emp", "Invalid DISTINCT BLOB column", 17},
      {"SELECT Id FROM emp GROUP BY Nope", "Invalid GROUP BY column name Nope", 29},
      {"SELECT e.Id FROM emp e WHERE e.Id = 1 AND d.Id = 1",
       "Internal error: table correlation name d referenced in WHERE clause is not defined in "
       "the FROM clause",
       43},
      {"SELECT e.Id FROM emp e JOIN dept d ON e.Id = 1",
       "JOIN clause expression for table d is invalid", 29},
      {"SELECT e.Id FROM emp e JOIN dept d ON d.Id = x.Id JOIN emp x ON x.Id = e.Id",
       "Table correlation name x in JOIN clause expression is invalid", 56},
  };
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.sql);
    const TParseFailure failure = ExecuteFailure(c.sql);
    // Each case, the "Internal error" and JOIN ones included, expects the same parse error code;
    // only the message and column tell them apart.
    EXPECT_EQ(failure.code, TESSIL_SQLPARSE);
    EXPECT_EQ(failure.detail, c.message);
    EXPECT_EQ(failure.column, c.column);
  }
}

TEST_F(SelectErrorTest, UnknownNamesAndTablesFail) {
  EXPECT_EQ(ExecuteFailure("SELECT Nope FROM emp").code, TESSIL_SQLPARSE);
  EXPECT_EQ(ExecuteFailure("SELECT Id FROM emp WHERE d.Id = 1").code, TESSIL_SQLPARSE);
  // For a table that does not exist, only a nonzero code is required, not which one.
  EXPECT_NE(ExecuteFailure("SELECT Id FROM missing").code, 0u);
  // INTO a table that exists: refused, the table kept.
  EXPECT_EQ(ExecuteFailure("SELECT Id INTO dept FROM emp").code, TESSIL_TABLEEXISTS);
  // dept still gives its single original row after the refused SELECT INTO.
  EXPECT_EQ(Query("SELECT Title FROM dept"), std::vector<std::string>{"Sales"});
  // A failed execution leaves no result table behind.
  TDataDirectory& results = session_->OpenDatabase("Results", private_folder_.Path());
  EXPECT_TRUE(results.ListTables().empty());
  session_->CloseDatabase(&results);
}

}  // namespace
}  // namespace tessil::test
