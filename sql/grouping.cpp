/*
 * Gathers the groups of a grouped SELECT in three phases that share the select list's own
 * expression nodes. The constructor finds the aggregate calls in each output column and builds a
 * copy of that column's tree, a finish tree, in which each call is replaced by a constant holder.
 * Add evaluates the GROUP BY columns into a byte key, maps it to an index into groups_, creating
 * the group on first sight, and merges every aggregate node's value into that group's
 * accumulators. Finish writes each group's accumulators into the holders, evaluates the finish
 * trees, and hands the sink pointers to nodes that are overwritten for the next group.
 */
#include "sql/grouping.h"

#include <cmath>
#include <cstring>

#include "consts/data_types.h"
#include "expr/comparisons.h"
#include "expr/expression_evaluator.h"
#include "expr/node_values.h"

namespace tessil {

// What a group has gathered for one aggregate.
struct TGrouping::TAccumulator {
  // Starts NULL, because a default TKeptValue is NULL, so the first non-NULL value is always kept.
  TKeptValue extreme;  // MIN and MAX
  // Merge fills only one of the three sums, chosen by the value's data type; STDDEV uses real_sum
  // whatever the type.
  int64_t integer_sum = 0;
  int64_t fixed_sum = 0;
  long double real_sum = 0;
  long double squares = 0;
  // The number of non-NULL contributions, or of every row for COUNT(*); FinishAggregate turns 0
  // into NULL for every aggregate but COUNT.
  int64_t count = 0;
};

// One aggregate call of the select list: the node evaluated per row for its
// contribution, and the holder its finished value goes into.
struct TGrouping::TAggregate {
  TExpToken* node = nullptr;
  TExpToken* holder = nullptr;
};

// plain has an entry for every output column but only the columns without aggregates are filled;
// accumulators[i] belongs to aggregates_[i].
struct TGrouping::TGroup {
  std::vector<TKeptValue> plain;  // per output column (plain columns only)
  std::vector<TAccumulator> accumulators;
};

// Copies at most the node's capacity in bytes, while size keeps the node's own size, so LoadInto
// can restore it even when fewer bytes were kept.
void TKeptValue::Keep(const TExpToken& node) {
  is_null = node.is_null;
  size = node.size;
  bytes.assign(node.Data(), node.Data() + std::min(node.size, node.Capacity()));
}

// Reserves and zeroes at least one byte before copying, so any bytes beyond those kept read as
// zero.
void TKeptValue::LoadInto(TExpToken& node) const {
  node.Reserve(std::max<uint32_t>(size, 1));
  std::memset(node.Data(), 0, std::max<uint32_t>(size, 1));
  CopyBytes(node.Data(), bytes.data(), bytes.size());
  node.size = size;
  node.is_null = is_null;
}

namespace {

bool IsAggregateNode(const TExpToken& node) {
  return node.kind == TExpKind::Function && IsAggregateOp(node.op);
}

// Replaces every aggregate below `slot` by a constant holder of its type,
// pairing each holder with the original node (found in the same walk order).
void ReplaceAggregates(std::unique_ptr<TExpToken>& slot, std::vector<TExpToken*>& holders) {
  // An aggregate is replaced whole and its arguments are not searched, so an aggregate nested in
  // another one gets no holder of its own.
  if (IsAggregateNode(*slot)) {
    auto holder = CopyNode(*slot);
    holder->kind = TExpKind::Constant;
    holder->op = TExpOp::None;
    holder->parent = slot->parent;
    holders.push_back(holder.get());
    // The copied aggregate subtree is destroyed here; the holder pointer stays valid because the
    // finish tree now owns it.
    slot = std::move(holder);
    return;
  }
  // Left, right, then arguments: the same order as FindAggregates, which is what lets holders[i]
  // pair with nodes[i].
  for (auto* child : {&slot->left, &slot->right}) {
    if (*child != nullptr) ReplaceAggregates(*child, holders);
  }
  for (auto& arg : slot->args) {
    if (arg != nullptr) ReplaceAggregates(arg, holders);
  }
}

// Collects pointers into the live column expression, not a copy, so Merge evaluates the original
// aggregate node for each row.
void FindAggregates(TExpToken& node, std::vector<TExpToken*>& found) {
  if (IsAggregateNode(node)) {
    found.push_back(&node);
    return;
  }
  for (TExpToken* child : {node.left.get(), node.right.get()}) {
    if (child != nullptr) FindAggregates(*child, found);
  }
  for (auto& arg : node.args) {
    if (arg != nullptr) FindAggregates(*arg, found);
  }
}

// Expects COUNT nodes to have at least one argument; COUNT(*) shows up as a column argument named
// "*".
bool IsCountStar(const TExpToken& node) {
  const TExpToken& arg = *node.args[0];
  return node.op == TExpOp::Count && arg.kind == TExpKind::Column && arg.column_name == "*";
}

}  // namespace

// columns and host are held by reference and must outlive this object; the expression nodes in
// columns are evaluated in place for each row.
TGrouping::TGrouping(std::vector<TOutputColumn>& columns, std::vector<size_t> group_columns,
                     TEvaluationHost& host, uint32_t locale)
    : columns_(columns),
      group_columns_(std::move(group_columns)),
      host_(host),
      locale_(locale),
      scratch_(std::make_unique<TExpToken>()) {
  // Must run before any Add, since Add sizes each group's accumulators from aggregates_.
  CollectAggregates();
}

TGrouping::~TGrouping() = default;

// finish_trees_ gets exactly one entry per column, null for a column without aggregates;
// FinishGroup uses that null to pick the plain value.
void TGrouping::CollectAggregates() {
  for (TOutputColumn& column : columns_) {
    std::vector<TExpToken*> nodes;
    std::vector<TExpToken*> holders;
    std::unique_ptr<TExpToken> finish;
    if (column.has_aggregate) {
      FindAggregates(*column.expression, nodes);
      finish = CopyTree(column.expression.get());
      ReplaceAggregates(finish, holders);
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
      aggregates_.push_back(std::make_unique<TAggregate>(TAggregate{nodes[i], holders[i]}));
    }
    finish_trees_.push_back(std::move(finish));
  }
}

// Each GROUP BY column contributes a marker byte (0 for NULL, 1 otherwise) and, when not NULL, a
// 4-byte length in host byte order followed by the bytes. On a little-endian host ("ab","c") gives
// 01 02000000 'a' 'b' 01 01000000 'c', which differs from ("a","bc"); the lengths keep such pairs
// apart.
std::string TGrouping::KeyOfRow() {
  std::string key;
  for (const size_t index : group_columns_) {
    TExpToken& node = *columns_[index].expression;
    Evaluate(node, nullptr, &host_, locale_);
    key.push_back(node.is_null ? '\0' : '\1');
    if (node.is_null) continue;
    const std::span<const uint8_t> bytes = BytesOf(node);
    const uint32_t size = uint32_t(bytes.size());
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return key;
}

void TGrouping::Add() {
  const std::string key = KeyOfRow();
  // The index stored for a new key is groups_.size() before the push below, so it is the position
  // the new group will get.
  auto [it, added] = group_index_.try_emplace(key, groups_.size());
  if (added) {
    auto group = std::make_unique<TGroup>();
    // Plain columns are evaluated and kept only for the group's first row; later rows of the group
    // never change them.
    group->plain.resize(columns_.size());
    group->accumulators.resize(aggregates_.size());
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i].has_aggregate) continue;
      Evaluate(*columns_[i].expression, nullptr, &host_, locale_);
      group->plain[i].Keep(*columns_[i].expression);
    }
    groups_.push_back(std::move(group));
  }
  TGroup& group = *groups_[it->second];
  for (size_t i = 0; i < aggregates_.size(); ++i)
    Merge(*aggregates_[i], group.accumulators[i]);
}

void TGrouping::Merge(TAggregate& aggregate, TAccumulator& accumulator) {
  TExpToken& node = *aggregate.node;
  Evaluate(node, nullptr, &host_, locale_);
  if (node.op == TExpOp::Count) {
    // COUNT(*) counts the row even when its evaluated value is NULL; other COUNTs only non-NULL
    // values.
    if (IsCountStar(node) || !node.is_null) ++accumulator.count;
    return;
  }
  // A NULL returns before count grows, so for AVG the divisor is the number of non-NULL values.
  if (node.is_null) return;
  ++accumulator.count;
  switch (node.op) {
    case TExpOp::Min:
    case TExpOp::Max: {
      if (!accumulator.extreme.is_null) {
        // The kept value is loaded into scratch_ with the current node's type, subtype and scale
        // so that both sides compare alike. Only a strictly smaller or larger value replaces it,
        // so ties keep the earlier one.
        accumulator.extreme.LoadInto(*scratch_);
        scratch_->data_type = node.data_type;
        scratch_->sub_type = node.sub_type;
        scratch_->scale = node.scale;
        const TExpOp better = node.op == TExpOp::Min ? TExpOp::Less : TExpOp::Greater;
        if (!CompareValues(better, node, *scratch_, locale_)) return;
      }
      return accumulator.extreme.Keep(node);
    }
    case TExpOp::StdDev: {
      const long double value = NumberOf(node);
      accumulator.real_sum += value;
      accumulator.squares += value * value;
      return;
    }
    default:  // SUM, RUNSUM, AVG
      if (node.data_type == kTypeBcd) {
        // A BCD value without a fixed-point form adds 0.
        accumulator.fixed_sum += FixedOf(node).value_or(0);
      } else if (node.data_type == kTypeFloat || node.data_type == kTypeTimestamp) {
        accumulator.real_sum += RealOf(node);
      } else {
        accumulator.integer_sum += IntegerOf(node);
      }
  }
}

void TGrouping::FinishAggregate(const TAggregate& aggregate, const TAccumulator& accumulator) {
  TExpToken& holder = *aggregate.holder;
  holder.Reserve(kMinDataCapacity);
  // Takes the size from the aggregate node as the last Merge left it.
  holder.size = aggregate.node->size;
  const TExpOp op = aggregate.node->op;
  // COUNT is stored even when 0; every other aggregate with no values becomes NULL on the next
  // line.
  if (op == TExpOp::Count) return StoreInteger(holder, accumulator.count);
  if (accumulator.count == 0) return StoreNull(holder);
  // Only AVG divides; SUM and RUNSUM divide by 1 so that all three share the paths below.
  const int64_t count = op == TExpOp::Avg ? accumulator.count : 1;
  switch (op) {
    case TExpOp::Min:
    case TExpOp::Max:
      return accumulator.extreme.LoadInto(holder);
    case TExpOp::StdDev: {
      // A single value would make n - 1 zero.
      if (accumulator.count == 1) return StoreReal(holder, 0);
      const long double n = accumulator.count;
      // Sample variance (Σx² − (Σx)²/n)/(n − 1). For 2 and 4: (20 − 36/2)/1 = 2, so the result is
      // √2 ≈ 1.414. Rounding can make it slightly negative, hence the clamp to 0.
      const long double variance =
          (accumulator.squares - accumulator.real_sum * accumulator.real_sum / n) / (n - 1);
      return StoreReal(holder, double(std::sqrt(std::max<long double>(variance, 0))));
    }
    default:
      if (holder.data_type == kTypeBcd) {
        const int64_t sum = accumulator.fixed_sum;
        // Rounds half away from zero: a sum of 7 over 2 gives (7 + 1)/2 = 4, and -7 gives (-7 −
        // 1)/2 = -4. With a divisor of 1, count/2 is 0 and the sum passes unchanged.
        const int64_t rounded = (sum >= 0 ? sum + count / 2 : sum - count / 2) / count;
        return StoreFixed(holder, rounded);
      }
      if (holder.data_type == kTypeFloat || holder.data_type == kTypeTimestamp) {
        return StoreReal(holder, double(accumulator.real_sum / (long double)count));
      }
      // Integer division truncates: the AVG of 1 and 2 is 3/2 = 1.
      return StoreInteger(holder, accumulator.integer_sum / count);
  }
}

// The holders must be filled before the finish trees are evaluated, since those trees read them.
void TGrouping::FinishGroup(const TGroup& group, const TRowSink& sink) {
  for (size_t i = 0; i < aggregates_.size(); ++i)
    FinishAggregate(*aggregates_[i], group.accumulators[i]);
  std::vector<TExpToken*> values(columns_.size());
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (finish_trees_[i] != nullptr) {
      Evaluate(*finish_trees_[i], nullptr, &host_, locale_);
      values[i] = finish_trees_[i].get();
    } else {
      TExpToken& node = *columns_[i].expression;
      // Overwrites whatever the last evaluated row left in the column's own node.
      group.plain[i].LoadInto(node);
      values[i] = &node;
    }
  }
  // The pointers refer to nodes reused for the next group, so the sink must take its values before
  // returning.
  sink(values);
}

void TGrouping::Finish(const TRowSink& sink) {
  // Without GROUP BY and without rows there is still one row: COUNT gives 0, every other aggregate
  // gives NULL, and plain columns are NULL. With GROUP BY and no rows the sink is never called.
  if (groups_.empty() && group_columns_.empty()) {
    TGroup empty;
    empty.plain.resize(columns_.size());
    empty.accumulators.resize(aggregates_.size());
    return FinishGroup(empty, sink);
  }
  for (const auto& group : groups_)
    FinishGroup(*group, sink);
}

}  // namespace tessil
