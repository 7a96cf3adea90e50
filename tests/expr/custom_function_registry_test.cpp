// Functions registered for the process: read by the parser without an
// owner (as filters parse), their arguments checked against the declared
// parameter types, and computed through the registry by any host.
#include <gtest/gtest.h>

#include <stdexcept>

#include "evaluation_test_util.h"
#include "expr/custom_functions.h"

namespace tessil::test {
namespace {

// TWICE(Integer) -> Integer; STAMP(Timestamp) -> Date; FAIL(Integer) -> Integer raises.
class TTestRegistry : public TCustomFunctionRegistry {
 public:
  TTestRegistry() {
    declarations_ = {{"TWICE", {kTypeInteger, 0}, {{kTypeInteger, 0}}},
                     {"STAMP", {kTypeDate, 0}, {{kTypeTimestamp, 0}}},
                     {"FAIL", {kTypeInteger, 0}, {{kTypeInteger, 0}}}};
    SetCustomFunctionRegistry(this);
  }
  ~TTestRegistry() override { SetCustomFunctionRegistry(nullptr); }

  const TCustomFunctionDeclaration* Find(std::string_view name) const override {
    for (const auto& declaration : declarations_) {
      if (SameName(declaration.name, name)) return &declaration;
    }
    return nullptr;
  }

  std::optional<std::vector<uint8_t>> Call(const TCustomFunctionCall& call) override {
    if (SameName(call.name, "FAIL")) throw std::runtime_error("no answer");
    // Arguments arrive in their own types; this registry reads Integers.
    if (call.buffer[0] == 0 || call.params[0].data_type != kTypeInteger) return std::nullopt;
    const int32_t argument = LoadLE<int32_t>(call.buffer.data() + 1);
    return BytesOfValue<int32_t>(SameName(call.name, "TWICE") ? argument * 2 : argument);
  }

 private:
  std::vector<TCustomFunctionDeclaration> declarations_;
};

TEST(RegisteredFunctions, ParsedAndComputedLikeBuiltIns) {
  TTestRegistry registry;
  ExpectValues({
      {"TWICE(i)", "Integer 84"},
      {"twice(TWICE(3)) + 1", "Integer 13"},
      {"TWICE('21')", "NULL"},  // a text argument stays text
      {"TWICE(NULL)", "NULL"},
  });
  TTestHost host(SampleRecord());
  auto tree = CheckedTree("TWICE(i) > 80", host, true);
  EXPECT_EQ(tree->left->op, TExpOp::Custom);
  // Without a host (constant arguments) the registry answers as well.
  auto constant = CheckedTree("TWICE(5)", host);
  Evaluate(*constant, nullptr, nullptr, 0);
  EXPECT_EQ(ValueText(*constant), "Integer 10");
}

TEST(RegisteredFunctions, ArgumentsMustConvertToTheDeclaredTypes) {
  TTestRegistry registry;
  TTestHost host(SampleRecord());
  EXPECT_EQ(CheckFailure("TWICE(d)", host),
            "Expected NULL, String, FixedChar, Bytes, VarBytes, Boolean, SmallInt, Word, "
            "AutoInc, Integer, LargeInt, Currency, Float, or BCD expression but instead found d "
            "in SQL statement");
  EXPECT_EQ(CheckFailure("STAMP(i)", host),
            "Expected NULL, String, FixedChar, Bytes, VarBytes, Date, Time, or Timestamp "
            "expression but instead found i in SQL statement");
  EXPECT_EQ(CheckFailure("STAMP(d)", host), "");
  EXPECT_THROW(CheckedTree("TWICE(1, 2)", host), ETESSILEngineError);
  EXPECT_THROW(CheckedTree("TWICE()", host), ETESSILEngineError);
}

TEST(RegisteredFunctions, FailuresReachTheCallerAndRemovalForgetsThem) {
  TTestHost host(SampleRecord());
  {
    TTestRegistry registry;
    auto tree = CheckedTree("FAIL(i)", host);
    EXPECT_THROW(Evaluate(*tree, &host.Record(), &host, 0), std::runtime_error);
  }
  // No registry: the name is a column name again, and no column has it.
  EXPECT_NE(CheckFailure("TWICE(i)", host), "");
}

}  // namespace
}  // namespace tessil::test
