// SQLite as an oracle for INSERT, UPDATE and DELETE: the generated tables of
// the SELECT differential test on both sides, generated data changes of the
// common ground run on both (each side reporting as many rows changed), and
// the whole changed table compared after every round of the seven kinds of
// change. The conditions come from the SELECT test's generator, which stays
// away from where the dialects part (see select_differential_test.cpp); the
// changes themselves add:
//   - UPDATE ... FROM joins by t2's unique id, since SQLite takes any one
//     of several matching rows and this dialect the first;
//   - DELETE with a join is written with EXISTS on SQLite's side;
//   - every inserted id is new (t1's id is unique here, not in SQLite).
#include <gtest/gtest.h>

#include <string>

#include "tests/sql/select_differential_support.h"
#include "tests/sql/select_generator.h"

namespace tessil::test {
namespace {

constexpr int kChanges = 21;
constexpr int kChangesPerComparison = 7;
constexpr const char* kAllOfT1 = "SELECT id, a, b, s, f FROM t1";

class DmlDifferentialTest : public SelectTest {
 protected:
  void SetUp() override {
    SelectTest::SetUp();
    const std::vector<TGeneratedTable> tables = GeneratedTables();
    for (const TGeneratedTable& table : tables) {
      for (const std::string& statement : CreateStatements(table))
        Run(statement);
      FillTable(table.name, table.rows);
    }
    sqlite_ = std::make_unique<TSqliteSide>(tables);
  }

  // Runs the change on both sides; both must report as many rows changed.
  void Apply(const std::string& ours, const std::string& theirs) {
    SCOPED_TRACE(ours);
    std::string changed = "failed";
    try {
      changed = std::to_string(Run(ours)->RowsAffected());
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
    }
    sqlite_->Rows(theirs);
    EXPECT_EQ(std::vector<std::string>{changed}, sqlite_->Rows("SELECT changes()"));
    changed_ += changed == "failed" ? 0 : std::stoi(changed);
  }

  void CompareT1() {
    std::unique_ptr<TQueryResult> result = Run(kAllOfT1, true);
    EXPECT_EQ(Sorted(RowsOf(*result, TypedCell)), Sorted(sqlite_->Rows(kAllOfT1)));
  }

  // A window of t1's ids and a generated condition on t1.
  std::string Where(uint32_t width) {
    const uint32_t low = generate_.Pick(3000 - width);
    return " WHERE t1.id BETWEEN " + std::to_string(low) + " AND " + std::to_string(low + width) +
           " AND " + generate_.Condition("t1", 2);
  }
  std::string Maybe(const std::string& value) { return generate_.Pick(8) == 0 ? "NULL" : value; }

  std::unique_ptr<TSqliteSide> sqlite_;
  TSelectGenerator generate_{11};
  int changed_ = 0;
};

TEST_F(DmlDifferentialTest, GeneratedChangesLeaveTheSameTable) {
  for (int i = 0; i < kChanges; ++i) {
    const std::string where = Where(120);
    switch (i % 7) {
      case 0: {
        const std::string set =
            " SET a = " + Maybe(generate_.Number(50)) + ", s = " + Maybe(generate_.Word());
        Apply("UPDATE t1" + set + where, "UPDATE t1" + set + where);
        break;
      }
      case 1: {
        const std::string set = " SET b = b + 1, f = f * 2, a = b";
        Apply("UPDATE t1" + set + where, "UPDATE t1" + set + where);
        break;
      }
      case 2:
        Apply("DELETE FROM t1" + where, "DELETE FROM t1" + where);
        break;
      case 3: {
        const std::string values = " VALUES (" + std::to_string(5000 + i) + ", " +
                                   Maybe(generate_.Number(50)) + ", " +
                                   Maybe(generate_.Number(20)) + ", " + Maybe(generate_.Word()) +
                                   ", " + Maybe(generate_.Number(100) + ".25") + ")";
        Apply("INSERT INTO t1" + values, "INSERT INTO t1" + values);
        break;
      }
      case 4: {
        const std::string select =
            " SELECT id + " + std::to_string(10000 * (i + 1)) + ", b, a, s, f FROM t1" + where;
        Apply("INSERT INTO t1 (id, a, b, s, f)" + select,
              "INSERT INTO t1 (id, a, b, s, f)" + select);
        break;
      }
      case 5: {
        const std::string window = where.substr(std::string(" WHERE").size());
        Apply("UPDATE t1 SET b = t2.a, s = t2.s FROM t1 JOIN t2 ON t2.id = t1.a WHERE" + window,
              "UPDATE t1 SET b = t2.a, s = t2.s FROM t2 WHERE t2.id = t1.a AND" + window);
        break;
      }
      default: {
        const std::string window = where.substr(std::string(" WHERE").size());
        const std::string word = generate_.Word();
        Apply("DELETE FROM t1 JOIN t2 ON t2.id = t1.a WHERE t2.s = " + word + " AND" + window,
              "DELETE FROM t1 WHERE EXISTS (SELECT 1 FROM t2 WHERE t2.id = t1.a AND t2.s = " +
                  word + ") AND" + window);
      }
    }
    if ((i + 1) % kChangesPerComparison == 0) CompareT1();
  }
  // The generated changes do change rows.
  EXPECT_GT(changed_, kChanges);
}

}  // namespace
}  // namespace tessil::test
