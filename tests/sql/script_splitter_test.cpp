// Splitting scripts into statements: where ";" ends one and where it does
// not, the positions handed to the parser, and what is left unfinished.
#include "sql/script_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessil::test {
namespace {

struct TSplitCase {
  const char* script;
  std::vector<TScriptStatement> statements;  // the unterminated last one included
};

TEST(ScriptSplitter, SplitsAtSemicolonsOutsideQuotesCommentsAndBrackets) {
  const std::vector<TSplitCase> cases = {
      {"", {}},
      {" ;; \n ; ", {}},
      {"SELECT 1", {{"SELECT 1", 1, 1}}},
      {"SELECT 1;SELECT 2;", {{"SELECT 1", 1, 1}, {"SELECT 2", 1, 10}}},
      {"  SELECT 1 ;\n\n   SELECT 2  ", {{"SELECT 1", 1, 3}, {"SELECT 2", 3, 4}}},
      {"SELECT 'a;b''c;' FROM t;", {{"SELECT 'a;b''c;' FROM t", 1, 1}}},
      {"SELECT \"x;\"\"y\" FROM [a;b];", {{"SELECT \"x;\"\"y\" FROM [a;b]", 1, 1}}},
      {"-- a; comment\nSELECT 1; -- after;\n", {{"SELECT 1", 2, 1}}},
      {"/* one;\ntwo; */ SELECT /* ; */ 1;", {{"SELECT /* ; */ 1", 2, 9}}},
      {"SELECT 1 -- the end; of it", {{"SELECT 1 -- the end; of it", 1, 1}}},
      {"SELECT 1;\r\nSELECT 2", {{"SELECT 1", 1, 1}, {"SELECT 2", 2, 1}}},
      // An unclosed quote ends at the line break: the parser reports it.
      {"SELECT 'open\n; SELECT 2", {{"SELECT 'open", 1, 1}, {"SELECT 2", 2, 3}}},
      {"SELECT [open\n;x", {{"SELECT [open", 1, 1}, {"x", 2, 2}}},
      // An unclosed block comment runs to the end.
      {"SELECT 1 /* ; ", {{"SELECT 1 /* ;", 1, 1}}},
      {"SELECT 'ünï;cødé' ; SELECT 2", {{"SELECT 'ünï;cødé'", 1, 1}, {"SELECT 2", 1, 25}}},
  };
  for (const TSplitCase& split_case : cases) {
    SCOPED_TRACE(split_case.script);
    EXPECT_EQ(ScriptStatements(split_case.script), split_case.statements);
  }
}

TEST(ScriptSplitter, KeepsTheUnfinishedStatementApart) {
  TScriptSplit split = SplitScript("SELECT 1; SELECT\n  2");
  ASSERT_EQ(split.complete.size(), 1u);
  EXPECT_EQ(split.rest, (TScriptStatement{"SELECT\n  2", 1, 11}));

  split = SplitScript("SELECT 1;  -- nothing after\n");
  EXPECT_EQ(split.complete.size(), 1u);
  EXPECT_TRUE(split.rest.text.empty());

  // Still inside a quote: the statement is not finished yet.
  split = SplitScript("SELECT 'a;");
  EXPECT_TRUE(split.complete.empty());
  EXPECT_EQ(split.rest.text, "SELECT 'a;");
}

}  // namespace
}  // namespace tessil::test
