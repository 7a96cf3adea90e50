// Valid statements of every type, each with the type it must be recognised as
// and the text it prints back as (what the parser understood, in a normal
// form). The fuzz target's seed writer reuses the list.
#pragma once

#include "sql/statement_types.h"

namespace tessil::test {

// One case of the table below: an input, the statement kind the parser must report for it, and the
// normalised text it must print back. All three fields are plain pointers to string literals or
// enum values, so the whole list can be built at compile time and shared by tests without any
// setup.
struct TValidStatement {
  // The input as a user could write it. The cases vary what the printer must undo: lower-case
  // keywords ("select * from t"), a trailing semicolon, outer parentheses around a whole query,
  // implicit aliases ("t x"), bracketed or backslashed names ([new table], db\t), long spellings
  // (ASCENDING, MAXIMUM, DESCENDING) and redundant words (ALL before DISTINCT, INNER, DISTINCT
  // after INTERSECT).
  const char* text;
  // The kind the parser must assign, one of the TStatementType enumerators brought in by the
  // using-enum declaration. Kinds with many optional clauses have more than one case, from the
  // shortest form to the fullest, so a change in classification shows up against both.
  TStatementType type;
  // The expected printed form, compared as exact text. The cases pin down these rules: keywords
  // come out upper case, with no trailing semicolon and no outer parentheses; every alias is
  // written with AS; names that need quoting use double quotes ([b c] becomes "b c", and the
  // column named by becomes "by"); each synonym takes one spelling (RIGHT JOIN becomes RIGHT OUTER
  // JOIN, VARBINARY becomes VARBYTES, BOOL becomes BOOLEAN, INT IDENTITY becomes AUTOINC, ADD
  // becomes ADD COLUMN); and default words such as ASC vanish. UNIQUE is moved before NOCASE in
  // CREATE INDEX.
  const char* printed;
};

using enum TStatementType;

// Held as an inline constexpr array, so every translation unit that includes the header shares one
// definition with no static initialisation, and callers can walk it with a range-for or std::size.
// Some cases check that nesting is flattened in print: the doubled parentheses around a join list
// print as the bare list, and INSERT INTO t (SELECT ...) prints without the parentheses.
inline constexpr TValidStatement kValidStatements[] = {
    // --- SELECT ---------------------------------------------------------------
    {"SELECT * FROM t;", Select, "SELECT * FROM t"},
    {"select * from t", Select, "SELECT * FROM t"},
    {"(SELECT a FROM t)", Select, "SELECT a FROM t"},
    {"SELECT @@IDENTITY", Select, "SELECT @@IDENTITY"},
    {"SELECT ALL DISTINCT a b, c AS d, t.* FROM t", Select,
     "SELECT DISTINCT a AS b, c AS d, t.* FROM t"},
    {"SELECT a FROM t x WHERE x.a > 1", Select, "SELECT a FROM t AS x WHERE x.a > 1"},
    {"SELECT a FROM t WHERE a IN (SELECT b FROM u)", Select,
     "SELECT a FROM t WHERE a IN (SELECT b FROM u)"},
    {"SELECT a INTO [new table] FROM \"db\\t\"", Select,
     "SELECT a INTO \"new table\" FROM \"db\\t\""},
    {"SELECT a FROM db\\t AS q EXCLUSIVE, u", Select, "SELECT a FROM \"db\\t\" AS q EXCLUSIVE, u"},
    {"SELECT * FROM ((a JOIN b ON a.x = b.x LEFT OUTER JOIN c ON b.y = c.y)), d RIGHT JOIN e ON "
     "d.z = e.z INNER JOIN f g ON g.k = ?",
     Select,
     "SELECT * FROM a JOIN b ON a.x = b.x LEFT OUTER JOIN c ON b.y = c.y, d RIGHT OUTER JOIN e "
     "ON d.z = e.z JOIN f AS g ON g.k = ?"},
    {"SELECT a, SUM(b) FROM t GROUP BY a, 2 HAVING SUM(b) > 10 ORDER BY a DESC, 2 ASCENDING "
     "NOCASE TOP 10 LOCALE CODE 0 ENCRYPTED WITH 'pw' NOJOINOPTIMIZE JOINOPTIMIZECOSTS",
     Select,
     "SELECT a, SUM(b) FROM t GROUP BY a, 2 HAVING SUM(b) > 10 ORDER BY a DESC, 2 NOCASE TOP 10 "
     "LOCALE CODE 0 ENCRYPTED WITH 'pw' NOJOINOPTIMIZE JOINOPTIMIZECOSTS"},
    {"SELECT a FROM t UNION SELECT b FROM u UNION ALL SELECT c FROM v ORDER BY 1", Select,
     "SELECT a FROM t UNION SELECT b FROM u UNION ALL SELECT c FROM v ORDER BY 1"},
    {"SELECT a FROM t INTERSECT DISTINCT SELECT b FROM u EXCEPT ALL SELECT c FROM v", Select,
     "SELECT a FROM t INTERSECT SELECT b FROM u EXCEPT ALL SELECT c FROM v"},
    {"SELECT a FROM t TOP 5 UNION SELECT b FROM u", Select,
     "SELECT a FROM t TOP 5 UNION SELECT b FROM u"},
    // --- INSERT, UPDATE, DELETE -----------------------------------------------
    {"INSERT INTO t VALUES (1, 'a')", Insert, "INSERT INTO t VALUES (1, 'a')"},
    {"INSERT INTO t x EXCLUSIVE (a, b) VALUES (?, a IS NULL) COMMIT INTERVAL 100 FLUSH;", Insert,
     "INSERT INTO t AS x EXCLUSIVE (a, b) VALUES (?, a IS NULL) COMMIT INTERVAL 100 FLUSH"},
    {"INSERT INTO t (a) SELECT b FROM u WHERE b > 0 COMMIT FLUSH", Insert,
     "INSERT INTO t (a) SELECT b FROM u WHERE b > 0 COMMIT FLUSH"},
    {"INSERT INTO t (SELECT * FROM u)", Insert, "INSERT INTO t SELECT * FROM u"},
    {"UPDATE t SET a = 1, b = b + ? WHERE c IN (1, 2)", Update,
     "UPDATE t SET a = 1, b = b + ? WHERE c IN (1 , 2)"},
    {"UPDATE t x EXCLUSIVE SET a = u.b FROM t x JOIN u ON x.k = u.k WHERE u.c = 1 COMMIT "
     "INTERVAL 5 NOJOINOPTIMIZE JOINOPTIMIZECOSTS",
     Update,
     "UPDATE t AS x EXCLUSIVE SET a = u.b FROM t AS x JOIN u ON x.k = u.k WHERE u.c = 1 COMMIT "
     "INTERVAL 5 NOJOINOPTIMIZE JOINOPTIMIZECOSTS"},
    {"UPDATE t SET a = 1 FROM T y, u WHERE y.k = u.k", Update,
     "UPDATE t AS y SET a = 1 FROM t AS y, u WHERE y.k = u.k"},
    {"DELETE FROM t", Delete, "DELETE FROM t"},
    {"DELETE FROM t x, u WHERE x.a = u.a AND u.b LIKE 'z%' COMMIT FLUSH NOJOINOPTIMIZE", Delete,
     "DELETE FROM t AS x, u WHERE x.a = u.a AND u.b LIKE 'z%' COMMIT FLUSH NOJOINOPTIMIZE"},
    // --- CREATE TABLE, CREATE INDEX, ALTER TABLE -------------------------------
    {"CREATE TABLE t (a INTEGER, b VARCHAR(20))", CreateTable,
     "CREATE TABLE t (a INTEGER, b VARCHAR(20))"},
    {"CREATE TABLE IF NOT EXISTS t (id AUTOINC DESCRIPTION 'key' NOT NULL PRIMARY KEY, name "
     "CHAR(10) NULLABLE UNIQUE DEFAULT 'x' MIN 'a' MAXIMUM 'z' CHARCASE UPPER COMPRESS 6, n "
     "DECIMAL(10, 2) DEFAULT -1.5 MINIMUM +0, d DATE DEFAULT current_date, w WIDECHAR(5), g GUID, "
     "m MEMO, by BYTES(8), vb VARBINARY(4), f FLOAT, k MONEY, s SMALLINT, wd WORD, l LARGEINT, "
     "b BOOL, tm TIME, ts TIMESTAMP, bl BLOB, gr GRAPHIC, i INT IDENTITY)",
     CreateTable,
     "CREATE TABLE IF NOT EXISTS t (id AUTOINC DESCRIPTION 'key' NOT NULL PRIMARY KEY, name "
     "CHAR(10) NULLABLE UNIQUE DEFAULT 'x' MIN 'a' MAX 'z' CHARCASE UPPER COMPRESS 6, n "
     "DECIMAL(10, 2) "
     "DEFAULT -1.5 MIN +0, d DATE DEFAULT CURRENT_DATE, w WIDECHAR(5), g GUID, m MEMO, \"by\" "
     "BYTES(8), vb VARBYTES(4), f FLOAT, k MONEY, s SMALLINT, wd WORD, l LARGEINT, b BOOLEAN, tm "
     "TIME, ts TIMESTAMP, bl BLOB, gr GRAPHIC, i AUTOINC)"},
    {"CREATE TABLE t (a INTEGER, b MEMO, CONSTRAINT pk UNIQUE NOCASE PRIMARY KEY (a DESC, b) "
     "COMPRESS FULL TEXT INDEX (b) STOP WORDS 'the a' SPACE CHARS ',.' + #9 INCLUDE CHARS '-' "
     "DESCRIPTION 'people' INDEX PAGE SIZE 4096 BLOB BLOCK SIZE 1024 LOCALE CODE 0 ENCRYPTED WITH "
     "'secret' USER MAJOR VERSION 2 USER MINOR VERSION 3 LAST AUTOINC 100)",
     CreateTable,
     "CREATE TABLE t (a INTEGER, b MEMO, CONSTRAINT pk UNIQUE NOCASE PRIMARY KEY (a DESC, b) "
     "COMPRESS FULL TEXT INDEX (b) STOP WORDS 'the a' SPACE CHARS ',.' + #9 INCLUDE CHARS '-' "
     "DESCRIPTION 'people' INDEX PAGE SIZE 4096 BLOB BLOCK SIZE 1024 LOCALE CODE 0 ENCRYPTED WITH "
     "'secret' USER MAJOR VERSION 2 USER MINOR VERSION 3 LAST AUTOINC 100)"},
    {"CREATE TABLE t (a INTEGER, PRIMARY KEY (a))", CreateTable,
     "CREATE TABLE t (a INTEGER, PRIMARY KEY (a))"},
    {"CREATE TABLE t (a INTEGER, DESCRIPTION 'd')", CreateTable,
     "CREATE TABLE t (a INTEGER, DESCRIPTION 'd')"},
    {"CREATE INDEX ix ON t (a)", CreateIndex, "CREATE INDEX ix ON t (a)"},
    {"CREATE NOCASE UNIQUE INDEX IF NOT EXISTS ix ON t (a DESCENDING, b ASC) COMPRESS TRAILBYTE",
     CreateIndex,
     "CREATE UNIQUE NOCASE INDEX IF NOT EXISTS ix ON t (a DESC, b) COMPRESS TRAILBYTE"},
    {"ALTER TABLE t ADD c INTEGER", AlterTable, "ALTER TABLE t ADD COLUMN c INTEGER"},
    {"ALTER TABLE IF EXISTS t ADD COLUMN IF NOT EXISTS c VARCHAR(5) AT 2 NOT NULL, REDEFINE d e "
     "SMALLINT AT 1 DEFAULT 0, REDEFINE COLUMN IF EXISTS f INTEGER, REDEFINE g DESCRIPTION 'x', "
     "DROP h, DROP COLUMN IF EXISTS i, DROP CONSTRAINT pk PRIMARY KEY, ADD PRIMARY KEY (a) "
     "DESCRIPTION 'y' NOBACKUP",
     AlterTable,
     "ALTER TABLE IF EXISTS t ADD COLUMN IF NOT EXISTS c VARCHAR(5) AT 2 NOT NULL, REDEFINE "
     "COLUMN d e SMALLINT AT 1 DEFAULT 0, REDEFINE COLUMN IF EXISTS f INTEGER, REDEFINE COLUMN g "
     "DESCRIPTION 'x', DROP COLUMN h, DROP COLUMN IF EXISTS i, DROP CONSTRAINT pk PRIMARY KEY, "
     "ADD PRIMARY KEY (a) DESCRIPTION 'y' NOBACKUP"},
    {"ALTER TABLE t REDEFINE NOCASE PRIMARY KEY (a, b), DROP PRIMARY KEY", AlterTable,
     "ALTER TABLE t REDEFINE NOCASE PRIMARY KEY (a, b), DROP PRIMARY KEY"},
    // --- the other statements ---------------------------------------------------
    {"EMPTY TABLE t", EmptyTable, "EMPTY TABLE t"},
    {"OPTIMIZE TABLE IF EXISTS t ON ix NOBACKUP", OptimizeTable,
     "OPTIMIZE TABLE IF EXISTS t ON ix NOBACKUP"},
    {"EXPORT TABLE t TO \"file.txt\"", ExportTable, "EXPORT TABLE t TO \"file.txt\""},
    {"EXPORT TABLE IF EXISTS t EXCLUSIVE TO [c:\\out.csv] DELIMITER ';' WITH HEADERS COLUMNS (a, "
     "[b c]) DATE 'yyyy-mm-dd' TIME 'hh:mm' DECIMAL ','",
     ExportTable,
     "EXPORT TABLE IF EXISTS t EXCLUSIVE TO \"c:\\out.csv\" DELIMITER ';' WITH HEADERS COLUMNS "
     "(a, \"b c\") DATE 'yyyy-mm-dd' TIME 'hh:mm' DECIMAL ','"},
    {"IMPORT TABLE t FROM in_file DELIMITER #9", ImportTable,
     "IMPORT TABLE t FROM in_file DELIMITER #9"},
    {"VERIFY TABLE t", VerifyTable, "VERIFY TABLE t"},
    {"REPAIR TABLE IF EXISTS t FORCEINDEXREBUILD", RepairTable,
     "REPAIR TABLE IF EXISTS t FORCEINDEXREBUILD"},
    {"UPGRADE TABLE t", UpgradeTable, "UPGRADE TABLE t"},
    {"DROP TABLE IF EXISTS t", DropTable, "DROP TABLE IF EXISTS t"},
    {"RENAME TABLE t TO u", RenameTable, "RENAME TABLE t TO u"},
    {"DROP INDEX t.ix", DropIndex, "DROP INDEX t.ix"},
    {"DROP INDEX IF EXISTS t", DropIndex, "DROP INDEX IF EXISTS t"},
    {"START TRANSACTION", StartTransaction, "START TRANSACTION"},
    {"START TRANSACTION WITH t, u", StartTransaction, "START TRANSACTION WITH t, u"},
    {"ROLLBACK WORK", Rollback, "ROLLBACK WORK"},
    {"COMMIT", Commit, "COMMIT"},
    {"COMMIT WORK FLUSH;", Commit, "COMMIT WORK FLUSH"},
};

}  // namespace tessil::test
