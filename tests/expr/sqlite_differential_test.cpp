// SQLite as an oracle for the common ground of the two dialects: a few
// hundred generated expressions over the same rows are evaluated by our
// evaluator and by SQLite, and must give the same values. The generator keeps
// to what both define alike (no NULL data, integer arithmetic within 32 bits,
// real division only, LIKE case-sensitive on both sides). Where this dialect
// defines another result, the case is listed below with the reason.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "evaluation_test_util.h"

namespace tessil::test {
namespace {

// One row of the table t(id, i, r, s) on both sides.
struct TRow {
  // Compares the expression evaluator with SQLite on three fixed rows. TGenerator builds each
  // random expression as a TPair holding the same expression in both dialects. OurValues evaluates
  // our text once per row through a fresh TTestHost, and TSqliteTable::Values selects SQLite's
  // text from an in-memory table holding the same rows. SameResult compares the two row by row
  // after both are reduced to TResult. The second test evaluates listed expressions on a row with
  // NULL i and s and pins down each side's differing result.
  int64_t i;
  double r;
  std::string s;
};

// The rows hold a positive, a negative and a zero integer, and the texts contain spaces and the
// LIKE wildcards _ and %, so trims and patterns meet these as data.
const std::vector<TRow> kRows = {
    {7, 2.5, "Hello World"}, {-12, -0.125, " padded text  "}, {0, 1024.75, "abc_%x"}};

// An expression in both dialects.
struct TPair {
  std::string ours;
  std::string sqlite;
};

TPair Same(const std::string& text) {
  return {text, text};
}

// Builds random expressions of four kinds from a fixed seed.
class TGenerator {
 public:
  // The fixed seed makes every run generate the same expressions.
  explicit TGenerator(unsigned seed) : random_(seed) {}

  TPair Integer(int depth) {
    // At depth 0 only the first two cases, the column and a literal, can be chosen, which ends the
    // recursion. Deeper calls draw from all 11 cases.
    switch (depth <= 0 ? Pick(2) : Pick(11)) {
      case 0:
        return Same("i");
      case 1:
        return Literal();
      case 2:
        return Binary(Integer(depth - 1), Pick(2) == 0 ? " + " : " - ", Integer(depth - 1));
      case 3:  // small operands only: products stay within 32 bits
        return Binary(Integer(0), " * ", Integer(0));
      case 4: {  // a divisor that is never 0: a NULL would compare differently
        const TPair a = Integer(depth - 1);
        const std::string b = std::to_string(1 + Pick(9));
        return {"(" + a.ours + " MOD " + b + ")", "(" + a.sqlite + " % " + b + ")"};
      }
      case 5:
        return Call("ABS", Integer(depth - 1));
      case 6:
        return Call("LENGTH", Text(depth - 1));
      case 7:
        return Case(Boolean(depth - 1), Integer(depth - 1), Integer(depth - 1));
      case 8:
        return Call2("COALESCE", Integer(depth - 1), Integer(depth - 1));
      case 9: {
        const TPair sub = Same("'" + Word() + "'");
        const TPair text = Text(depth - 1);
        // POS takes the word first and the text second; instr takes them the other way round.
        return {"POS(" + sub.ours + " IN " + text.ours + ")",
                "instr(" + text.sqlite + ", " + sub.sqlite + ")"};
      }
      default:
        return Call("SIGN", Integer(depth - 1));
    }
  }

  TPair Real(int depth) {
    switch (depth <= 0 ? Pick(2) : Pick(8)) {
      case 0:
        return Same("r");
      case 1:
        return Same(RealLiteral());
      case 2:
        return Binary(Real(depth - 1), Pick(2) == 0 ? " + " : " - ", Integer(depth - 1));
      case 3:
        return Binary(Real(depth - 1), " * ", Real(0));
      case 4:
        // The divisor is Real(0), which is r or a literal, and none of these is zero in kRows or
        // kReals, so no division by zero reaches either side.
        return Binary(Real(depth - 1), " / ", Real(0));
      case 5: {
        const TPair x = Real(depth - 1);
        // Places run from 0 to 3, and the same count goes to both round functions.
        const std::string places = std::to_string(Pick(4));
        return {"ROUND(" + x.ours + " TO " + places + ")",
                "round(" + x.sqlite + ", " + places + ")"};
      }
      case 6:
        return Call(Pick(2) == 0 ? "CEILING" : "FLOOR", Real(depth - 1));
      default:
        return Call("ABS", Real(depth - 1));
    }
  }

  TPair Text(int depth) {
    switch (depth <= 0 ? Pick(2) : Pick(10)) {
      case 0:
        return Same("s");
      case 1:
        return Same("'" + Word() + "'");
      case 2:
        return Call(Pick(2) == 0 ? "UPPER" : "LOWER", Text(depth - 1));
      case 3: {
        const TPair text = Text(depth - 1);
        // start runs from 1 to 6 and length from 0 to 5, so no start falls below 1, where the
        // dialects differ.
        const std::string start = std::to_string(1 + Pick(6));
        const std::string length = std::to_string(Pick(6));
        return {"SUBSTRING(" + text.ours + " FROM " + start + " FOR " + length + ")",
                "substr(" + text.sqlite + ", " + start + ", " + length + ")"};
      }
      case 4: {
        const TPair text = Text(depth - 1);
        const char* kinds[][2] = {{"LTRIM", "ltrim"}, {"RTRIM", "rtrim"}, {"ALLTRIM", "trim"}};
        const auto& kind = kinds[Pick(3)];
        return {std::string(kind[0]) + "(" + text.ours + ")",
                std::string(kind[1]) + "(" + text.sqlite + ")"};
      }
      case 5:
        return Binary(Text(depth - 1), " || ", Text(depth - 1));
      case 6: {
        const TPair text = Text(depth - 1);
        // One of five fixed characters is replaced by a random word.
        const std::string search = std::string(1, "lo a_"[Pick(5)]);
        const std::string with = Word();
        return {"REPLACE('" + search + "' WITH '" + with + "' IN " + text.ours + ")",
                "replace(" + text.sqlite + ", '" + search + "', '" + with + "')"};
      }
      case 7: {
        const TPair text = Text(depth - 1);
        const std::string count = std::to_string(Pick(8));
        // LEFT(x FOR n) maps to substr(x, 1, n), with n from 0 to 7.
        return {"LEFT(" + text.ours + " FOR " + count + ")",
                "substr(" + text.sqlite + ", 1, " + count + ")"};
      }
      case 8:
        return Case(Boolean(depth - 1), Text(depth - 1), Text(depth - 1));
      default: {
        const TPair number = Integer(depth - 1);
        return {"CAST(" + number.ours + " AS VARCHAR(20))", "CAST(" + number.sqlite + " AS TEXT)"};
      }
    }
  }

  TPair Boolean(int depth) {
    static const char* const kComparisons[] = {" = ", " <> ", " < ", " > ", " <= ", " >= "};
    // At depth 0 only the three plain comparisons can be chosen.
    switch (depth <= 0 ? Pick(3) : Pick(9)) {
      case 0:
        return Binary(Integer(depth - 1), kComparisons[Pick(6)], Integer(depth - 1));
      case 1:
        return Binary(Real(depth - 1), kComparisons[Pick(6)], Integer(depth - 1));
      case 2:
        return Binary(Text(depth - 1), kComparisons[Pick(6)], Text(depth - 1));
      case 3: {
        const TPair text = Text(depth - 1);
        const std::string pattern = Pattern();
        return {text.ours + " LIKE '" + pattern + "'", text.sqlite + " LIKE '" + pattern + "'"};
      }
      case 4: {
        const TPair text = Text(depth - 1);
        // The escape makes _ literal, so the pattern matches texts that start with a_, such as the
        // word a_b.
        return {text.ours + " LIKE 'a!_%' ESCAPE '!'", text.sqlite + " LIKE 'a!_%' ESCAPE '!'"};
      }
      case 5: {
        const TPair a = Integer(depth - 1), low = Integer(0), high = Integer(0);
        const std::string word = Pick(2) == 0 ? " BETWEEN " : " NOT BETWEEN ";
        return {a.ours + word + low.ours + " AND " + high.ours,
                a.sqlite + word + low.sqlite + " AND " + high.sqlite};
      }
      case 6: {
        const TPair a = Integer(depth - 1);
        // The list holds two random literals and 7, none NULL, so IN and NOT IN agree on both
        // sides.
        const std::string list = "(" + Literal().ours + ", " + Literal().ours + ", 7)";
        const std::string word = Pick(2) == 0 ? " IN " : " NOT IN ";
        return {a.ours + word + list, a.sqlite + word + list};
      }
      case 7: {
        const TPair a = Boolean(depth - 1);
        return {"NOT (" + a.ours + ")", "NOT (" + a.sqlite + ")"};
      }
      default:
        return Binary(Boolean(depth - 1), Pick(2) == 0 ? " AND " : " OR ", Boolean(depth - 1));
    }
  }

 private:
  unsigned Pick(unsigned count) {
    // Returns a uniform value from 0 to count - 1; every caller passes a positive count.
    return std::uniform_int_distribution<unsigned>(0, count - 1)(random_);
  }

  TPair Literal() {
    // Values run from -20 to 20, and negatives are parenthesized so they stay one operand next to
    // a binary operator.
    const int value = static_cast<int>(Pick(41)) - 20;
    return Same(value < 0 ? "(" + std::to_string(value) + ")" : std::to_string(value));
  }
  std::string RealLiteral() {
    static const char* const kReals[] = {"0.5", "2.25", "(-1.75)", "10.125", "3.0", "0.1"};
    return kReals[Pick(6)];
  }
  std::string Word() {
    static const char* const kWords[] = {"lo", "Hello", "a_b", "x", "text ", " abc", "World"};
    return kWords[Pick(7)];
  }
  std::string Pattern() {
    static const char* const kPatterns[] = {"%o%", "H%",    "%d", "_e%",
                                            "a%",  "%t_x%", "%%", "abc_%x"};
    return kPatterns[Pick(8)];
  }

  // Every binary form is parenthesized, so both parsers group it the same way regardless of their
  // operator precedence.
  static TPair Binary(const TPair& a, const std::string& op, const TPair& b) {
    return {"(" + a.ours + op + b.ours + ")", "(" + a.sqlite + op + b.sqlite + ")"};
  }
  static TPair Call(const std::string& name, const TPair& a) {
    return {name + "(" + a.ours + ")", name + "(" + a.sqlite + ")"};
  }
  static TPair Call2(const std::string& name, const TPair& a, const TPair& b) {
    return {name + "(" + a.ours + ", " + b.ours + ")",
            name + "(" + a.sqlite + ", " + b.sqlite + ")"};
  }
  static TPair Case(const TPair& when, const TPair& then, const TPair& otherwise) {
    return {
        "CASE WHEN " + when.ours + " THEN " + then.ours + " ELSE " + otherwise.ours + " END",
        "CASE WHEN " + when.sqlite + " THEN " + then.sqlite + " ELSE " + otherwise.sqlite + " END"};
  }

  std::mt19937 random_;
};

// A value as both sides can show it: NULL, a number or a text.
struct TResult {
  // A default TResult is NULL.
  enum { Null, Number, Text } kind = Null;
  double number = 0;
  std::string text;
};

bool SameResult(const TResult& ours, const TResult& theirs) {
  // An empty text result is NULL in this dialect.
  const auto empty = [](const TResult& r) {
    return r.kind == TResult::Null || (r.kind == TResult::Text && r.text.empty());
  };
  // An empty text on either side counts as NULL, so our NULL against SQLite's '' matches.
  // Otherwise the kinds must agree.
  if (empty(ours) || empty(theirs)) return empty(ours) && empty(theirs);
  if (ours.kind != theirs.kind) return false;
  if (ours.kind == TResult::Text) return ours.text == theirs.text;
  // Numbers match within 1e-9 relative to SQLite's value, with the tolerance never below 1e-9. For
  // 1024.75 the tolerance is about 1.02e-6; for 0.5 it is 1e-9.
  return std::fabs(ours.number - theirs.number) <= 1e-9 * std::max(1.0, std::fabs(theirs.number));
}

std::string Show(const TResult& result) {
  if (result.kind == TResult::Null) return "NULL";
  if (result.kind == TResult::Text) return "'" + result.text + "'";
  return FloatToText(result.number);
}

TResult ResultOf(const TExpToken& node) {
  if (node.is_null) return {};
  switch (ClassOf(node.data_type)) {
    case TValueClass::Character:
      return {TResult::Text, 0, std::string(TextOf(node))};
    case TValueClass::Integer:
    case TValueClass::Boolean:
    case TValueClass::Float:
      // Boolean results become numbers, so TRUE compares with the 1 that SQLite returns for a true
      // comparison.
      return {TResult::Number, static_cast<double>(NumberOf(node)), {}};
    default:
      // Any other value class fails the test and is treated as NULL.
      ADD_FAILURE() << "unexpected type " << int(node.data_type);
      return {};
  }
}

class TSqliteTable {
 public:
  TSqliteTable() {
    // The in-memory database lives only as long as this object; the destructor closes it.
    sqlite3_open(":memory:", &db_);
    // Makes SQLite's LIKE case-sensitive to match ours in the generated comparisons.
    Exec("PRAGMA case_sensitive_like = ON");
    Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, i INTEGER, r REAL, s TEXT)");
    for (size_t row = 0; row < kRows.size(); ++row) {
      sqlite3_stmt* insert = nullptr;
      sqlite3_prepare_v2(db_, "INSERT INTO t VALUES(?, ?, ?, ?)", -1, &insert, nullptr);
      // id is the row's index in kRows, so ORDER BY id returns rows in the order OurValues walks
      // them.
      sqlite3_bind_int64(insert, 1, static_cast<int64_t>(row));
      sqlite3_bind_int64(insert, 2, kRows[row].i);
      sqlite3_bind_double(insert, 3, kRows[row].r);
      // SQLITE_TRANSIENT makes SQLite copy the text before the statement runs.
      sqlite3_bind_text(insert, 4, kRows[row].s.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_finalize(insert);
    }
  }
  ~TSqliteTable() { sqlite3_close(db_); }

  // Results and errors are discarded, so only setup statements should pass through here.
  void Exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

  // The value of `expression` in each row, in row order.
  std::vector<TResult> Values(const std::string& expression) {
    std::vector<TResult> results;
    sqlite3_stmt* select = nullptr;
    const std::string sql = "SELECT " + expression + " FROM t ORDER BY id";
    // A rejected statement is reported and yields no rows, which then fails the size check in the
    // caller.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &select, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "SQLite rejects " << sql << ": " << sqlite3_errmsg(db_);
      return results;
    }
    while (sqlite3_step(select) == SQLITE_ROW) {
      // Integers and reals both come out as doubles, matching how ResultOf turns our numbers into
      // Number.
      switch (sqlite3_column_type(select, 0)) {
        case SQLITE_NULL:
          results.push_back({});
          break;
        case SQLITE_TEXT:
          results.push_back(
              {TResult::Text, 0, reinterpret_cast<const char*>(sqlite3_column_text(select, 0))});
          break;
        default:
          results.push_back({TResult::Number, sqlite3_column_double(select, 0), {}});
      }
    }
    sqlite3_finalize(select);
    return results;
  }

 private:
  sqlite3* db_ = nullptr;
};

TTestRecord RecordOf(const TRow& row) {
  return {IntegerField("i", row.i), RealField("r", row.r), TextField("s", row.s)};
}

// Our value of `expression` in each row (checked, then prepared: they agree).
std::vector<TResult> OurValues(const std::string& expression) {
  std::vector<TResult> results;
  for (const TRow& row : kRows) {
    // Each row gets a fresh host, so nothing carries over from the previous row.
    TTestHost host(RecordOf(row));
    EvaluateText(expression, host);
    // The tree is checked against this row's host and then evaluated, and ResultOf reads the
    // root's value.
    auto tree = CheckedTree(expression, host);
    Evaluate(*tree, &host.Record(), &host, 0);
    results.push_back(ResultOf(*tree));
  }
  return results;
}

TEST(SqliteDifferential, GeneratedExpressionsAgree) {
  constexpr int kExpressionsPerKind = 100;
  constexpr int kDepth = 3;
  TGenerator generator(20240611);
  TSqliteTable sqlite;
  // One generator feeds the four kinds in turn, so a kind's expressions depend on how many values
  // the kinds before it drew.
  const std::function<TPair(int)> kinds[] = {
      [&](int depth) { return generator.Integer(depth); },
      [&](int depth) { return generator.Real(depth); },
      [&](int depth) { return generator.Text(depth); },
      [&](int depth) { return generator.Boolean(depth); },
  };
  int compared = 0;
  for (const auto& kind : kinds) {
    for (int n = 0; n < kExpressionsPerKind; ++n) {
      const TPair pair = kind(kDepth);
      SCOPED_TRACE(pair.ours + "  |  " + pair.sqlite);
      const std::vector<TResult> ours = OurValues(pair.ours);
      const std::vector<TResult> theirs = sqlite.Values(pair.sqlite);
      // ASSERT stops the test on a size mismatch, because the row-by-row loop would otherwise
      // index past the shorter side.
      ASSERT_EQ(ours.size(), theirs.size());
      for (size_t row = 0; row < ours.size(); ++row) {
        EXPECT_TRUE(SameResult(ours[row], theirs[row]))
            << "row " << row << ": ours " << Show(ours[row]) << ", SQLite " << Show(theirs[row]);
        ++compared;
      }
    }
  }
  // Expects 4 kinds × 100 expressions × 3 rows = 1200 comparisons.
  EXPECT_EQ(compared, 4 * kExpressionsPerKind * static_cast<int>(kRows.size()));
}

// Where the dialects differ, on purpose. Row 0 of t, and a row whose i and s
// are NULL for the NULL cases.
TEST(SqliteDifferential, ListedDifferences) {
  const struct {
    const char* ours;
    const char* sqlite;
    const char* our_value;
    const char* sqlite_value;
    const char* reason;
  } cases[] = {
      {"7 / 2", "7 / 2", "3.5", "3", "/ of two integers is the real quotient"},
      {"NULL = NULL", "NULL = NULL", "1", "NULL",
       "= holds for two NULLs; comparisons are never NULL"},
      {"r = NULL", "r = NULL", "0", "NULL", "a value is not equal to NULL (and <> NULL holds)"},
      {"NOT (i > 1)", "NOT (i > 1)", "1", "NULL",
       "a comparison with NULL is false, NOT makes it true"},
      {"i IN (1, NULL)", "i IN (1, NULL)", "1", "NULL",
       "IN compares by =, so a NULL finds a NULL item"},
      {"'a' > s", "'a' > s", "1", "NULL", "<, > of texts read a NULL text as the empty text"},
      {"'ab' || s", "'ab' || s", "'ab'", "NULL", "a NULL text adds nothing to a concatenation"},
      {"LENGTH(s)", "LENGTH(s)", "0", "NULL", "the length of a NULL text is 0"},
      {"SUBSTRING('abc' FROM 0 FOR 2)", "substr('abc', 0, 2)", "'ab'", "'a'",
       "a start below 1 counts as 1"},
      {"TRIM(BOTH 'xy' FROM 'xyxaxy')", "trim('xyxaxy', 'xy')", "'yxaxy'", "'a'",
       "the trim argument names one character: its first"},
      {"CAST('12abc' AS INTEGER)", "CAST('12abc' AS INTEGER)", "NULL", "12",
       "a text that is not a whole number does not convert"},
      {"2147483647 + 1", "2147483647 + 1", "NULL", "2147483648",
       "Integer arithmetic is 32-bit; a result beyond it is NULL"},
      {"9223372036854775807 + 1", "9223372036854775807 + 1", "NULL", "9.22337203685478e+18",
       "LargeInt arithmetic never becomes real; overflow is NULL"},
      {"'Abc' LIKE 'a%'", "'Abc' LIKE 'a%'", "0", "1",
       "LIKE is case-sensitive (SQLite by default is not)"},
      {"SUBSTRING('abc' FROM 5) LIKE '%'", "substr('abc', 5) LIKE '%'", "0", "1",
       "an empty text is NULL, and LIKE of NULL is false"},
  };
  TSqliteTable sqlite;
  // Restores SQLite's default case-insensitive LIKE, so the 'Abc' LIKE 'a%' case shows that
  // default.
  sqlite.Exec("PRAGMA case_sensitive_like = OFF");
  // Row 99 has NULL i and s and r = 0, matching the record our side builds below.
  sqlite.Exec("INSERT INTO t VALUES(99, NULL, 0, NULL)");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ours) + ": " + c.reason);
    TTestHost host(
        {IntegerField("i", std::nullopt), RealField("r", 0), TextField("s", std::nullopt)});
    auto tree = CheckedTree(c.ours, host);
    Evaluate(*tree, &host.Record(), &host, 0);
    EXPECT_EQ(Show(ResultOf(*tree)), c.our_value);
    const std::vector<TResult> theirs =
        sqlite.Values(std::string(c.sqlite) + " FROM t WHERE id = 99 --");
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(Show(theirs[0]), c.sqlite_value);
  }
}

}  // namespace
}  // namespace tessil::test
