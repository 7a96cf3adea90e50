// The parsed parts of a SELECT, INSERT, UPDATE or DELETE, as the statement
// parser leaves them for planning and execution. Each part owns its
// expression trees; positions are those of the part's first token.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "expr/exp_lexer.h"
#include "expr/exp_token.h"

namespace tessil {

// One column of a select list.
class TResultField {
 public:
  std::unique_ptr<TExpToken> expression;
  // AS name (or a bare name after the expression); null when none is given.
  std::unique_ptr<TExpToken> alias;
  // The expression's source text, CR and LF removed.
  std::string text;
};

// One table a query reads, numbered from 1 in the order of the text.
class TSourceTable {
 public:
  uint32_t number = 0;
  // The name as written; "db\table" when a second name follows a "\".
  std::string table_name;
  // Empty when none is given.
  std::string correlation_name;
  bool exclusive = false;
  TSourcePos pos;

  // The name other parts of the query refer to the table by.
  const std::string& ReferenceName() const {
    return correlation_name.empty() ? table_name : correlation_name;
  }
};

enum class TJoinType : uint8_t { Inner = 1, LeftOuter = 2, RightOuter = 3 };

// A JOIN of the source numbered `source_number` to the sources before it.
class TJoinExpression {
 public:
  TJoinType type = TJoinType::Inner;
  uint32_t source_number = 0;
  std::unique_ptr<TExpToken> condition;
};

class TGroupByField {
 public:
  std::unique_ptr<TExpToken> expression;  // a column name or number
};

class TOrderByField {
 public:
  std::unique_ptr<TExpToken> expression;  // a column name or number
  bool descending = false;
};

// The target column of an INSERT or of an UPDATE assignment.
class TUpdateField {
 public:
  std::unique_ptr<TExpToken> column;
};

// A value of VALUES (...) or the right side of an UPDATE assignment.
class TUpdateValue {
 public:
  std::unique_ptr<TExpToken> value;
};

// COMMIT INTERVAL n and FLUSH of a data-changing statement.
struct TCommitOptions {
  std::optional<uint32_t> interval;
  bool flush = false;
};

// LOCALE and ENCRYPTED WITH of a result table or a created table.
struct TLocaleOption {
  uint32_t code = 0;
  // The name as written when given by name (printed back the same way).
  std::string name;
};

}  // namespace tessil
