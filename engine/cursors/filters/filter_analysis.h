// TFilterAnalysis: decides, node by node, how much of a condition the
// table's indexes answer (its level), how many records it lets through (its
// count) and what finding them costs in bytes read (its cost); reorders AND
// chains so that the cheapest well-answered condition comes first; and
// gives the bitmap builder the index answer of a node that has one.
//
// Let R be the table's last record number and S its record size:
//  - a node without a column: level 2, count R, cost S * R;
//  - a comparison, IN, BETWEEN (and their negations) of a column with
//    constants, or a TEXTSEARCH of a text-indexed column, that an index
//    answers: level 2 (1 for an answer that is a complement), the index's
//    estimate, the index cost of that count;
//  - NOT: the operand's, a level above 0 lowered to 1 (deleted records must
//    be taken out of the complement), plus S per record counted;
//  - AND and OR combine their operands; AND demotes the dearer operand to an
//    evaluation over the cheaper one's records when that costs less;
//  - anything else: level 0, count R, cost S * R.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/cursors/filters/condition_indexes.h"
#include "engine/cursors/filters/filter.h"
#include "engine/storage/field_definition.h"
#include "expr/exp_token.h"

namespace tessil {

class TFilterAnalysis {
 public:
  // Column nodes of the conditions carry 1-based positions in `fields`.
  TFilterAnalysis(TConditionIndexes& indexes, const std::vector<TFieldDefinition>& fields);

  // Every node of `root`'s tree annotated.
  TConditionEstimates Analyse(const TExpToken& root);
  // Reorders the AND chains of `root` by `estimates`; true when a node moved.
  bool Reorder(TExpToken& root, const TConditionEstimates& estimates);
  // The index answer of `node`, when an index answers it.
  std::optional<TIndexAnswer> Answer(const TExpToken& node);

 private:
  TNodeEstimate AnalyseNode(const TExpToken& node, TConditionEstimates& estimates);
  TNodeEstimate AnalyseAnd(const TExpToken& node, TConditionEstimates& estimates);
  TNodeEstimate AnalyseOr(const TExpToken& node, TConditionEstimates& estimates);
  TNodeEstimate Unoptimized() const;
  // The leaf of the AND chain below `node` (the node itself when it is no
  // AND) that is best to evaluate first, and the slot that holds it.
  std::unique_ptr<TExpToken>* BestLeaf(std::unique_ptr<TExpToken>& slot,
                                       const TConditionEstimates& estimates) const;
  bool ReorderNode(TExpToken& node, const TConditionEstimates& estimates);

  // --- index answers (index_answers.cpp) ---
  // The field `node` compares: a column, or (with `no_case`) UPPER or
  // LOWER of one; LOWER not when the comparison `ordered` values.
  const TFieldDefinition* ColumnField(const TExpToken& node, bool no_case, bool ordered) const;
  std::optional<TIndexAnswer> CompareAnswer(const TExpToken& node);
  std::optional<TIndexAnswer> ListAnswer(const TExpToken& node);
  std::optional<TIndexAnswer> BetweenAnswer(const TExpToken& node);
  std::optional<TIndexAnswer> TextAnswer(const TExpToken& node);
  // The spans `column op constant` selects in `index`: two for <>.
  std::optional<std::vector<TKeySpan>> ComparisonSpans(uint8_t index, const TFieldDefinition& field,
                                                       TExpOp op, const TExpToken& constant,
                                                       uint32_t partial);

  TConditionIndexes& indexes_;
  const std::vector<TFieldDefinition>& fields_;
};

}  // namespace tessil
