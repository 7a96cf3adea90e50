// TJoinStep: how one source after the driver is read for each combination
// of rows of the sources before it. Its join condition (the ON condition and
// the WHERE comparisons that concern it) is checked on every candidate row;
// when one of its conjuncts is "column = value" with the column first in an
// index of the table and the value read from earlier sources only, the rows
// are found through that index instead of reading the whole table (one row
// at most when that index is unique on the column alone).
//
// States: Setup (once) -> for each combination of earlier rows: Start, then
// Next until it answers false.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "expr/exp_token.h"
#include "sql/select_source.h"

namespace tessil {

enum class TJoinKind : uint8_t { kCartesian = 0, kInner = 1, kLeftOuter = 2 };

class TJoinStep {
 public:
  TJoinStep(TSelectSource& source, TJoinKind kind, std::unique_ptr<TExpToken> condition)
      : source_(source), kind_(kind), condition_(std::move(condition)) {}

  TSelectSource& Source() const { return source_; }
  TJoinKind Kind() const { return kind_; }
  const TExpToken* Condition() const { return condition_.get(); }
  // Finds a conjunct the index lookup can answer; `earlier` are the sources
  // read before this one.
  void Setup(const std::vector<TSelectSource*>& earlier);
  // Positions the source for the current rows of the earlier sources.
  void Start(TEvaluationHost& host);
  // The next matching row; for a LEFT OUTER join without any, the NULL row
  // once. False when no more.
  bool Next(TEvaluationHost& host);

 private:
  bool NextCandidate(TEvaluationHost& host);
  bool MatchesProbe() const;
  void BuildProbe(TEvaluationHost& host);

  TSelectSource& source_;
  TJoinKind kind_;
  std::unique_ptr<TExpToken> condition_;
  // The index lookup: the key column's position, the value's tree, the probe.
  uint16_t key_field_ = 0;
  TExpToken* key_value_ = nullptr;
  std::vector<uint8_t> probe_;
  bool unique_key_ = false;   // the index is unique on the key column alone
  bool first_found_ = false;  // FindKey stood on a first row not yet given out
  bool lookup_empty_ = false;
  bool matched_ = false;
  bool null_given_ = false;
};

}  // namespace tessil
