// TExpressionOwner: what the object an expression is parsed for (a SQL
// statement, a filtering cursor) adds to the parser. Every hook has a default
// for owners that take no part in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessil {

class TDataQuery;
class TExpToken;
class TExpressionParser;

// The declaration of a custom function as the parser needs it.
struct TCustomFunctionSignature {
  uint8_t data_type = 0;
  uint8_t sub_type = 0;
  uint32_t size = 0;
  uint32_t param_count = 0;
  uint8_t scale = 0;
};

class TExpressionOwner {
 public:
  virtual ~TExpressionOwner() = default;

  // Records a "?" marker in the owner's parameter list. The node belongs to
  // the tree being parsed: when the parse fails, the tree and the node are
  // freed, and the owner must drop what it recorded.
  virtual void AddParameter(TExpToken& /*marker*/) {}

  // Parses the SELECT of a sub-query, starting at its SELECT token, into a new
  // child query of the parser's current query, and returns it. The parser
  // restores its current query afterwards. Null: sub-queries are not
  // possible here (the parser then reports an invalid expression).
  virtual TDataQuery* ParseSubQuery(TExpressionParser& /*parser*/) { return nullptr; }

  // The custom function named `name` (ignoring case), if there is one.
  virtual std::optional<TCustomFunctionSignature> FindCustomFunction(
      std::string_view /*name*/) const {
    return std::nullopt;
  }
};

}  // namespace tessil
