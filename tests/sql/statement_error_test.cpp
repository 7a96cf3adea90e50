// Invalid statements: each fails with its exact message, line and column, and
// the statement can be prepared again afterwards.
#include <gtest/gtest.h>

#include <string>

#include "consts/error_codes.h"
#include "sql_test_util.h"

namespace tessil::test {
namespace {

// One invalid statement with the parse failure it must give: the exact detail text, and the line
// and column that PrepareFailure reports, both counted from 1.
struct TErrorCase {
  // Kept as a C string so the same value goes to SCOPED_TRACE and to PrepareFailure as written.
  const char* text;
  // A std::string so the opening-word cases can be built at run time from kStatementWords.
  std::string message;
  uint32_t line;
  // A wrong token is reported where it starts ("CREATE " is 7 characters, so VIEW is at column 8),
  // and a missing part just past the end of the text ("SELECT a FROM t WHERE" is 21 characters, so
  // the missing expression is at column 22).
  uint32_t column;
};

// The opening words that both the unknown-first-word message and the empty-text message must
// quote, in exactly this order and punctuation.
constexpr const char* kStatementWords =
    "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, IMPORT, "
    "VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT";

// Each case is prepared on a fresh statement and, beyond the message, must leave that statement
// unprepared with no parameters.
TEST(StatementError, InvalidStatementsGiveMessageLineAndColumn) {
  // Only the FOO case uses this; the found word is quoted as written, without quote marks.
  const std::string not_a_statement =
      std::string("Expected ") + kStatementWords + " but instead found FOO in SQL statement";
  // Cases that fail before the statement kind is settled (FOO, empty text, CREATE VIEW, DROP VIEW,
  // EMPTY t, START t, CREATE UNIQUE ix) report just "in SQL statement", the others name their
  // kind. Position matters: TOP right after SELECT is not taken as a limit, so 10 is the
  // unexpected token, while TOP after the table must be followed by an Integer, and 99999999999 is
  // rejected as one even though it is all digits.
  const TErrorCase cases[] = {
      {"FOO", not_a_statement, 1, 1},
      {"", std::string("Missing ") + kStatementWords + " in SQL statement", 1, 1},
      {"CREATE VIEW v",
       "Expected TABLE, INDEX, UNIQUE, or NOCASE but instead found VIEW in SQL "
       "statement",
       1, 8},
      {"DROP VIEW v", "Expected TABLE or INDEX but instead found VIEW in SQL statement", 1, 6},
      {"EMPTY t", "Expected TABLE but instead found t in SQL statement", 1, 7},
      {"START t", "Expected TRANSACTION but instead found t in SQL statement", 1, 7},
      {"SELECT * FROM t; SELECT * FROM u",
       "Expected end of statement but instead found SELECT in SELECT SQL statement", 1, 18},
      {"SELECT a FROM t x y",
       "Expected end of statement but instead found y in SELECT SQL "
       "statement",
       1, 19},
      {"SELECT *\n  FROM", "Missing table name in SELECT SQL statement", 2, 7},
      {"SELECT * FROM a FULL OUTER JOIN b ON a.x = b.x",
       "Invalid expression FULL found in SELECT SQL statement", 1, 17},
      {"SELECT a FROM t ORDER BY a UNION SELECT b FROM u",
       "Invalid expression UNION found in SELECT SQL statement", 1, 28},
      {"SELECT TOP 10 a FROM t", "Expected FROM but instead found 10 in SELECT SQL statement", 1,
       12},
      {"SELECT a FROM t HAVING a LIKE 'x'", "Invalid expression LIKE found in SELECT SQL statement",
       1, 26},
      {"SELECT a FROM t HAVING a BETWEEN 1 AND 2",
       "Invalid expression BETWEEN found in SELECT SQL statement", 1, 26},
      {"SELECT a FROM t JOIN u ON t.a IN (SELECT b FROM v)",
       "Invalid expression SELECT found in SELECT SQL statement", 1, 35},
      {"SELECT a FROM t WHERE b IN (SELECT c INTO x FROM u)",
       "Invalid expression INTO found in SELECT SQL statement", 1, 38},
      {"SELECT a FROM t JOIN u", "Missing ON in SELECT SQL statement", 1, 23},
      {"SELECT a FROM t GROUP a", "Expected BY but instead found a in SELECT SQL statement", 1, 23},
      {"SELECT a FROM t WHERE", "Missing expression in SELECT SQL statement", 1, 22},
      {"(SELECT a FROM t", "Missing ) in SELECT SQL statement", 1, 17},
      {"SELECT a FROM t TOP x", "Expected Integer but instead found x in SELECT SQL statement", 1,
       21},
      {"SELECT a FROM t TOP 99999999999",
       "Expected Integer but instead found 99999999999 in SELECT SQL statement", 1, 21},
      {"SELECT a FROM t LOCALE CODE 99999",
       "Expected locale code but instead found 99999 in SELECT SQL statement", 1, 29},
      {"SELECT a FROM t LOCALE nowhere",
       "Expected locale constant but instead found nowhere in SELECT SQL statement", 1, 24},
      {"SELECT a FROM t ENCRYPTED WITH pw",
       "Expected String but instead found pw in SELECT SQL statement", 1, 32},
      {"SELECT a FROM t, t", "Duplicate table or table correlation name t in SELECT SQL statement",
       1, 15},
      {"SELECT a FROM t u, v U",
       "Duplicate table or table correlation name u in SELECT SQL statement", 1, 15},
      {"SELECT a FROM t AS 5",
       "Expected table correlation name but instead found 5 in SELECT SQL statement", 1, 20},
      // SET is not a clause word here: it names the table.
      {"INSERT INTO t SET a = 1",
       "Expected VALUES or SELECT but instead found a in INSERT SQL statement", 1, 19},
      {"INSERT t VALUES (1)", "Expected INTO but instead found t in INSERT SQL statement", 1, 8},
      {"INSERT INTO t (SELECT a FROM u", "Missing ) in INSERT SQL statement", 1, 31},
      {"UPDATE t SET a = 1 FROM u",
       "Expected UPDATE table name but instead found u in UPDATE SQL statement", 1, 25},
      {"UPDATE t x SET a = 1 FROM t y",
       "Expected UPDATE table correlation name but instead found y in UPDATE SQL statement", 1, 27},
      {"UPDATE t SET a 1", "Expected = but instead found 1 in UPDATE SQL statement", 1, 16},
      {"UPDATE SET a = 1", "Expected SET but instead found = in UPDATE SQL statement", 1, 14},
      {"DELETE FROM t COMMIT NOW",
       "Expected INTERVAL and/or FLUSH but instead found NOW in DELETE SQL statement", 1, 22},
      {"CREATE TABLE t (a INTEGER, b VARCHAR)",
       "Expected ( but instead found ) in CREATE TABLE SQL statement", 1, 37},
      {"CREATE TABLE t (a VARCHAR(0))",
       "Length argument must be greater than 0 and less than or equal to 512", 1, 27},
      {"CREATE TABLE t (a)",
       "Expected SQL data type but instead found ) in CREATE TABLE SQL statement", 1, 18},
      {"CREATE TABLE t (SUM INTEGER)", "Invalid expression SUM found in CREATE TABLE SQL statement",
       1, 17},
      {"CREATE TABLE t (a INTEGER NOT b)",
       "Expected NULL but instead found b in CREATE TABLE SQL statement", 1, 31},
      {"CREATE TABLE t (a INTEGER CHARCASE MIXED)",
       "Expected UPPER, LOWER, or NOCHANGE but instead found MIXED in CREATE TABLE SQL statement",
       1, 36},
      {"CREATE TABLE t (a INTEGER DEFAULT a)",
       "Expected default expression but instead found a in CREATE TABLE SQL statement", 1, 35},
      {"CREATE TABLE t (a INTEGER MIN -x)",
       "Expected minimum expression but instead found x in CREATE TABLE SQL statement", 1, 32},
      {"CREATE TABLE t (a INTEGER MAX)",
       "Expected maximum expression but instead found ) in CREATE TABLE SQL statement", 1, 30},
      {"CREATE TABLE t (a INTEGER, PRIMARY KEY (a) COMPRESS ALL)",
       "Expected FULL, DUPBYTE, TRAILBYTE, or NONE but instead found ALL in CREATE TABLE SQL "
       "statement",
       1, 53},
      {"CREATE TABLE t (a INTEGER, USER MID VERSION 1)",
       "Expected MAJOR or MINOR but instead found MID in CREATE TABLE SQL statement", 1, 33},
      {"CREATE TABLE t (a INTEGER, INDEX PAGE SIZE 10)",
       "Expected SQL data type but instead found PAGE in CREATE TABLE SQL statement", 1, 34},
      {"CREATE TABLE t (a MEMO, TEXT INDEX (a) STOP WORDS 5)",
       "Expected NULL, String, FixedChar, or GUID expression but instead found 5 in CREATE TABLE "
       "SQL statement",
       1, 51},
      {"CREATE TABLE IF t (a INTEGER)",
       "Expected EXISTS or NOT but instead found t in CREATE TABLE SQL statement", 1, 17},
      {"CREATE TABLE IF EXISTS t (a INTEGER)",
       "Expected NOT but instead found EXISTS in CREATE TABLE SQL statement", 1, 17},
      {"CREATE INDEX 5 ON t (a)",
       "Expected index name but instead found 5 in CREATE INDEX SQL statement", 1, 14},
      {"CREATE UNIQUE ix ON t (a)", "Expected INDEX but instead found ix in SQL statement", 1, 15},
      {"ALTER TABLE t RENAME a",
       "Expected ADD, DROP, or REDEFINE but instead found RENAME in ALTER TABLE SQL statement", 1,
       15},
      {"ALTER TABLE t DROP CONSTRAINT pk KEY",
       "Expected PRIMARY but instead found KEY in ALTER TABLE SQL statement", 1, 34},
      {"DROP TABLE IF t", "Expected EXISTS or NOT but instead found t in DROP TABLE SQL statement",
       1, 15},
      {"DROP TABLE IF NOT EXISTS t",
       "Expected EXISTS but instead found NOT in DROP TABLE SQL statement", 1, 15},
      {"DROP INDEX t.(", "Expected index name but instead found ( in DROP INDEX SQL statement", 1,
       14},
      {"EXPORT TABLE t TO 'file.txt'",
       "Expected file name but instead found 'file.txt' in EXPORT TABLE SQL statement", 1, 19},
      {"EXPORT TABLE t TO f DATE yyyy",
       "Expected date format string but instead found yyyy in EXPORT TABLE SQL statement", 1, 26},
      {"EXPORT TABLE t TO f TIME 5",
       "Expected time format string but instead found 5 in EXPORT TABLE SQL statement", 1, 26},
      {"IMPORT TABLE t FROM f COLUMNS (1)",
       "Expected column name but instead found 1 in IMPORT TABLE SQL statement", 1, 32},
      {"IMPORT TABLE t FROM f DELIMITER ''",
       "Expected String but instead found '' in IMPORT TABLE SQL statement", 1, 33},
      {"RENAME TABLE t u", "Expected TO but instead found u in RENAME TABLE SQL statement", 1, 16},
      {"COMMIT WORK NOW", "Expected end of statement but instead found NOW in COMMIT SQL statement",
       1, 13},
  };
  // SCOPED_TRACE prints the statement text beside any mismatch, since every case shares these
  // EXPECT lines.
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    // No database is given, so every case must fail within Prepare itself; a new statement per
    // case keeps one failure from leaking into the next.
    TQueryStatement statement(nullptr);
    // A case that prepares without error comes back with code 0 and fails the code check below.
    const TParseFailure failure = PrepareFailure(statement, c.text);
    EXPECT_EQ(failure.code, TESSIL_SQLPARSE);
    EXPECT_EQ(failure.detail, c.message);
    EXPECT_EQ(failure.line, c.line);
    EXPECT_EQ(failure.column, c.column);
    // A failed Prepare must leave no half-prepared state: Prepared stays false and parameters
    // collected before the error point are gone.
    EXPECT_FALSE(statement.Prepared());
    EXPECT_TRUE(statement.Params().empty());
  }
}

// The text has two ? markers before a dangling + that makes it fail; neither marker may survive,
// and the same statement object must then prepare the valid version and count exactly 2.
TEST(StatementError, ParametersOfAFailedStatementAreDropped) {
  TQueryStatement statement(nullptr);
  EXPECT_EQ(PrepareFailure(statement, "UPDATE t SET a = ? WHERE b = ? +").code, TESSIL_SQLPARSE);
  EXPECT_TRUE(statement.Params().empty());
  statement.Prepare("UPDATE t SET a = ? WHERE b = ?", 1, 1);
  EXPECT_EQ(statement.Params().size(), 2u);
}

// Nests 400 IN subqueries and never closes a parenthesis; the statement must end in the engine's
// parse error code and no other outcome, and the message is not checked.
TEST(StatementError, DeepNestingFailsCleanly) {
  std::string text = "SELECT a FROM t WHERE ";
  // Each round adds one level: an IN subquery whose WHERE opens the next.
  for (int i = 0; i < 400; ++i)
    text += "a IN (SELECT a FROM t WHERE ";
  text += "a = 1";
  TQueryStatement statement(nullptr);
  EXPECT_EQ(PrepareFailure(statement, text).code, TESSIL_SQLPARSE);
}

}  // namespace
}  // namespace tessil::test
