// The functions that reach outside the expression (GUIDs, text search,
// AutoInc values, custom functions) and the per-row value of the aggregates.
#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>

#include "evaluation_test_util.h"
#include "expr/expression_owner.h"

namespace tessil::test {
namespace {

// A host that answers the hooks and records what it was asked.
class THookHost : public TTestHost {
 public:
  using TTestHost::TTestHost;

  // Records each question as column name, colon and words, and finds a match only for the words
  // "abc".
  bool TextSearch(const void*, const TExpToken& column, std::string_view words) override {
    asked.push_back(column.column_name + ":" + std::string(words));
    return words == "abc";
  }
  // Answers with the byte length of the words, so 'four' yields 4.
  uint16_t TextOccurs(const void*, const TExpToken&, std::string_view words) override {
    return static_cast<uint16_t>(words.size());
  }
  // Only the table "orders" has a last AutoInc value, 7.
  int32_t LastAutoInc(std::string_view table) override { return table == "orders" ? 7 : 0; }
  // Every call is recorded before behaviour picks between throwing, giving no result and answering
  // with the bytes of the Integer 99.
  std::optional<std::vector<uint8_t>> CallCustomFunction(const TCustomFunctionCall& call) override {
    calls.push_back(call);
    if (behaviour == "raise") throw std::runtime_error("custom failure");
    if (behaviour == "none") return std::nullopt;
    return BytesOfValue<int32_t>(99);
  }

  // The TextSearch questions, in the order asked.
  std::vector<std::string> asked;
  // A copy of every custom call, in order.
  std::vector<TCustomFunctionCall> calls;
  // "raise" throws and "none" gives no result; any other value answers.
  std::string behaviour = "answer";
};

TEST(SystemFunctions, GuidsAreNewAndWellFormed) {
  TTestHost host(SampleRecord());
  auto first = CheckedTree("CURRENT_GUID", host);
  auto second = CheckedTree("CURRENT_GUID()", host);
  // Both spellings are evaluated with no record, as neither reads a column.
  Evaluate(*first, nullptr, &host, 0);
  Evaluate(*second, nullptr, &host, 0);
  // X a hexadecimal digit, 4 the version, V the variant (8, 9, A or B).
  const std::string form = "{XXXXXXXX-XXXX-4XXX-VXXX-XXXXXXXXXXXX}";
  const std::string guid = first->StringValue();
  ASSERT_EQ(guid.size(), form.size());
  for (size_t i = 0; i < form.size(); ++i) {
    // Hexadecimal digits must be upper case.
    const bool hex = std::isxdigit(static_cast<unsigned char>(guid[i])) && !std::islower(guid[i]);
    const bool fits = form[i] == 'X'   ? hex
                      : form[i] == 'V' ? std::string("89AB").find(guid[i]) != std::string::npos
                                       : guid[i] == form[i];
    EXPECT_TRUE(fits) << guid << " at " << i;
  }
  EXPECT_NE(first->StringValue(), second->StringValue());
  // 39 is the 38 characters of the braced form plus one.
  EXPECT_EQ(first->size, 39u);
}

// The host's answer decides TEXTSEARCH and TEXTOCCURS, and empty words give NULL. The first
// recorded question names column m and the words. Without these hooks the plain host gives FALSE
// and 0. The searched operand must be a column, and the words must be text.
TEST(SystemFunctions, TextSearchThroughTheHost) {
  THookHost host(SampleRecord());
  EXPECT_EQ(EvaluateText("TEXTSEARCH('abc' IN m)", host), "TRUE");
  EXPECT_EQ(EvaluateText("TEXTSEARCH('xyz', m)", host), "FALSE");
  EXPECT_EQ(EvaluateText("TEXTOCCURS('four' IN s)", host), "Word 4");
  EXPECT_EQ(EvaluateText("TEXTSEARCH(e IN s)", host), "NULL");
  EXPECT_EQ(host.asked.front(), "m:abc");
  TTestHost plain(SampleRecord());  // a column bound to no table
  EXPECT_EQ(EvaluateText("TEXTSEARCH('abc' IN m)", plain), "FALSE");
  EXPECT_EQ(EvaluateText("TEXTOCCURS('abc' IN m)", plain), "Word 0");
  EXPECT_EQ(CheckFailure("TEXTSEARCH('abc' IN 'm')", plain),
            "Expected column name but instead found 'm' in SQL statement");
  EXPECT_EQ(CheckFailure("TEXTSEARCH(i IN m)", plain),
            "Expected NULL, String, FixedChar, GUID, or Memo expression but instead found i in "
            "SQL statement");
}

// IDENT_CURRENT yields the same values as LASTAUTOINC. The table name must be a constant text,
// neither a column nor a number. An unknown table, or a host without the hook, gives 0.
TEST(SystemFunctions, LastAutoIncNamesASourceTable) {
  THookHost host(SampleRecord());
  EXPECT_EQ(EvaluateText("LASTAUTOINC('orders')", host), "Integer 7");
  EXPECT_EQ(EvaluateText("IDENT_CURRENT('other')", host), "Integer 0");
  TTestHost plain(SampleRecord());
  EXPECT_EQ(EvaluateText("LASTAUTOINC('orders')", plain), "Integer 0");
  EXPECT_EQ(CheckFailure("LASTAUTOINC(s)", plain),
            "Expected constant value but instead found s in SQL statement");
  EXPECT_EQ(CheckFailure("LASTAUTOINC(5)", plain),
            "Expected NULL, String, FixedChar, or GUID expression but instead found 5 in SQL "
            "statement");
}

// Makes MYFN known to the parser with an Integer result type, under whatever spelling SameName
// accepts; every other name stays unknown.
class TFunctionOwner : public TExpressionOwner {
 public:
  std::optional<TCustomFunctionSignature> FindCustomFunction(std::string_view name) const override {
    if (!SameName(name, "MYFN")) return std::nullopt;
    return TCustomFunctionSignature{kTypeInteger, 0, 4, 3};
  }
};

// Parses with the owner so that MYFN resolves, checks the tree with its columns bound through
// host, then evaluates it on host's record. An exception thrown by the host's custom function
// leaves through this call.
std::unique_ptr<TExpToken> CustomCall(std::string_view text, THookHost& host) {
  TFunctionOwner owner;
  auto tree = ParseSql(text, kAllOptions, &owner);
  TExpressionVerifier verifier;
  verifier.SetErrorContext({TESSIL_SQLPARSE, "SQL statement", {}, {}});
  verifier.SetBinding([&host](TExpToken& column) { return host.Bind(column); });
  verifier.CheckTree(tree, nullptr, false);
  Evaluate(*tree, &host.Record(), &host, 0);
  return tree;
}

// s is given two trailing blanks so the test can show they are dropped before passing. A constant
// parameter is named Param_ plus its position, and a column is named by the column between
// underscores plus its position. Offsets 0 and 5 show the first parameter taking five bytes: a
// leading 1, then 5 as four little-endian bytes. s follows as a 1 and "abc" with its NUL, and e
// closes the buffer with two zero bytes.
TEST(SystemFunctions, CustomFunctionsGetTheirArgumentsDescribed) {
  THookHost host(SampleRecord());
  host.Record()[0] = TextField("s", "abc  ");
  auto tree = CustomCall("myfn(5, s, e)", host);
  EXPECT_EQ(ValueText(*tree), "Integer 99");
  ASSERT_EQ(host.calls.size(), 1u);
  const TCustomFunctionCall& call = host.calls[0];
  EXPECT_EQ(call.name, "myfn");
  EXPECT_EQ(call.result_type, kTypeInteger);
  ASSERT_EQ(call.params.size(), 3u);
  EXPECT_EQ(call.params[0].name, "Param_1");
  EXPECT_EQ(call.params[1].name, "_s_2");
  EXPECT_EQ(call.params[0].offset, 0u);
  EXPECT_EQ(call.params[1].offset, 5u);
  EXPECT_EQ(call.params[1].data_type, kTypeString);
  EXPECT_EQ(call.params[1].size, 4u);  // "abc" and its NUL: trailing blanks go
  const std::vector<uint8_t> expected = {1, 5, 0, 0, 0, 1, 'a', 'b', 'c', 0, 0, 0};
  EXPECT_EQ(call.buffer, expected);  // e is an empty String: no value
}

// An answer of nothing yields NULL, and a throwing function makes the whole call throw. A
// 600-character String is passed as a memo BLOB. m is passed as a BLOB of size 10, one more than
// the nine characters of 'memo text'.
TEST(SystemFunctions, CustomFunctionsThatGiveNothingAreNull) {
  THookHost host(SampleRecord());
  host.behaviour = "none";
  EXPECT_EQ(ValueText(*CustomCall("MYFN(1, 2, 3)", host)), "NULL");
  // A failing function is an error of the statement, not a NULL that would
  // quietly drop the row from a WHERE clause.
  host.behaviour = "raise";
  EXPECT_THROW(CustomCall("MYFN(1, 2, 3)", host), std::runtime_error);
  host.Record()[0] = TextField("s", std::string(600, 'x'));
  host.behaviour = "answer";
  CustomCall("MYFN(s, m, 3)", host);
  EXPECT_EQ(host.calls.back().params[0].data_type, kTypeBlob);
  EXPECT_EQ(host.calls.back().params[0].sub_type, kSubTypeMemo);
  EXPECT_EQ(host.calls.back().params[1].data_type, kTypeBlob);
  EXPECT_EQ(host.calls.back().params[1].size, 10u);
}

// Over the single row, each aggregate yields its argument in the aggregate's type. SUM widens i to
// LargeInt and si to Integer, STDDEV gives the value as a Float, and MIN of an AutoInc is a plain
// Integer with no sub type. MAX(NULL) is typed Float. SUM needs a numeric argument, and MIN
// rejects b.
TEST(Aggregates, RowValuesInTheAggregatesType) {
  ExpectValues({
      {"SUM(si)", "Integer 300"},
      {"SUM(i)", "LargeInt 42"},
      {"AVG(d)", "Date 2004-02-29"},
      {"MIN(ai)", "Integer 9"},
      {"MAX(s)", "String 'abc'"},
      {"STDDEV(i)", "Float 42"},
      {"COUNT(*)", "Integer 1"},
      {"COUNT(n)", "NULL"},
      {"COUNT(s)", "Integer 1"},
      {"RUNSUM(n)", "NULL"},
      {"MAX(NULL)", "NULL"},
  });
  TTestHost host(SampleRecord());
  EXPECT_EQ(CheckedTree("MIN(ai)", host)->sub_type, kSubTypeNone);
  EXPECT_EQ(CheckedTree("MAX(NULL)", host)->data_type, kTypeFloat);
  EXPECT_EQ(CheckFailure("SUM(s)", host),
            "Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD "
            "expression but instead found s in SQL statement");
  EXPECT_EQ(CheckFailure("MIN(b)", host),
            "Expected NULL, String, FixedChar, GUID, SmallInt, Word, AutoInc, Integer, "
            "LargeInt, Currency, Float, BCD, Date, Time, or Timestamp expression but instead "
            "found b in SQL statement");
}

}  // namespace
}  // namespace tessil::test
