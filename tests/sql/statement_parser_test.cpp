// Valid statements: what each is recognised as, the parts it yields, and that
// its printed form parses again to the same statement.
#include <gtest/gtest.h>

#include <string>

#include "consts/data_types.h"
#include "sql/sql_text.h"
#include "sql_test_util.h"
#include "valid_statements.h"

namespace tessil::test {
namespace {

const TDataQuery& Prepared(TQueryStatement& statement, std::string_view text) {
  statement.Prepare(text, 1, 1);
  return *statement.Query();
}

// Round trip for each entry of kValidStatements: type and printed text must match the entry, and
// the printed text must parse again, print identically and yield the same parameter count.
// ASSERT_EQ ends the whole test at the first entry that fails to parse, so later checks never read
// the query of a failed Prepare.
TEST(StatementParser, ValidStatementsGiveTheirTypeAndPrintBackTheSame) {
  for (const TValidStatement& valid : kValidStatements) {
    SCOPED_TRACE(valid.text);
    TQueryStatement statement(nullptr);
    const TParseFailure failure = PrepareFailure(statement, valid.text);
    ASSERT_EQ(failure.code, 0) << failure.detail << " at " << failure.line << ":" << failure.column;
    EXPECT_EQ(statement.Type(), valid.type);
    // The printed form may differ from valid.text; what must hold is that it is a fixed point,
    // printing the same after being parsed again.
    const std::string printed = StatementText(*statement.Query());
    EXPECT_EQ(printed, valid.printed);
    TQueryStatement again(nullptr);
    const TParseFailure reparse = PrepareFailure(again, printed);
    ASSERT_EQ(reparse.code, 0) << reparse.detail;
    EXPECT_EQ(StatementText(*again.Query()), printed);
    EXPECT_EQ(again.Params().size(), statement.Params().size());
  }
}

// Statement type numbers map to names: 1 is SELECT, 16 CREATE INDEX, 22 RESTORE, and both 0 and 23
// give UNKNOWN.
TEST(StatementParser, StatementTypeNames) {
  EXPECT_EQ(StatementTypeName(1), "SELECT");
  EXPECT_EQ(StatementTypeName(16), "CREATE INDEX");
  EXPECT_EQ(StatementTypeName(22), "RESTORE");
  EXPECT_EQ(StatementTypeName(0), "UNKNOWN");
  EXPECT_EQ(StatementTypeName(23), "UNKNOWN");
}

TEST(StatementParser, SelectParts) {
  TQueryStatement statement(nullptr);
  const TDataQuery& query = Prepared(
      statement,
      "SELECT a x, b FROM t, u v LEFT JOIN w ON v.k = w.k\nWHERE a = ? GROUP BY a ORDER BY b DESC");
  ASSERT_EQ(query.columns.size(), 2u);
  EXPECT_EQ(query.columns[0].text, "a");
  EXPECT_EQ(query.columns[0].alias->column_name, "x");
  ASSERT_EQ(query.sources.size(), 3u);
  EXPECT_EQ(query.sources[1].table_name, "u");
  EXPECT_EQ(query.sources[1].correlation_name, "v");
  EXPECT_EQ(query.sources[2].number, 3u);
  ASSERT_EQ(query.joins.size(), 1u);
  EXPECT_EQ(query.joins[0].type, TJoinType::LeftOuter);
  EXPECT_EQ(query.joins[0].source_number, 3u);
  EXPECT_EQ(query.where->line, 2u);
  EXPECT_EQ(statement.Params().size(), 1u);
  ASSERT_EQ(query.order_by.size(), 1u);
  EXPECT_TRUE(query.order_by[0].descending);
  EXPECT_EQ(query.text,
            "SELECT a x, b FROM t, u v LEFT JOIN w ON v.k = w.k\nWHERE a = ? GROUP BY a "
            "ORDER BY b DESC");
}

// A subquery without ORDER BY is given one that orders by the literal column number 1 and is
// flagged implicit; it links back to the outer query, and the IN expression's second argument
// points at it.
TEST(StatementParser, SubQueryGetsOrderByFirstColumnAndKeepsItsParent) {
  TQueryStatement statement(nullptr);
  const TDataQuery& query = Prepared(statement, "SELECT a FROM t WHERE a IN (SELECT b FROM u)");
  ASSERT_EQ(query.SubQueries().size(), 1u);
  const TDataQuery& sub_query = *query.SubQueries()[0];
  EXPECT_TRUE(sub_query.is_sub_query);
  EXPECT_EQ(sub_query.Parent(), &query);
  EXPECT_EQ(sub_query.text, "SELECT b FROM u");
  ASSERT_EQ(sub_query.order_by.size(), 1u);
  EXPECT_TRUE(sub_query.order_implicit);
  EXPECT_EQ(sub_query.order_by[0].expression->text, "1");
  EXPECT_EQ(query.where->args[1]->query, &sub_query);
}

// Live request and row limit are set once, before Prepare, and stay on the statement across later
// Prepares, yet take effect only on a plain SELECT: SELECT INTO is not live, and DELETE gets no
// row limit but names its table as the target.
TEST(StatementParser, LiveRequestAndRowLimitGoToASelectOnly) {
  TQueryStatement statement(nullptr);
  statement.SetRequestLive(true);
  statement.SetRowLimit(10);
  EXPECT_TRUE(Prepared(statement, "SELECT * FROM t").row_limit.has_value());
  EXPECT_TRUE(statement.Live());
  EXPECT_TRUE(statement.SelectStar());
  Prepared(statement, "SELECT * INTO u FROM t");
  EXPECT_FALSE(statement.Live());
  const TDataQuery& delete_query = Prepared(statement, "DELETE FROM t");
  EXPECT_FALSE(statement.Live());
  EXPECT_FALSE(delete_query.row_limit.has_value());
  EXPECT_EQ(statement.TargetTable(), "t");
}

// Statements that change a table name it as the target: for DROP INDEX the table part before the
// dot, for RENAME the old name; SELECT and COMMIT give an empty target.
TEST(StatementParser, TargetTableOfEveryKind) {
  const std::pair<const char*, const char*> cases[] = {
      {"INSERT INTO a VALUES (1)", "a"}, {"UPDATE b SET x = 1", "b"}, {"DROP INDEX c.ix", "c"},
      {"RENAME TABLE d TO e", "d"},      {"SELECT * FROM f", ""},     {"COMMIT", ""},
  };
  for (const auto& [text, target] : cases) {
    TQueryStatement statement(nullptr);
    Prepared(statement, text);
    EXPECT_EQ(statement.TargetTable(), target) << text;
  }
}

// With no column list the insert gets a single target column named *, while both values are kept.
TEST(StatementParser, InsertWithoutColumnListTargetsEveryColumn) {
  TQueryStatement statement(nullptr);
  const TDataQuery& query = Prepared(statement, "INSERT INTO t VALUES (1, 'a')");
  ASSERT_EQ(query.update_fields.size(), 1u);
  EXPECT_EQ(query.update_fields[0].column->column_name, "*");
  EXPECT_EQ(query.update_values.size(), 2u);
}

// Sizes come from the type arguments: CHAR, WIDECHAR and VARBYTES give their lengths, DECIMAL(12,
// 3) a scale of 3, GUID and INTEGER IDENTITY are told apart by sub_type, and the default is kept
// as the text -5.
TEST(StatementParser, ColumnSizesComeFromTheirTypes) {
  TQueryStatement statement(nullptr);
  const TDataQuery& query = Prepared(
      statement,
      "CREATE TABLE t (a CHAR(10), b WIDECHAR(5), c VARBYTES(7), d DECIMAL(12, 3), e GUID, f "
      "INTEGER IDENTITY DEFAULT -5)");
  ASSERT_EQ(query.fields.size(), 6u);
  EXPECT_EQ(query.fields[0].size, 10u);
  EXPECT_EQ(query.fields[1].size, 5u);
  EXPECT_EQ(query.fields[2].size, 7u);
  EXPECT_EQ(query.fields[3].scale, 3u);
  EXPECT_EQ(query.fields[4].type->sub_type, kSubTypeGuid);
  EXPECT_EQ(query.fields[5].type->sub_type, kSubTypeAutoInc);
  EXPECT_EQ(query.fields[5].default_value, "-5");
}

// SPACE CHARS takes a constant expression evaluated during Prepare: a space, #9 as a tab and
// UPPER('x') give the three characters " \tX".
TEST(StatementParser, ConstantClausesAreEvaluated) {
  TQueryStatement statement(nullptr);
  const TDataQuery& query = Prepared(
      statement, "CREATE TABLE t (a MEMO, TEXT INDEX (a) SPACE CHARS ' ' + #9 + UPPER('x'))");
  EXPECT_EQ(query.table_options.space_chars, " \tX");
}

// After REDEFINE and a column, a bare type word such as INTEGER is the new type with no rename,
// while the bracketed [integer] is a name, so b is renamed to integer and DATE is its type.
TEST(StatementParser, RedefineTakesATypeNameAsTheNewType) {
  TQueryStatement statement(nullptr);
  const TDataQuery& query =
      Prepared(statement, "ALTER TABLE t REDEFINE a INTEGER, REDEFINE b [integer] DATE");
  EXPECT_EQ(query.actions[0].field.new_name, "");
  ASSERT_NE(query.actions[0].field.type, nullptr);
  EXPECT_EQ(query.actions[1].field.new_name, "integer");
}

// ALTER actions keep their order and kind: REDEFINE d e renames without a type, AT 2 sets the
// position, and key field order and constraint name are kept. The same statement is then reused
// for an index whose DUPBYTE maps to kDuplicate and whose table name db\t, backslash included,
// becomes the target.
TEST(StatementParser, AlterActionsAndIndexParts) {
  TQueryStatement statement(nullptr);
  const TDataQuery& alter =
      Prepared(statement,
               "ALTER TABLE t ADD c INTEGER AT 2, REDEFINE d e, DROP f, ADD PRIMARY KEY (a DESC), "
               "REDEFINE CONSTRAINT k PRIMARY KEY (b), DROP PRIMARY KEY");
  const TAlterKind kinds[] = {TAlterKind::AddColumn,          TAlterKind::RedefineColumn,
                              TAlterKind::DropColumn,         TAlterKind::AddPrimaryKey,
                              TAlterKind::RedefinePrimaryKey, TAlterKind::DropPrimaryKey};
  ASSERT_EQ(alter.actions.size(), std::size(kinds));
  for (size_t i = 0; i < std::size(kinds); ++i)
    EXPECT_EQ(alter.actions[i].kind, kinds[i]) << i;
  EXPECT_EQ(alter.actions[0].field.position, 2u);
  EXPECT_EQ(alter.actions[1].field.new_name, "e");
  EXPECT_EQ(alter.actions[1].field.type, nullptr);
  EXPECT_TRUE(alter.actions[3].key.fields[0].descending);
  EXPECT_EQ(alter.actions[4].key.name, "k");

  const TDataQuery& index =
      Prepared(statement, "CREATE NOCASE INDEX ix ON db\\t (a, b DESC) COMPRESS DUPBYTE");
  ASSERT_EQ(index.indexes.size(), 1u);
  EXPECT_TRUE(index.indexes[0].no_case);
  EXPECT_FALSE(index.indexes[0].unique);
  EXPECT_EQ(index.indexes[0].fields.size(), 2u);
  EXPECT_EQ(index.indexes[0].compression, TKeyCompression::kDuplicate);
  EXPECT_EQ(statement.TargetTable(), "db\\t");
}

TEST(StatementParser, StatementStartingElsewhereReportsTheRightPlace) {
  TQueryStatement statement(nullptr);
  try {
    statement.Prepare("SELECT *\n  FROM", 5, 10);
    FAIL();
  } catch (const ETESSILEngineError& error) {
    EXPECT_EQ(error.ErrorDetail(), "Missing table name in SELECT SQL statement");
    EXPECT_EQ(error.ErrorLine(), 6u);
    EXPECT_EQ(error.ErrorColumn(), 7u);
  }
  EXPECT_FALSE(statement.Prepared());
  statement.Prepare("SELECT * FROM t", 1, 1);
  EXPECT_TRUE(statement.Prepared());
}

}  // namespace
}  // namespace tessil::test
