/*
 * Reads one joined source for each combination of rows of the sources before it. Setup looks for
 * an AND term of the form "column = value" that an index can answer and switches the cursor to
 * that index. Start resets the per-combination flags and either rewinds the source or builds a
 * probe record and positions the cursor with FindKey. NextCandidate walks the index from that
 * position while the key matches the probe. Next applies the whole join condition to each
 * candidate and, for a LEFT OUTER join with no match, gives the NULL row once.
 */
#include "sql/join_step.h"

#include <algorithm>
#include <cstring>

#include "consts/data_types.h"
#include "engine/storage/record_values.h"
#include "expr/expression_evaluator.h"
#include "expr/value_conversion.h"
#include "sql/result_row.h"
#include "sql/where_split.h"

namespace tessil {
namespace {

// A value with no columns, such as a constant, passes; any subquery, or any column not bound to an
// earlier source's cursor, fails.
bool ReadsOnly(const TExpToken& node, const std::vector<TSelectSource*>& earlier) {
  if (HasSubQuery(node)) return false;
  bool only = true;
  ForEachColumn(node, [&](const TExpToken& column) {
    const auto* bound = std::get_if<TDataCursor*>(&column.source);
    only = only && bound != nullptr &&
           std::any_of(earlier.begin(), earlier.end(),
                       [&](const TSelectSource* source) { return &source->Cursor() == *bound; });
  });
  return only;
}

// The number of an index whose first field is `field` and that orders its
// values exactly (no case folding of text); -1 for none.
int IndexOnField(TDataCursor& cursor, const TFieldDefinition& field) {
  // Index numbers 0 through SecondaryIndexCount are tried, and the first one that fits wins.
  for (uint32_t number = 0; number <= cursor.SecondaryIndexCount(); ++number) {
    const TIndexDefinition& index = cursor.IndexDescription(uint8_t(number));
    if (index.fields.empty() || index.fields[0] != field.field_number) continue;
    // A case-folding index could interleave text keys that differ only in case. MatchesProbe
    // compares exactly and stops the walk at the first key that differs, so rows further on would
    // be missed.
    if (index.case_insensitive && field.data_type == kTypeString) continue;
    return int(number);
  }
  return -1;
}

void CollectConjuncts(TExpToken& node, std::vector<TExpToken*>& out) {
  // Only AND is split; an OR term stays whole and never qualifies for the lookup.
  if (node.kind == TExpKind::BinaryOp && node.op == TExpOp::And) {
    CollectConjuncts(*node.left, out);
    CollectConjuncts(*node.right, out);
  } else {
    out.push_back(&node);
  }
}

}  // namespace

void TJoinStep::Setup(const std::vector<TSelectSource*>& earlier) {
  if (condition_ == nullptr) return;
  std::vector<TExpToken*> conjuncts;
  CollectConjuncts(*condition_, conjuncts);
  TDataCursor& cursor = source_.Cursor();
  // The chosen term stays in condition_ and is still checked in Next, so the lookup only narrows
  // the candidate rows.
  for (TExpToken* conjunct : conjuncts) {
    const bool equal =
        (conjunct->kind == TExpKind::BinaryOp || conjunct->kind == TExpKind::CompareOp) &&
        conjunct->op == TExpOp::Equal && conjunct->left && conjunct->right;
    if (!equal) continue;
    // Both orders are tried, so "value = column" works as well as "column = value".
    for (const auto& [column, value] : {std::pair{conjunct->left.get(), conjunct->right.get()},
                                        std::pair{conjunct->right.get(), conjunct->left.get()}}) {
      const auto* bound = std::get_if<TDataCursor*>(&column->source);
      if (column->kind != TExpKind::Column || bound == nullptr || *bound != &cursor) continue;
      if (!ReadsOnly(*value, earlier)) continue;
      const int index = IndexOnField(cursor, cursor.Field(column->field_no));
      if (index < 0) continue;
      // The cursor stays on this index for the rest of the join.
      cursor.SwitchIndexNumber(uint8_t(index));
      const TIndexDefinition& chosen = cursor.IndexDescription(uint8_t(index));
      unique_key_ = chosen.unique && chosen.fields.size() == 1;
      key_field_ = column->field_no;
      key_value_ = value;
      probe_.assign(cursor.RecordSize(), 0);
      return;
    }
  }
}

void TJoinStep::BuildProbe(TEvaluationHost& host) {
  TDataCursor& cursor = source_.Cursor();
  const TFieldDefinition& field = cursor.Field(key_field_);
  TExpToken& value = *key_value_;
  Evaluate(value, nullptr, &host, cursor.LocaleID());
  // Zeroed every time so that bytes from the previous key cannot remain in the probe.
  std::fill(probe_.begin(), probe_.end(), 0);
  // Converts the value to the key field's type, the form FindKey and MatchesProbe compare.
  StoreFieldValue(field, probe_.data(), value, cursor.LocaleID());
}

void TJoinStep::Start(TEvaluationHost& host) {
  matched_ = false;
  null_given_ = false;
  first_found_ = false;
  lookup_empty_ = false;
  source_.SetNullRow(false);
  if (key_value_ == nullptr) return source_.Rewind();
  BuildProbe(host);
  TDataCursor& cursor = source_.Cursor();
  // With nearest set, the row the cursor stands on may hold a different key; NextCandidate's
  // MatchesProbe call rejects it.
  first_found_ = cursor.FindKey({.record = probe_.data(), .field_count = 1, .nearest = true},
                                source_.Record());
  lookup_empty_ = !first_found_;
}

bool TJoinStep::MatchesProbe() const {
  const TFieldDefinition& field = source_.Cursor().Field(key_field_);
  const uint8_t* row = source_.Record();
  // NULL matches only NULL; otherwise strings compare as text and other types by stored bytes.
  if (IsFieldNull(field, row) != IsFieldNull(field, probe_.data())) return false;
  if (field.data_type == kTypeString) {
    return GetStringField(field, row) == GetStringField(field, probe_.data());
  }
  const auto a = FieldBytes(field, row);
  const auto b = FieldBytes(field, probe_.data());
  return std::equal(a.begin(), a.end(), b.begin());
}

bool TJoinStep::NextCandidate(TEvaluationHost& host) {
  if (key_value_ == nullptr) return source_.NextRow(host);
  if (lookup_empty_) return false;
  while (true) {
    // The first row was already read by FindKey, so it is given out without another read.
    if (first_found_) {
      first_found_ = false;
    } else if (source_.Cursor().GetNextRecord(source_.Record()) != 0) {
      return false;
    }
    if (!MatchesProbe()) {
      // Equal keys sit together in index order, so the first mismatch ends the range.
      lookup_empty_ = true;
      return false;
    }
    // A unique key has no second row: reading on would cost a record.
    lookup_empty_ = unique_key_;
    if (source_.PassesRowCondition(host)) return true;
    // On a unique key, a row that fails its filter leaves nothing else to try.
    if (lookup_empty_) return false;
  }
}

bool TJoinStep::Next(TEvaluationHost& host) {
  if (null_given_) return false;
  while (NextCandidate(host)) {
    if (condition_ == nullptr || ConditionHolds(*condition_, host, source_.Cursor().LocaleID())) {
      matched_ = true;
      return true;
    }
  }
  // Inner and cartesian joins, and an outer join that has matched, simply end; an outer join
  // without a match gives the NULL row once.
  if (kind_ != TJoinKind::kLeftOuter || matched_) return false;
  null_given_ = true;
  source_.SetNullRow(true);
  return true;
}

}  // namespace tessil
