/*
 * Analyse walks the condition bottom-up, storing one TNodeEstimate per node keyed by its address;
 * AnalyseAnd may then overwrite a child's entry when it demotes that child. Reorder reads those
 * entries to bring the best leaf of each AND chain to the left, swapping subtrees between slots
 * and restoring their parent pointers. Leaves are priced through TConditionIndexes, so Analyse
 * must run before Reorder on the same tree.
 */
#include "engine/cursors/filters/filter_analysis.h"

#include <algorithm>

namespace tessil {
namespace {

using enum TFilterLevel;

bool IsAnd(const TExpToken& node) {
  return node.kind == TExpKind::BinaryOp && node.op == TExpOp::And;
}

bool IsOr(const TExpToken& node) {
  return node.kind == TExpKind::BinaryOp && node.op == TExpOp::Or;
}

// Both answered gives 2, both evaluated gives 0, and any mix gives 1, since one index still
// narrows the records.
TFilterLevel AndLevel(TFilterLevel a, TFilterLevel b) {
  if (a == kOptimized && b == kOptimized) return kOptimized;
  if (a == kUnoptimized && b == kUnoptimized) return kUnoptimized;
  return kPartial;
}

// An OR is answered only when both sides are: one evaluated side means evaluating every record.
TFilterLevel OrLevel(TFilterLevel a, TFilterLevel b) {
  if (a == kUnoptimized || b == kUnoptimized) return kUnoptimized;
  return a == kOptimized && b == kOptimized ? kOptimized : kPartial;
}

// Whether `a` is better to evaluate first than `b`: any index help beats
// none, then the lower cost.
bool Better(const TNodeEstimate& a, const TNodeEstimate& b) {
  const bool a_helped = a.level != kUnoptimized;
  const bool b_helped = b.level != kUnoptimized;
  // On equal help and equal cost this returns false, so the current order stands.
  if (a_helped != b_helped) return a_helped;
  return a.cost < b.cost;
}

}  // namespace

TFilterAnalysis::TFilterAnalysis(TConditionIndexes& indexes,
                                 const std::vector<TFieldDefinition>& fields)
    : indexes_(indexes), fields_(fields) {}

TNodeEstimate TFilterAnalysis::Unoptimized() const {
  const uint64_t last = indexes_.LastRecord();
  // For example 1000 records of 200 bytes give count 1000 and cost 200000.
  return {kUnoptimized, uint32_t(last), last * indexes_.RecordSize(), 0};
}

TConditionEstimates TFilterAnalysis::Analyse(const TExpToken& root) {
  TConditionEstimates estimates;
  AnalyseNode(root, estimates);
  return estimates;
}

TNodeEstimate TFilterAnalysis::AnalyseNode(const TExpToken& node, TConditionEstimates& estimates) {
  const uint64_t size = indexes_.RecordSize();
  TNodeEstimate estimate = Unoptimized();
  // Preparation folded every part without a column into a constant, but
  // for what must be computed each time (RAND and the like).
  if (node.kind == TExpKind::Constant) {
    // A remaining constant keeps count R and cost S * R from Unoptimized but needs no index.
    estimate.level = kOptimized;
  } else if (IsAnd(node)) {
    estimate = AnalyseAnd(node, estimates);
  } else if (IsOr(node)) {
    estimate = AnalyseOr(node, estimates);
  } else if (node.kind == TExpKind::UnaryOp && node.left) {
    estimate = AnalyseNode(*node.left, estimates);
    if (node.op == TExpOp::Not && estimate.level != kUnoptimized) {
      // The complement must be checked against deleted records.
      estimate.level = kPartial;
      // For example an operand answered with 50 records of 100 bytes gains 5000 bytes; its count
      // stays the operand's.
      estimate.cost += size * estimate.count;
    }
  } else if (const std::optional<TIndexAnswer> answer = Answer(node)) {
    const uint64_t count = indexes_.Estimate(*answer);
    // A complement leaves deleted records to be taken out, so it is only partial and pays S per
    // counted record.
    estimate.level = answer->complement ? kPartial : kOptimized;
    estimate.count = uint32_t(count);
    estimate.cost = indexes_.IndexCost(answer->index, count);
    if (answer->complement) estimate.cost += size * count;
  }
  estimates[&node] = estimate;
  return estimate;
}

TNodeEstimate TFilterAnalysis::AnalyseAnd(const TExpToken& node, TConditionEstimates& estimates) {
  TNodeEstimate left = AnalyseNode(*node.left, estimates);
  TNodeEstimate right = AnalyseNode(*node.right, estimates);
  const uint64_t size = indexes_.RecordSize();
  // With equal costs no side is demoted, and the node's cost is left.cost alone, not the sum.
  if (left.cost == right.cost) {
    return {AndLevel(left.level, right.level), std::min(left.count, right.count), left.cost, 0};
  }
  // Reading the few records the cheaper side leaves can beat the dearer
  // side's index: that side is then evaluated over them.
  const bool left_cheaper = left.cost < right.cost;
  const TNodeEstimate& cheaper = left_cheaper ? left : right;
  TNodeEstimate& dearer = left_cheaper ? right : left;
  // Example with S 200: left cost 800 and count 4, right cost 100000; 4 * 200 = 800 is below
  // 100000, so right becomes level 0, count 4, cost 800, its stored entry is overwritten, and the
  // node costs 1600.
  if (uint64_t{cheaper.count} * size < dearer.cost) {
    dearer = {kUnoptimized, cheaper.count, uint64_t{cheaper.count} * size, 0};
    estimates[left_cheaper ? node.right.get() : node.left.get()] = dearer;
  }
  return {AndLevel(left.level, right.level), std::min(left.count, right.count),
          left.cost + right.cost, 0};
}

TNodeEstimate TFilterAnalysis::AnalyseOr(const TExpToken& node, TConditionEstimates& estimates) {
  const TNodeEstimate left = AnalyseNode(*node.left, estimates);
  const TNodeEstimate right = AnalyseNode(*node.right, estimates);
  const TFilterLevel level = OrLevel(left.level, right.level);
  if (level == kUnoptimized) return Unoptimized();
  // The counts may overlap, so their sum is only capped at R.
  const uint64_t count =
      std::min<uint64_t>(uint64_t{left.count} + right.count, indexes_.LastRecord());
  return {level, uint32_t(count), left.cost + right.cost, 0};
}

std::unique_ptr<TExpToken>* TFilterAnalysis::BestLeaf(std::unique_ptr<TExpToken>& slot,
                                                      const TConditionEstimates& estimates) const {
  // The walk stops at the first node that is no AND; estimates.at throws when a leaf lacks an
  // entry, so the estimates must come from this tree.
  if (!IsAnd(*slot)) return &slot;
  std::unique_ptr<TExpToken>* left = BestLeaf(slot->left, estimates);
  std::unique_ptr<TExpToken>* right = BestLeaf(slot->right, estimates);
  return Better(estimates.at(right->get()), estimates.at(left->get())) ? right : left;
}

bool TFilterAnalysis::Reorder(TExpToken& root, const TConditionEstimates& estimates) {
  return ReorderNode(root, estimates);
}

bool TFilterAnalysis::ReorderNode(TExpToken& node, const TConditionEstimates& estimates) {
  bool moved = false;
  if (IsAnd(node)) {
    std::unique_ptr<TExpToken>* left = BestLeaf(node.left, estimates);
    std::unique_ptr<TExpToken>* right = BestLeaf(node.right, estimates);
    // Swapping the unique_ptrs moves each leaf into the other's slot; the parent pointers are then
    // set back to the owner of each slot.
    if (Better(estimates.at(right->get()), estimates.at(left->get()))) {
      TExpToken* left_parent = (*left)->parent;
      TExpToken* right_parent = (*right)->parent;
      left->swap(*right);
      (*left)->parent = left_parent;
      (*right)->parent = right_parent;
      moved = true;
    }
  }
  // Children are visited after the swap, so AND chains inside OR and NOT operands are reordered
  // too.
  for (TExpToken* child : {node.left.get(), node.right.get()}) {
    if (child != nullptr) moved = ReorderNode(*child, estimates) || moved;
  }
  return moved;
}

}  // namespace tessil
