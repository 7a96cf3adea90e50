// TGrouping: the groups of a grouped SELECT while its candidate rows are
// read. Each candidate row finds its group by the values of the GROUP BY
// columns (a single group without GROUP BY) and merges into the group's
// accumulators the contribution of every aggregate: SUM, RUNSUM and AVG add
// (64-bit integers, reals, fixed-point for BCD), MIN and MAX keep the
// smallest or largest value (text under the query's locale), COUNT counts
// the values that are not NULL (every row for COUNT(*)), STDDEV keeps the sum
// and the sum of squares. NULL contributions change nothing.
//
// Finishing gives each group's row: the plain columns as the group's first
// row had them, every aggregate finished (AVG the sum divided by the count,
// STDDEV the sample standard deviation, 0 for a single value), and the
// expression columns over aggregates evaluated on those finished values.
// RUNSUM's running total over the groups is the caller's (it needs the
// groups' final order).
//
// The groups are kept in memory, one entry of accumulators per group.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "expr/exp_token.h"
#include "sql/select_list.h"

namespace tessil {

class TEvaluationHost;

// A value kept outside its node.
struct TKeptValue {
  std::vector<uint8_t> bytes;
  uint32_t size = 0;
  bool is_null = true;

  void Keep(const TExpToken& node);
  void LoadInto(TExpToken& node) const;
};

class TGrouping {
 public:
  // The finished row of one group: `values[i]` holds output column i.
  using TRowSink = std::function<void(std::vector<TExpToken*>& values)>;

  // `group_columns` are the output columns of GROUP BY, in its order.
  TGrouping(std::vector<TOutputColumn>& columns, std::vector<size_t> group_columns,
            TEvaluationHost& host, uint32_t locale);
  ~TGrouping();
  TGrouping(const TGrouping&) = delete;
  TGrouping& operator=(const TGrouping&) = delete;

  // Merges the current candidate row into its group.
  void Add();
  // Gives `sink` the finished row of every group (one group of no rows when
  // there is no GROUP BY and no row came).
  void Finish(const TRowSink& sink);
  size_t GroupCount() const { return groups_.size(); }

 private:
  struct TAccumulator;
  struct TAggregate;
  struct TGroup;

  void CollectAggregates();
  std::string KeyOfRow();
  void Merge(TAggregate& aggregate, TAccumulator& accumulator);
  void FinishAggregate(const TAggregate& aggregate, const TAccumulator& accumulator);
  void FinishGroup(const TGroup& group, const TRowSink& sink);

  std::vector<TOutputColumn>& columns_;
  std::vector<size_t> group_columns_;
  TEvaluationHost& host_;
  uint32_t locale_;
  std::vector<std::unique_ptr<TAggregate>> aggregates_;
  // Per output column: the tree its finished value is evaluated from.
  std::vector<std::unique_ptr<TExpToken>> finish_trees_;
  std::unordered_map<std::string, size_t> group_index_;
  std::vector<std::unique_ptr<TGroup>> groups_;
  std::unique_ptr<TExpToken> scratch_;
};

}  // namespace tessil
