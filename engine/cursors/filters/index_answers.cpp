// TFilterAnalysis: which conditions an index answers, and with which key
// spans. A condition whose constant has no exact form in the column's type
// gets no answer and is evaluated record by record instead.
#include "consts/data_types.h"
#include "engine/cursors/filters/filter_analysis.h"
#include "expr/node_values.h"
#include "expr/tree_predicates.h"

namespace tessil {
namespace {

bool IsConstant(const TExpToken* node) {
  return node != nullptr && node->kind == TExpKind::Constant;
}

// The first argument is the tested expression and each later one must be a constant; fewer than
// two arguments never qualify, so an empty list gets no answer.
bool AllConstantAfterFirst(const TExpToken& node) {
  if (node.args.size() < 2) return false;
  for (size_t i = 1; i < node.args.size(); ++i) {
    if (!IsConstant(node.args[i].get())) return false;
  }
  return true;
}

}  // namespace

// Field numbers are 1-based: field_no 3 gives fields_[2], while 0 or a number past the fields
// gives nullptr, as does anything but a plain column. With no_case, UPPER(col) and LOWER(col)
// resolve to col, except LOWER under an ordered comparison.
const TFieldDefinition* TFilterAnalysis::ColumnField(const TExpToken& node, bool no_case,
                                                     bool ordered) const {
  const TExpToken* column = &node;
  // UPPER or LOWER of a column compared without regard to case is the
  // column compared so; but the index orders upper-cased text, which lower-
  // cased text need not follow.
  if (no_case && IsCaseFunctionOfColumn(node) && !(ordered && node.op == TExpOp::Lower)) {
    column = node.args[0].get();
  }
  if (column->kind != TExpKind::Column) return nullptr;
  if (column->field_no == 0 || column->field_no > fields_.size()) return nullptr;
  return &fields_[column->field_no - 1u];
}

// Any shape not routed here yields nullopt, which leaves the condition to record-by-record
// evaluation.
std::optional<TIndexAnswer> TFilterAnalysis::Answer(const TExpToken& node) {
  if (IsComparisonOp(node.op) &&
      (node.kind == TExpKind::BinaryOp || node.kind == TExpKind::CompareOp)) {
    return CompareAnswer(node);
  }
  if (node.kind != TExpKind::ExtendedOp) return std::nullopt;
  switch (node.op) {
    case TExpOp::In:
    case TExpOp::NotIn:
      return ListAnswer(node);
    case TExpOp::Between:
    case TExpOp::NotBetween:
      return BetweenAnswer(node);
    default:
      return std::nullopt;
  }
}

// A non-null <> gets two spans and every other case gets one. If any span cannot be formed, the
// whole comparison yields nullopt, so callers never receive only part of the spans. A NULL
// constant under <> takes the single-bounds path, which runs from the null edge to the last key.
std::optional<std::vector<TKeySpan>> TFilterAnalysis::ComparisonSpans(uint8_t index,
                                                                      const TFieldDefinition& field,
                                                                      TExpOp op,
                                                                      const TExpToken& constant,
                                                                      uint32_t partial) {
  // A NULL constant without a type (the keyword) is no text.
  const bool text = field.data_type == kTypeString && constant.data_type == kTypeString;
  std::vector<TValueBounds> parts;
  if (op == TExpOp::NotEqual && !constant.is_null) {
    // Below or above the value; the nulls lie below it.
    parts = {{TBoundKind::kOpen, TBoundKind::kExcluded},
             {TBoundKind::kExcluded, TBoundKind::kOpen}};
  } else {
    parts = {ComparisonBounds(op, constant.is_null, text)};
  }
  std::vector<TKeySpan> spans;
  for (const TValueBounds& bounds : parts) {
    std::optional<TKeySpan> span = indexes_.Span(index, field, bounds, constant, constant, partial);
    if (!span) return std::nullopt;
    spans.push_back(std::move(*span));
  }
  return spans;
}

std::optional<TIndexAnswer> TFilterAnalysis::CompareAnswer(const TExpToken& node) {
  // Only `expression op constant` qualifies; a constant on the left or two columns get no answer.
  if (!node.left || !IsConstant(node.right.get())) return std::nullopt;
  if (node.left->kind == TExpKind::Function && node.left->op == TExpOp::TextSearch) {
    return TextAnswer(node);
  }
  // Every operator but = and <> counts as ordered, and that is what keeps LOWER(col) from
  // resolving for them in ColumnField.
  const bool ordered = node.op != TExpOp::Equal && node.op != TExpOp::NotEqual;
  const TFieldDefinition* field = ColumnField(*node.left, node.no_case, ordered);
  if (field == nullptr) return std::nullopt;
  const std::optional<uint8_t> index = indexes_.FittingIndex(*field, node.no_case);
  if (!index) return std::nullopt;
  // Only a CompareOp carries a compared length; a BinaryOp always has partial 0.
  const uint32_t partial = node.kind == TExpKind::CompareOp ? node.compare_length : 0;
  // A partial <> is what the partial = leaves.
  const bool complement = partial > 0 && node.op == TExpOp::NotEqual;
  const TExpOp op = complement ? TExpOp::Equal : node.op;
  std::optional<std::vector<TKeySpan>> spans =
      ComparisonSpans(*index, *field, op, *node.right, partial);
  if (!spans) return std::nullopt;
  // All spans share one group; complement is set only for the partial <>.
  return TIndexAnswer{*index, {std::move(*spans)}, complement};
}

std::optional<TIndexAnswer> TFilterAnalysis::ListAnswer(const TExpToken& node) {
  if (!AllConstantAfterFirst(node)) return std::nullopt;
  const TFieldDefinition* field = ColumnField(*node.args[0], node.no_case, false);
  if (field == nullptr) return std::nullopt;
  const std::optional<uint8_t> index = indexes_.FittingIndex(*field, node.no_case);
  if (!index) return std::nullopt;
  // IN: the keys equal to any of the values; NOT IN: the keys between them.
  std::vector<TKeySpan> equal;
  for (size_t i = 1; i < node.args.size(); ++i) {
    std::optional<std::vector<TKeySpan>> spans =
        ComparisonSpans(*index, *field, TExpOp::Equal, *node.args[i], 0);
    if (!spans) return std::nullopt;
    // With = the spans hold a single part, so front() is the only span.
    equal.push_back(std::move(spans->front()));
  }
  if (node.op == TExpOp::NotIn) equal = indexes_.Gaps(*index, std::move(equal));
  return TIndexAnswer{*index, {std::move(equal)}, false};
}

std::optional<TIndexAnswer> TFilterAnalysis::BetweenAnswer(const TExpToken& node) {
  if (node.args.size() != 3 || !AllConstantAfterFirst(node)) return std::nullopt;
  const TFieldDefinition* field = ColumnField(*node.args[0], node.no_case, true);
  if (field == nullptr) return std::nullopt;
  const std::optional<uint8_t> index = indexes_.FittingIndex(*field, node.no_case);
  if (!index) return std::nullopt;
  const TExpToken& low = *node.args[1];
  const TExpToken& high = *node.args[2];
  const bool between = node.op == TExpOp::Between;
  using enum TBoundKind;
  if (low.is_null || high.is_null) {
    // Only a String compares with NULL (as the empty text); for other types
    // nothing lies between, so everything lies outside.
    if (field->data_type == kTypeString) return std::nullopt;
    // `{{}}` is one group holding no span: the answer selects no key.
    if (between) return TIndexAnswer{*index, {{}}, false};
    // The whole index, nulls included, as one span open at both ends.
    std::optional<TKeySpan> all = indexes_.Span(*index, *field, {kOpen, kOpen}, low, high);
    if (!all) return std::nullopt;
    return TIndexAnswer{*index, {{std::move(*all)}}, false};
  }
  if (between) {
    std::optional<TKeySpan> span = indexes_.Span(*index, *field, {kIncluded, kIncluded}, low, high);
    if (!span) return std::nullopt;
    return TIndexAnswer{*index, {{std::move(*span)}}, false};
  }
  // Two spans in one group, each with an excluded end: for NOT BETWEEN 10 AND 20, the keys from
  // the first one (nulls included) up to 10, and those past 20.
  std::optional<TKeySpan> below = indexes_.Span(*index, *field, {kOpen, kExcluded}, low, low);
  std::optional<TKeySpan> above = indexes_.Span(*index, *field, {kExcluded, kOpen}, high, high);
  if (!below || !above) return std::nullopt;
  return TIndexAnswer{*index, {{std::move(*below), std::move(*above)}}, false};
}

std::optional<TIndexAnswer> TFilterAnalysis::TextAnswer(const TExpToken& node) {
  const TExpToken& search = *node.left;
  // Only `TextSearch(...) = true` is answered; <>, = false and = NULL are left to record-by-record
  // evaluation.
  if (node.op != TExpOp::Equal || node.right->is_null || !IsTrue(*node.right)) return std::nullopt;
  // The search takes exactly two arguments: a non-null constant text first, the column second.
  if (search.args.size() != 2 || !IsConstant(search.args[0].get()) || search.args[0]->is_null) {
    return std::nullopt;
  }
  const TFieldDefinition* field = ColumnField(*search.args[1], false, false);
  if (field == nullptr || !indexes_.TextIndexed(*field)) return std::nullopt;
  std::vector<TKeySpan> words = indexes_.WordSpans(*field, search.args[0]->StringValue());
  // A text yielding no word spans gets no answer rather than one that selects nothing.
  if (words.empty()) return std::nullopt;
  // Each word's span forms its own group in the full-text index, whereas the two spans of NOT
  // BETWEEN share one group.
  TIndexAnswer answer{kFullTextIndex, {}, false};
  for (TKeySpan& word : words)
    answer.groups.push_back({std::move(word)});
  return answer;
}

}  // namespace tessil
