// The plan report of SELECT: a table of statements with the report each
// must give, word for word (the footer's time aside), and its layout rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "sql/plan_report.h"
#include "tests/sql/select_test_support.h"

namespace tessil::test {
namespace {

// Four emp rows and two dept rows; the row counts and Dept values are what the reports quote ("has
// 4 rows", "covers 2 rows").
class SelectPlanTest : public SelectTest {
 protected:
  void SetUp() override {
    SelectTest::SetUp();
    TTableDefinition emp;
    emp.fields = {MakeField(1, "Id", kTypeInteger), MakeField(2, "Name", kTypeString, 20),
                  MakeField(3, "Dept", kTypeInteger)};
    // Id has a unique index and Dept the index ByDept, while Name has none; in the tests below
    // "Dept = 10" is reported OPTIMIZED and "Name LIKE '%e%'" UN-OPTIMIZED.
    emp.indexes = {MakeIndex("", {1}, true), MakeIndex("ByDept", {3}, false)};
    MakeTable("emp", emp,
              {{"1", "Ann", "10"}, {"2", "Bob", "20"}, {"3", "Cid", "10"}, {"4", "Dee", "30"}});
    TTableDefinition dept;
    dept.fields = {MakeField(1, "Id", kTypeInteger), MakeField(2, "Title", kTypeString, 20)};
    dept.indexes = {MakeIndex("", {1}, true)};
    MakeTable("dept", dept, {{"10", "Sales"}, {"20", "Labs"}});
  }

  // The report of `sql`, without the footer's line of rows and seconds.
  std::vector<std::string> PlanOf(const std::string& sql, bool live = false) {
    // A fresh statement each call; the plan and liveness are asked for before Prepare.
    TQueryStatement statement(folder_object_);
    statement.SetRequestLive(live);
    statement.SetWantPlan(true);
    statement.Prepare(sql, 1, 1);
    std::vector<std::string> lines = statement.Execute()->Plan();
    // The report ends with the footer and one line on either side: with N lines, footer_ takes
    // line N-2 and erase drops lines N-3 through N-1.
    EXPECT_GE(lines.size(), 3u);
    footer_ = lines[lines.size() - 2];
    lines.erase(lines.end() - 3, lines.end());
    return lines;
  }

  // The footer of the last PlanOf call; its time varies, so it is matched against a pattern
  // instead of being compared in the expected lines.
  std::string footer_;
};

// The opening block of every report: an 80-character rule, the engine line, another rule, a blank,
// the statement and a blank.
std::vector<std::string> Frame(const std::string& sql) {
  return {std::string(80, '='),
          "SQL statement (Executed with 4.24 Build 1)",
          std::string(80, '='),
          "",
          sql,
          ""};
}

// "Tables Involved" for emp alone and the first line of "Result Set
// Generation".
std::vector<std::string> Head(const std::string& kind) {
  // Fits only statements whose sole table is emp, since it names emp and its 4 rows; kind is
  // "live" or "canned".
  return {"Tables Involved",
          std::string(15, '-'),
          "",
          "emp (emp) table opened shared, has 4 rows",
          "",
          "Result Set Generation",
          std::string(21, '-'),
          "",
          "Result set will be " + kind,
          ""};
}

// Concatenates the sections in order, so that an expected report is built from the shared Frame
// and Head pieces plus the lines of the case.
std::vector<std::string> Joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Dept = 10 matches Ann and Cid: the filter covers 2 rows, and the footer reports 2 rows affected.
TEST_F(SelectPlanTest, ALiveSelectReportsItsTableAndItsFilter) {
  const std::string sql = "SELECT * FROM emp WHERE Dept = 10";
  EXPECT_EQ(PlanOf(sql, true),
            Joined({Frame(sql),
                    Head("live"),
                    {"Result set will consist of one or more rows", "",
                     "Result set will be ordered by the primary index for the table emp", "",
                     "WHERE Clause Execution", std::string(22, '-'), "", "The expression:", "",
                     "Dept = 10", "",
                     "is OPTIMIZED, covers 2 rows or index keys, costs 25 bytes, and will be "
                     "applied",
                     "to the emp table (emp) before any joins", ""}}));
  // A real number of seconds, or 0 when the clock did not move.
  EXPECT_TRUE(
      std::regex_match(footer_, std::regex(R"(>>>>> 2 rows affected in 0(\.[0-9]+)? seconds)")))
      << footer_;
}

TEST_F(SelectPlanTest, ACannedSelectReportsHowItsResultIsMade) {
  // Canned because the descending order on Name needs a temporary index, and the leading % keeps
  // the LIKE from using an index, so all 4 rows are covered.
  const std::string sql = "SELECT Name FROM emp WHERE Name LIKE '%e%' ORDER BY Name DESC";
  EXPECT_EQ(PlanOf(sql),
            Joined({Frame(sql),
                    Head("canned"),
                    {"Result set will consist of one or more rows", "",
                     "Result set will be ordered by the following column(s) using a "
                     "case-sensitive",
                     "temporary index:", "", "Name DESC", "", "WHERE Clause Execution",
                     std::string(22, '-'), "", "The expression:", "", "Name LIKE '%e%'", "",
                     "is UN-OPTIMIZED, covers 4 rows or index keys, costs 256 bytes, and will be",
                     "applied to the emp table (emp) before any joins", ""}}));
}

TEST_F(SelectPlanTest, AJoinReportsItsOrderAndExecution) {
  const std::string sql =
      "SELECT e.Name, d.Title FROM emp e JOIN dept d ON d.Id = e.Dept NOJOINOPTIMIZE";
  // NOJOINOPTIMIZE keeps emp, written first, as the driver table, which is what the join section
  // reports.
  const std::vector<std::string> plan = PlanOf(sql);
  const std::vector<std::string> joins = {
      "Join Ordering",
      std::string(13, '-'),
      "",
      "The driver table is the emp table (e)",
      "",
      "The dept table (d) is joined to the emp table (e) with the INNER JOIN",
      "expression:",
      "",
      "d.Id = e.Dept",
      "",
      "The joins have not been attempted to be optimized due to the inclusion of the",
      "NOJOINOPTIMIZE clause",
      "",
      "Join Execution",
      std::string(14, '-'),
      "",
      "Costs ARE NOT being taken into account when executing this join",
      "Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the",
      "optimizer to consider costs when optimizing this join",
      ""};
  // Only the last lines of the report are pinned; the sections before the join ordering are not
  // compared here.
  ASSERT_GE(plan.size(), joins.size());
  EXPECT_EQ(std::vector<std::string>(plan.end() - std::ptrdiff_t(joins.size()), plan.end()), joins);
}

// The section comes once, however many rows ask the sub-query.
TEST_F(SelectPlanTest, AnInSubQueryReportsItsSearchOnce) {
  // The two verdicts differ only in cost: 12 bytes in the first case and 0 in the second, where
  // the asked names are not among the sub-query's titles.
  const struct {
    const char* sql;
    const char* in;
    const char* verdict;
  } cases[] = {
      {"SELECT Name FROM emp WHERE Dept IN (SELECT Id FROM dept) OR Id = 4",
       "Dept IN (SELECT Id FROM dept)",
       "is OPTIMIZED and is estimated to cost 12 bytes per candidate row"},
      {"SELECT Id FROM emp WHERE Name IN (SELECT Title FROM dept WHERE Id > 10)",
       "Name IN (SELECT Title FROM dept WHERE Id > 10)",
       // The first name asked for is not in the result: no index keys to read.
       "is OPTIMIZED and is estimated to cost 0 bytes per candidate row"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    const std::vector<std::string> plan = PlanOf(c.sql);
    const std::vector<std::string> section = {"Sub-Query Execution",
                                              std::string(19, '-'),
                                              "",
                                              "The expression:",
                                              "",
                                              c.in,
                                              "",
                                              c.verdict,
                                              ""};
    // The section must appear as one contiguous run of lines, and the count below checks that its
    // heading appears once.
    EXPECT_NE(std::search(plan.begin(), plan.end(), section.begin(), section.end()), plan.end());
    EXPECT_EQ(std::count(plan.begin(), plan.end(), "Sub-Query Execution"), 1);
  }
}

TEST_F(SelectPlanTest, LongMessagesAreWrappedAtBlanks) {
  // 70 a's, a blank and 30 b's make 101 characters, over the 80-character width, so the line
  // breaks at the blank; "\r\n" then starts "next" on its own line.
  TPlanReport report;
  report.Add(std::string(70, 'a') + " " + std::string(30, 'b') + "\r\nnext");
  // 90 c's hold no blank, so the line is cut hard at 80, leaving 10 for the next line.
  report.Add(std::string(90, 'c'));
  EXPECT_EQ(report.Lines(),
            (std::vector<std::string>{std::string(70, 'a'), std::string(30, 'b'), "next",
                                      std::string(80, 'c'), std::string(10, 'c')}));
}

}  // namespace
}  // namespace tessil::test
