// TFilter: one condition a cursor holds its records to. It is either an
// expression over the table's columns (a filter text, a SQL WHERE condition,
// the condition Locate builds) or a callback the dataset layer answers record
// by record. An active filter contributes its bitmap, the records that pass
// it, to the cursor's visible set.
//
// States: created inactive -> active (bitmap valid while the cursor is in
// step with the table; every re-synchronisation rebuilds it) -> inactive ->
// dropped with its cursor or by DropFilter.
//
// The analysis (filter_analysis.h) annotates the nodes of the condition with
// their optimization level, estimated count and cost; the filter keeps those
// annotations beside the tree, by node.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "engine/cursors/filters/records_bitmap.h"
#include "expr/exp_token.h"

namespace tessil {

// How much of a condition the indexes answer.
enum class TFilterLevel : uint8_t {
  kUnoptimized = 0,  // every record is evaluated
  kPartial = 1,      // an index narrows the records evaluated
  kOptimized = 2,    // the indexes give the records; nothing is evaluated
};

struct TFilterOptions {
  // A String constant ending in "*" compares the whole text, "*" included.
  bool no_partial_compare = false;
  bool case_insensitive = false;
  // Placed after the other filters and, unless fully optimized, evaluated
  // only over the records they let through.
  bool evaluate_last = false;
};

// A callback filter's question: does the record, read into `record`
// (`size` bytes) from physical record `number`, pass?
using TFilterCallback = std::function<bool(const uint8_t* record, uint32_t size, uint32_t number)>;

// What the analysis knows of one node of a condition.
struct TNodeEstimate {
  TFilterLevel level = TFilterLevel::kUnoptimized;
  uint32_t count = 0;  // records expected to pass
  uint64_t cost = 0;   // bytes expected to be read
  uint32_t depth = 0;  // place in its AND chain
};
using TConditionEstimates = std::unordered_map<const TExpToken*, TNodeEstimate>;

class TFilter {
 public:
  // An expression filter over `condition`, a checked and prepared tree;
  // with `owned` the filter frees it.
  TFilter(TExpToken* condition, bool owned, const TFilterOptions& options);
  TFilter(TFilterCallback callback, const TFilterOptions& options);
  ~TFilter();
  TFilter(const TFilter&) = delete;
  TFilter& operator=(const TFilter&) = delete;

  bool IsCallback() const { return condition_ == nullptr; }
  // The condition's root; null for a callback filter. The analysis may
  // swap operands of its AND nodes.
  TExpToken* Condition() const { return condition_; }
  const TFilterCallback& Callback() const { return callback_; }
  const TFilterOptions& Options() const { return options_; }
  bool EvaluateLast() const { return options_.evaluate_last; }

  bool Active() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  TRecordsBitmap& Bitmap() { return bitmap_; }
  const TRecordsBitmap& Bitmap() const { return bitmap_; }

  // The level of the whole condition (kUnoptimized for a callback).
  TFilterLevel Level() const;
  // Whether reordering the AND chains changed the tree.
  bool Reordered() const { return reordered_; }
  const TConditionEstimates& Estimates() const { return estimates_; }
  // The annotation of `node`, a node of the condition.
  const TNodeEstimate& Estimate(const TExpToken& node) const;
  void SetAnalysis(TConditionEstimates estimates, bool reordered);

 private:
  TExpToken* condition_ = nullptr;
  std::unique_ptr<TExpToken> owned_condition_;
  TFilterCallback callback_;
  TFilterOptions options_;
  bool active_ = false;
  bool reordered_ = false;
  TRecordsBitmap bitmap_;
  TConditionEstimates estimates_;
};

}  // namespace tessil
