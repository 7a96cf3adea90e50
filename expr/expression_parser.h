// TExpressionParser: the recursive-descent parser that turns expression text
// into a tree of TExpToken nodes, for filters and for every expression of a
// SQL statement. The SQL statement parser drives its lexer (the TExpLexer
// base) for its own keywords and calls the levels below for expressions.
//
// State beyond the lexer's: the owner (where "?" markers are recorded, who
// parses sub-queries and knows the custom functions), the current query that
// new nodes refer to (switched while a sub-query is parsed and restored
// afterwards, also when parsing fails), and the nesting depth of the levels
// being parsed.
//
// Every parse level returns a new tree that the caller owns and raises the
// error context's engine error (TESSIL_INVALIDFILTER for filters,
// TESSIL_SQLPARSE for SQL) on bad text; a failed parse frees every node it
// made, and the parser can be given a new text.
//
// Invariants:
//   1. The nesting depth never exceeds kMaxParseDepth; every tree a level
//      returns has a height of at most kMaxParseDepth minus the depth at
//      which the level was entered, plus one.
//   2. Nodes copied for CASE operands total at most kMaxCopiedNodes a text.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "expr/exp_lexer.h"
#include "expr/exp_token.h"
#include "expr/parse_options.h"

namespace tessil {

class TDataQuery;
class TExpressionOwner;

// The deepest nesting of parse levels; leaves room below kMaxExpressionDepth for
// the nodes that checking adds above parsed trees.
inline constexpr uint32_t kMaxParseDepth = 1000;
// The most nodes a parser copies for the operands of CASE expressions.
inline constexpr uint32_t kMaxCopiedNodes = 100000;

class TExpressionParser : public TExpLexer {
 public:
  // `owner` may be null: no parameters, sub-queries or custom functions.
  explicit TExpressionParser(TExpressionOwner* owner = nullptr) : owner_(owner) {}

  // The lexer's SetText; also starts a new count of copied nodes.
  void SetText(std::string_view text, uint32_t line, uint32_t column);

  TExpressionOwner* Owner() const { return owner_; }
  TDataQuery* CurrentQuery() const { return current_query_; }
  void SetCurrentQuery(TDataQuery* query) { current_query_ = query; }

  // Sets `text` (from line 1, column 1), parses it as one condition and
  // requires the end of the text after it ("Expected end of expression").
  std::unique_ptr<TExpToken> ParseText(std::string_view text, TParseOptions options);

  // --- the levels, loosest first ---------------------------------------------
  std::unique_ptr<TExpToken> ParseCondition(TParseOptions options);    // OR
  std::unique_ptr<TExpToken> ParseConjunction(TParseOptions options);  // AND
  std::unique_ptr<TExpToken> ParseNegation(TParseOptions options);     // NOT
  std::unique_ptr<TExpToken> ParseComparison(TParseOptions options);
  std::unique_ptr<TExpToken> ParseSum(TParseOptions options);      // + - ||
  std::unique_ptr<TExpToken> ParseProduct(TParseOptions options);  // * / MOD
  std::unique_ptr<TExpToken> ParseSigned(TParseOptions options);   // prefix + -
  std::unique_ptr<TExpToken> ParsePrimary(TParseOptions options);

  // Reads a SQL data type name at the current token into the type fields of
  // `node`, its length or precision and scale into node.args[1] and [2].
  // Without a type name: false when `soft`, else "Expected SQL data type".
  bool ParseDataType(TExpToken& node, TParseOptions options, bool soft);

  // A node of `kind` and `op` whose text runs from the expression mark to the
  // end of the previous token, at the mark's line and column, referring to
  // the current query.
  std::unique_ptr<TExpToken> NewNode(TExpKind kind, TExpOp op) const;

  // Counts `count` more nodes copied for this parse; raises "Expression too
  // complex" past kMaxCopiedNodes.
  void CountCopiedNodes(uint32_t count);

 private:
  class TDepthGuard;
  using TLevel = std::unique_ptr<TExpToken> (TExpressionParser::*)(TParseOptions);
  using TOperatorTest = TExpOp (TExpressionParser::*)() const;

  std::unique_ptr<TExpToken> ParseChain(TLevel operand, TOperatorTest operator_at,
                                        TParseOptions options);
  TExpOp OrAt() const;
  TExpOp AndAt() const;
  TExpOp SumOperatorAt() const;
  TExpOp ProductOperatorAt() const;
  std::unique_ptr<TExpToken> ReadChainOperator(TExpOp op);
  std::unique_ptr<TExpToken> ParseCompareOperator();
  std::unique_ptr<TExpToken> ParseExtended(std::unique_ptr<TExpToken> value, TParseOptions options,
                                           bool negated);
  void ParseInList(TExpToken& node, TParseOptions options);
  std::unique_ptr<TExpToken> ParseSubQuery(TParseOptions options);
  std::unique_ptr<TExpToken> ParseIsNull(std::unique_ptr<TExpToken> value, TParseOptions options);

  TExpressionOwner* owner_;
  TDataQuery* current_query_ = nullptr;
  uint32_t depth_ = 0;
  uint32_t copied_nodes_ = 0;
};

}  // namespace tessil
