// SQLite as an oracle for SELECT: the same generated tables on both sides
// and a few hundred generated statements of the common ground, compared as
// multisets of rows, or as sequences where ORDER BY fixes the order.
//
// Where this dialect defines another result than SQLite, the generator
// stays away:
//   - a comparison with NULL is false here, not NULL, so NOT and <> are only
//     applied to the never-NULL id columns (NOT (a = 1) holds for a NULL a);
//   - NULL = NULL holds here, so join conditions always have a side that is
//     never NULL, and no condition compares two nullable columns;
//   - AVG of integers divides as integers here: AVG is taken of reals only;
//   - an empty string is stored as NULL: the data has none;
//   - <, <=, > and >= read a NULL text as the empty text here: text columns
//     are compared with = and > only;
//   - HAVING may name only result columns here;
//   - LIKE is case-sensitive here (SQLite is told to be so too);
//   - TOP n comes after ORDER BY here, LIMIT n in SQLite.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/sql/select_differential_support.h"
#include "tests/sql/select_generator.h"

namespace tessil::test {
namespace {

struct TStatement {
  std::string ours;
  std::string sqlite;
  bool ordered = false;
};

// Enough statements for every case of each family to come up several times.
constexpr int kStatementsPerTest = 24;

class SelectDifferentialTest : public SelectTest {
 protected:
  void SetUp() override {
    SelectTest::SetUp();
    tables_ = GeneratedTables();
    for (const TGeneratedTable& table : tables_) {
      for (const std::string& statement : CreateStatements(table))
        Run(statement);
      FillTable(table.name, table.rows);
    }
    sqlite_ = std::make_unique<TSqliteSide>(tables_);
  }

  void Compare(const TStatement& statement) {
    SCOPED_TRACE(statement.ours);
    std::vector<std::string> ours;
    try {
      std::unique_ptr<TQueryResult> result = Run(statement.ours);
      ours = RowsOf(*result, TypedCell);
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
      return;
    }
    std::vector<std::string> theirs = sqlite_->Rows(statement.sqlite);
    if (!statement.ordered) {
      ours = Sorted(ours);
      theirs = Sorted(theirs);
    }
    EXPECT_EQ(ours, theirs);
  }

  static TStatement Same(std::string sql, bool ordered = false) { return {sql, sql, ordered}; }

  // A window of t1's ids, so that a statement reads a few hundred candidate
  // rows and the test stays quick.
  std::string Window(uint32_t width = 150) {
    const uint32_t low = generate_.Pick(3000 - width);
    return " t1.id BETWEEN " + std::to_string(low) + " AND " + std::to_string(low + width);
  }

  std::vector<TGeneratedTable> tables_;
  std::unique_ptr<TSqliteSide> sqlite_;
  TSelectGenerator generate_{7};
};

TEST_F(SelectDifferentialTest, SingleTableSelects) {
  for (int i = 0; i < kStatementsPerTest; ++i) {
    const std::string where = " WHERE" + Window() + " AND " + generate_.Condition("t1", 2);
    switch (i % 4) {
      case 0:
        Compare(Same("SELECT id, a, s, f FROM t1" + where));
        break;
      case 1:
        Compare(Same("SELECT DISTINCT s, b FROM t1" + where));
        break;
      case 2:
        Compare(Same("SELECT s, a FROM t1" + where + " ORDER BY s, a", true));
        break;
      default: {
        const std::string order = " ORDER BY f DESC, id";
        const std::string top = std::to_string(1 + generate_.Pick(20));
        Compare({"SELECT id, f FROM t1" + where + order + " TOP " + top,
                 "SELECT id, f FROM t1" + where + order + " LIMIT " + top, true});
      }
    }
  }
}

TEST_F(SelectDifferentialTest, GroupedSelects) {
  for (int i = 0; i < kStatementsPerTest; ++i) {
    const std::string where = " WHERE" + Window() + " AND " + generate_.Condition("t1", 2);
    switch (i % 3) {
      case 0:
        Compare(Same("SELECT a, COUNT(*), SUM(b), MIN(s), MAX(f), AVG(f) FROM t1" + where +
                     " GROUP BY a"));
        break;
      case 1:
        // HAVING may only name result columns in this dialect.
        Compare(Same("SELECT s, COUNT(b), MAX(a) FROM t1" + where +
                     " GROUP BY s HAVING COUNT(b) > " + generate_.Number(80)));
        break;
      default:
        Compare(Same("SELECT COUNT(*), SUM(a), MIN(a), MAX(s), SUM(f) FROM t1" + where));
    }
  }
}

TEST_F(SelectDifferentialTest, Joins) {
  for (int i = 0; i < kStatementsPerTest; ++i) {
    const std::string range = Window(40);
    const std::string where = " WHERE" + range + " AND " + generate_.Condition("t1", 1);
    switch (i % 5) {
      case 0:
        Compare(Same("SELECT t1.id, t2.id FROM t1 JOIN t2 ON t1.a = t2.k" + where));
        break;
      case 1:
        Compare(Same("SELECT t1.id, t2.s FROM t1 LEFT OUTER JOIN t2 ON t2.k = t1.a" + where));
        break;
      case 2:  // about 170 rows for each row of t1: a narrow window
        Compare(
            Same("SELECT t1.id, t2.id, t3.v FROM t1 JOIN t2 ON t2.k = t1.a JOIN t3 ON t3.k = "
                 "t2.a WHERE" +
                 Window(8) + " AND " + generate_.Condition("t1", 1)));
        break;
      case 3:
        Compare(Same("SELECT t2.s, COUNT(*), SUM(t1.b) FROM t1 JOIN t2 ON t1.a = t2.k" + where +
                     " GROUP BY t2.s"));
        break;
      default:
        Compare(Same("SELECT t1.id, t2.a FROM t1, t2 WHERE t1.a = t2.k AND" + range + " AND " +
                     generate_.Condition("t2", 1)));
    }
  }
}

TEST_F(SelectDifferentialTest, SetOperations) {
  static const char* const kOperations[] = {" UNION ", " UNION ALL ", " INTERSECT ", " EXCEPT "};
  for (int i = 0; i < kStatementsPerTest; ++i) {
    const std::string first =
        "SELECT a, s FROM t1 WHERE" + Window() + " AND " + generate_.Condition("t1", 1);
    const std::string second =
        "SELECT a, s FROM t1 WHERE" + Window() + " AND " + generate_.Condition("t1", 1);
    const std::string sql = first + kOperations[i % 4] + second;
    if (i % 3 == 0) {
      Compare(Same(sql + " ORDER BY 2, 1", true));
    } else {
      Compare(Same(sql));
    }
  }
}

}  // namespace
}  // namespace tessil::test
