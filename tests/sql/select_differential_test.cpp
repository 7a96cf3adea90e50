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

namespace tessil::test {
namespace {

struct TStatement {
  std::string ours;
  std::string sqlite;
  bool ordered = false;
};

// Enough statements for every case of each family to come up several times.
constexpr int kStatementsPerTest = 24;

class TSelectGenerator {
 public:
  explicit TSelectGenerator(unsigned seed) : random_(seed) {}

  // A condition on t1 (known as `alias`), `depth` levels of AND/OR deep.
  // On t2 only the columns a, s and id exist.
  std::string Condition(const std::string& alias, int depth) {
    if (depth <= 0 || Pick(3) == 0) return Atom(alias, alias == "t2");
    const char* joiner = Pick(2) == 0 ? " AND " : " OR ";
    return "(" + Condition(alias, depth - 1) + joiner + Condition(alias, depth - 1) + ")";
  }

  std::string Number(int range) { return std::to_string(Pick(range)); }
  std::string Word() {
    static const char* const kWords[] = {"ab", "abc", "b", "bcd", "cab", "d", "dd", "f1", "zz"};
    return std::string("'") + kWords[Pick(9)] + "'";
  }
  uint32_t Pick(uint32_t range) { return uint32_t(random_() % range); }

 private:
  std::string Atom(const std::string& t, bool narrow) {
    static const char* const kCompare[] = {" = ", " < ", " > ", " <= ", " >= "};
    static const uint32_t kNarrow[] = {0, 2, 3, 4, 5, 7, 8, 9, 10};
    switch (narrow ? kNarrow[Pick(9)] : Pick(15)) {
      case 0:
        return t + ".a" + kCompare[Pick(5)] + Number(50);
      case 1:
        return t + ".b" + kCompare[Pick(5)] + Number(20);
      case 2:  // a NULL text is the empty text for <, <=, > and >= here
        return t + ".s" + kCompare[Pick(2) * 2] + Word();
      case 3: {
        static const char* const kPatterns[] = {"'a%'", "'%b%'", "'_b%'", "'%d'", "'f_'"};
        return t + ".s LIKE " + kPatterns[Pick(5)];
      }
      case 4:
        return t + ".a IN (" + Number(50) + ", " + Number(50) + ", " + Number(50) + ")";
      case 5:
        return t + ".s IN (" + Word() + ", " + Word() + ")";
      case 6:
        return t + ".f BETWEEN " + Number(50) + " AND " + std::to_string(50 + Pick(50));
      case 7:
        return t + ".a BETWEEN " + Number(25) + " AND " + std::to_string(25 + Pick(25));
      case 8:
        return t + (Pick(2) == 0 ? ".a IS NULL" : ".s IS NOT NULL");
      case 9:
        return t + ".id <> " + Number(3000);
      case 10:
        return "NOT (" + t + ".id < " + Number(3000) + ")";
      case 11:
        return t + ".a + " + t + ".b > " + Number(60);
      case 12:
        return t + ".f * 2 < " + Number(200);
      case 13:  // t2.k is never NULL; NOT IN is left out (see above)
        return t + ".a IN (SELECT k FROM t2 WHERE t2.id < " + Number(100) + ")";
      default:
        return t + ".id BETWEEN " + Number(3000) + " AND " + std::to_string(1500 + Pick(1500));
    }
  }

  std::mt19937 random_;
};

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
