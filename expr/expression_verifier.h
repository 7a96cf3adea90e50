// TExpressionVerifier: the type checker that a parsed tree passes before it is
// evaluated. It binds column nodes through the caller's binding callback,
// gives every node its result type, subtype, size and scale, checks that
// every operand has a type its operator or function takes, turns String
// constants that stand opposite a date or time into values of that type, and
// rewrites a bare value read as a condition into "value = TRUE". A tree that
// passes needs no type decision during evaluation.
//
// Every failure raises the error context's code (TESSIL_SQLPARSE in SQL,
// TESSIL_INVALIDFILTER in filters) at the offending node's line and column:
//   "Expected <types> expression but instead found <text> in <description>"
//   "Expected <node kinds> but instead found <text> in <description>"
// or one of the particular messages of the checks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "expr/exp_lexer.h"
#include "expr/exp_token.h"
#include "expr/type_families.h"

namespace tessil {

// What a binding callback gives the column node it binds.
struct TColumnBinding {
  uint16_t field_no = 0;
  uint8_t data_type = 0;
  uint8_t sub_type = 0;
  uint32_t size = 0;
  uint8_t scale = 0;
};
void BindColumn(TExpToken& column, const TColumnBinding& binding);

class TExpressionVerifier {
 public:
  // Binds a column node: sets its source, field number, type, subtype, size
  // and scale and returns true, or returns false when the name is unknown.
  // The node of a sub-query (IN (SELECT ...)) comes here too, to take the
  // type of the sub-query's column.
  using TBinding = std::function<bool(TExpToken& column)>;

  void SetErrorContext(TParseErrorContext context) { error_ = std::move(context); }
  void SetBinding(TBinding binding) { binding_ = std::move(binding); }

  // Checks the tree in `slot` (and sets each node's parent, the root's to
  // `parent`). `condition`: the value is read as a condition (WHERE, ON,
  // HAVING, a filter), so a bare Boolean or integer value becomes
  // "value = TRUE" - the slot then holds the new node.
  void CheckTree(std::unique_ptr<TExpToken>& slot, TExpToken* parent, bool condition);

  // Gives a node of a SQL data type (CAST, column definitions) its size and
  // scale from its type arguments (args 1 and 2), which must be integer
  // constants: lengths 1 to 512, BCD scales 0 to 4.
  void CheckDataType(TExpToken& node) const;

  // Fail unless `node` is a column name or a constant value.
  void RequireColumn(const TExpToken& node) const;
  void RequireConstant(const TExpToken& node) const;
  // Fail unless `node` belongs to `family` (an untyped NULL passes when
  // `null_passes`).
  void RequireFamily(const TExpToken& node, TTypeSet family, bool null_passes) const;
  [[noreturn]] void RaiseAt(const TExpToken& node, std::string_view message) const;

 private:
  void CheckUnary(TExpToken& node);
  void CheckLogical(TExpToken& node);
  void CheckComparison(TExpToken& node);
  void CheckArithmetic(TExpToken& node);
  void CheckExtended(TExpToken& node);
  void CheckColumn(TExpToken& node);
  void RewriteCondition(std::unique_ptr<TExpToken>& slot) const;
  // A String constant opposite a date or time becomes a value of its type.
  void ConvertDateConstant(TExpToken& value, TExpToken& other) const;
  void ConvertTextConstant(TExpToken& constant, uint8_t data_type) const;
  void RequirePartner(const TExpToken& value, TExpToken& other) const;
  [[noreturn]] void RaiseNoArithmetic(const TExpToken& node) const;
  [[noreturn]] void RaiseExpectedKind(const TExpToken& node, TExpKind kind) const;

  // --- functions (verifier_functions.cpp) ------------------------------------
  void CheckFunction(TExpToken& node);
  void CheckArguments(TExpToken& node);
  void TypeFunction(TExpToken& node);
  void TypeAggregate(TExpToken& node);
  void TypeConditional(TExpToken& node);
  void TypeStringFunction(TExpToken& node);
  void TypeNumericFunction(TExpToken& node);
  void CheckCast(TExpToken& node);
  void CheckCustomArguments(const TExpToken& node) const;
  void CheckExtract(TExpToken& node) const;
  void TypeCommon(TExpToken& node, const std::vector<TExpToken*>& values,
                  std::string_view name) const;

  TParseErrorContext error_;
  TBinding binding_;
};

}  // namespace tessil
