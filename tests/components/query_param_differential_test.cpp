// Parameterized SELECTs against SQLite: the same statements over the same
// rows with the same generated parameter values must find the same rows.
// The rows hold no NULLs and the conditions no NULL parameter, where this
// dialect's comparisons differ from SQLite's.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>

#include "tests/components/query_test_support.h"

namespace tessil {
namespace {

// Keeps an in-memory SQLite database holding the same sample rows as the items table, used as the
// oracle.
class QueryParamDifferentialTest : public QueryTest {
 protected:
  // The number of rounds, each of which draws fresh values for every template.
  static constexpr int kRounds = 12;

  void SetUp() override {
    QueryTest::SetUp();
    // The in-memory database lives only until TearDown closes it.
    ASSERT_EQ(sqlite3_open(":memory:", &oracle_), SQLITE_OK);
    Run("CREATE TABLE items (Id INTEGER PRIMARY KEY, Name TEXT, Score INTEGER, Price REAL, "
        "Active INTEGER)");
    // Each INSERT is built as text from a sample row; Active becomes 1 or 0, which the Active =
    // :active condition then compares against an integer.
    for (const TItem& item : SampleItems(kItemCount)) {
      Run("INSERT INTO items VALUES (" + std::to_string(item.id) + ", '" + item.name + "', " +
          std::to_string(item.score) + ", " + std::to_string(item.price) + ", " +
          (item.active ? "1" : "0") + ")");
    }
  }
  void TearDown() override {
    sqlite3_close(oracle_);
    QueryTest::TearDown();
  }

  void Run(const std::string& sql) {
    // Stops the current test and prints the statement when SQLite rejects it.
    ASSERT_EQ(sqlite3_exec(oracle_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }

  // SQLite's ids for `sql` with `values` bound to its "?" markers in order.
  std::vector<int32_t> OracleIds(const std::string& sql, const std::vector<TVariant>& values) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(oracle_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    for (size_t i = 0; i < values.size(); ++i) {
      // SQLite numbers its bind slots from 1, not from 0.
      const int slot = static_cast<int>(i) + 1;
      const TVariant& value = values[i];
      if (value.Kind() == TVariant::TKind::kString) {
        // SQLITE_TRANSIENT makes SQLite copy the text before the call returns.
        sqlite3_bind_text(statement, slot, value.AsString().c_str(), -1, SQLITE_TRANSIENT);
      } else if (value.Kind() == TVariant::TKind::kFloat) {
        sqlite3_bind_double(statement, slot, value.AsFloat());
      } else {
        // Every other kind binds as a 64-bit integer, including the 0 or 1 drawn for Active.
        sqlite3_bind_int64(statement, slot, value.AsInteger());
      }
    }
    std::vector<int32_t> ids;
    while (sqlite3_step(statement) == SQLITE_ROW)
      ids.push_back(sqlite3_column_int(statement, 0));
    sqlite3_finalize(statement);
    // The ids are sorted so that row order plays no part in the comparison.
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  sqlite3* oracle_ = nullptr;
};

TEST_F(QueryParamDifferentialTest, ParameterizedSelectsFindWhatSqliteFinds) {
  struct TTemplate {
    std::string ours;    // with named parameters
    std::string theirs;  // with "?" markers in the same order
  };
  const std::vector<TTemplate> templates = {
      {"SELECT Id FROM items WHERE Id BETWEEN :low AND :high",
       "SELECT Id FROM items WHERE Id BETWEEN ? AND ?"},
      {"SELECT Id FROM items WHERE Price > :price AND Active = :active",
       "SELECT Id FROM items WHERE Price > ? AND Active = ?"},
      {"SELECT Id FROM items WHERE Name = :name OR Score < :score",
       "SELECT Id FROM items WHERE Name = ? OR Score < ?"},
      {"SELECT Id FROM items WHERE Name LIKE :pattern AND Id + :shift > Score",
       "SELECT Id FROM items WHERE Name LIKE ? AND Id + ? > Score"},
      {"SELECT Id FROM items WHERE Score * :factor >= Price",
       "SELECT Id FROM items WHERE Score * ? >= Price"},
  };
  // A fixed seed makes every run draw the same values.
  std::mt19937 random(20261218);
  auto integer = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int round = 0; round < kRounds; ++round) {
    // Values follow each template's markers in order; for example, a draw of 237 gives a price of
    // 23.7, and a pattern such as "item3%" matches item3 and item30.
    const std::vector<std::vector<TVariant>> values = {
        {integer(-5, 45), integer(-5, 45)},
        {integer(0, 500) / 10.0, integer(0, 1)},
        {"item" + std::to_string(integer(0, 20)), integer(0, 100)},
        {"item" + std::to_string(integer(0, 9)) + "%", integer(-50, 50)},
        {integer(0, 30) / 10.0},
    };
    for (size_t t = 0; t < templates.size(); ++t) {
      TTESSILQuery& query = NewQuery(templates[t].ours);
      // The parameters parsed from the named template must match the number of drawn values.
      ASSERT_EQ(query.ParamCount(), values[t].size());
      for (size_t i = 0; i < values[t].size(); ++i)
        query.Params()[i].SetValue(values[t][i]);
      query.Open();
      std::vector<int32_t> ours = Ids(query);
      std::sort(ours.begin(), ours.end());
      EXPECT_EQ(ours, OracleIds(templates[t].theirs, values[t])) << templates[t].ours;
      // Drops the query before the next template is run.
      queries.clear();
    }
  }
}

}  // namespace
}  // namespace tessil
