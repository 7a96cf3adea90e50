/*
 * Implements the construction, level lookup and annotation storage of TFilter. The analysis result
 * comes in once through SetAnalysis and is read back by Estimate, keyed by the node's address, so
 * the condition tree must outlive its annotations.
 */
#include "engine/cursors/filters/filter.h"

namespace tessil {

TFilter::TFilter(TExpToken* condition, bool owned, const TFilterOptions& options)
    : condition_(condition), options_(options) {
  // Only an owned condition goes into owned_condition_; otherwise freeing the tree stays with the
  // caller.
  if (owned) owned_condition_.reset(condition);
}

TFilter::TFilter(TFilterCallback callback, const TFilterOptions& options)
    : callback_(std::move(callback)), options_(options) {}

TFilter::~TFilter() = default;

TFilterLevel TFilter::Level() const {
  return IsCallback() ? TFilterLevel::kUnoptimized : Estimate(*condition_).level;
}

const TNodeEstimate& TFilter::Estimate(const TExpToken& node) const {
  // A node with no annotation reads as kUnoptimized with zero count and cost.
  static const TNodeEstimate kNone;
  const auto found = estimates_.find(&node);
  return found == estimates_.end() ? kNone : found->second;
}

void TFilter::SetAnalysis(TConditionEstimates estimates, bool reordered) {
  estimates_ = std::move(estimates);
  reordered_ = reordered;
}

}  // namespace tessil
