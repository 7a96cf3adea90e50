// TChangeValues: the target columns of an INSERT or of UPDATE's assignments,
// bound to the fields of the target table, with their values checked and
// made ready to be stored into records of that table.
//
// A value whose tree holds no column is folded into a constant and
// converted to its column's type once, when the statement starts; the
// others are evaluated for each row (against the sources' current rows) and
// converted as they are stored. A value that has no form in its column's
// type raises TESSIL_SQLEXEC with "Internal error: type mismatch between
// column C and constant value V in INSERT statement" (or "... in UPDATE
// statement"). BLOB columns are written through the cursor's BLOB access.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursors/data_cursor.h"
#include "expr/exp_lexer.h"
#include "expr/exp_token.h"

namespace tessil {

class TDataQuery;
class TEvaluationHost;
class TExpressionVerifier;

// The checks of the targets that need no table, made when the statement is
// prepared; raise TESSIL_SQLPARSE at the offending item: an UPDATE target
// qualified by another source ("Only columns from the table being updated
// can be assigned a value"), and a column list and VALUES of different
// lengths ("The number of columns must match match the number of values").
void VerifyChangeTargets(const TDataQuery& query, const TExpressionVerifier& verifier);

// Copies `field`'s value (its null flag and bytes; not a BLOB field's) from
// record `from` to record `to` of the same table.
void CopyFieldValue(const TFieldDefinition& field, const uint8_t* from, uint8_t* to);

class TChangeValues {
 public:
  // Binds the targets to `target`'s fields ("*": every field in table
  // order) and, unless `values_from_select`, checks and prepares the
  // query's values with `verifier` (which binds their columns) and `host`.
  // `context` is the statement's. Raises TESSIL_SQLPARSE for an unknown
  // column and for counts that do not match, TESSIL_SQLEXEC for a constant
  // of the wrong type.
  TChangeValues(const TDataQuery& query, TDataCursor& target, const TParseErrorContext& context,
                TExpressionVerifier& verifier, TEvaluationHost* host, bool values_from_select);
  ~TChangeValues();
  TChangeValues(const TChangeValues&) = delete;
  TChangeValues& operator=(const TChangeValues&) = delete;

  // The 1-based field positions of the targets, in the order written.
  const std::vector<uint32_t>& Targets() const { return targets_; }
  // Raises the column-count message at `place` unless there are `count`
  // targets.
  void RequireCount(size_t count, const TExpToken& place) const;
  // Evaluates every value for the sources' current rows and stores it into
  // `record`, a record of the target table.
  void StoreValues(uint8_t* record);
  // Stores `value` into target `target` (0-based) of `record`.
  void Store(size_t target, uint8_t* record, const TExpToken& value);

 private:
  void BindTargets(const TDataQuery& query, const TParseErrorContext& context);
  void PrepareValues(const TDataQuery& query, TExpressionVerifier& verifier);
  void StoreBlob(uint32_t position, uint8_t* record, const TExpToken& value);
  [[noreturn]] void RaiseMismatch(size_t target, const TExpToken& value) const;

  TDataCursor& target_;
  TExpressionVerifier& verifier_;
  TEvaluationHost* host_;
  std::string statement_;  // "INSERT" or "UPDATE"
  std::string database_;
  std::vector<uint32_t> targets_;
  // Per target: its prepared value tree, and whether it is a constant
  // stored in its column's format in `constants_` already.
  std::vector<std::unique_ptr<TExpToken>> values_;
  std::vector<bool> converted_;
  std::vector<uint8_t> constants_;  // a record of the target table
};

}  // namespace tessil
