/*
 * Builds the bitmap of the records that pass a filter by recursing over the filter's condition
 * tree. Build handles a callback filter with a single scan; for any other filter, BuildNode
 * chooses for each node between an index answer read through TConditionIndexes, a constant, AND,
 * OR or NOT composed over copies of the candidate bitmap, and record-by-record evaluation through
 * the scanner. Deleted slots are cleared through the scanner wherever a step may have set them.
 */
#include "engine/cursors/filters/bitmap_builder.h"

#include "consts/error_codes.h"
#include "engine/core/engine_error.h"
#include "expr/expression_evaluator.h"
#include "expr/node_values.h"

namespace tessil {
namespace {

using enum TFilterLevel;

// True only for a binary node with the given operator.
bool IsLogical(const TExpToken& node, TExpOp op) {
  return node.kind == TExpKind::BinaryOp && node.op == op;
}

// Whether a record passes `test`; one that went away while it was tested
// just drops out.
template <typename Test>
bool Passes(Test test) {
  try {
    return test();
  } catch (const ETESSILEngineError& error) {
    // A record found deleted during its test counts as failing instead of ending the build; any
    // other engine error propagates.
    if (error.ErrorCode() == TESSIL_KEYORRECDELETED) return false;
    throw;
  }
}

}  // namespace

TBitmapBuilder::TBitmapBuilder(TFilterAnalysis& analysis, TConditionIndexes& indexes,
                               TRecordScanner& scanner, TEvaluationHost& host, uint32_t locale)
    : analysis_(analysis), indexes_(indexes), scanner_(scanner), host_(host), locale_(locale) {}

void TBitmapBuilder::Build(TFilter& filter, TRecordsBitmap& bitmap, bool restricted) {
  // With no records at all nothing can pass, so the bitmap is emptied without a scan.
  if (indexes_.LastRecord() == 0) return bitmap.Clear();
  if (filter.IsCallback()) {
    const TFilterCallback& callback = filter.Callback();
    const uint32_t size = indexes_.RecordSize();
    // A callback filter is given the raw record, the table's record size and the slot number.
    return scanner_.Scan(bitmap, restricted, [&](const uint8_t* record, uint32_t number) {
      return Passes([&] { return callback(record, size, number); });
    });
  }
  BuildNode(filter, *filter.Condition(), bitmap, restricted);
}

std::optional<uint32_t> TBitmapBuilder::CountFromIndexes(const TFilter& filter) {
  if (filter.IsCallback()) return std::nullopt;
  const TExpToken& node = *filter.Condition();
  // The nodes BuildNode answers otherwise than from an index.
  if (filter.Estimate(node).level != kOptimized || node.kind == TExpKind::Constant ||
      node.kind == TExpKind::UnaryOp || IsLogical(node, TExpOp::And) ||
      IsLogical(node, TExpOp::Or)) {
    return std::nullopt;
  }
  const std::optional<TIndexAnswer> answer = analysis_.Answer(node);
  // Only a single uncomplemented span of an ordinary index gives an exact count. Groups intersect,
  // and a complement includes deleted slots, so those answers can only be estimated.
  if (!answer || !TConditionIndexes::CountsExactly(*answer)) return std::nullopt;
  return uint32_t(indexes_.Estimate(*answer));
}

void TBitmapBuilder::BuildNode(const TFilter& filter, TExpToken& node, TRecordsBitmap& bitmap,
                               bool restricted) {
  const TFilterLevel level = filter.Estimate(node).level;
  // A node at level 0 is evaluated whole, record by record, including any subtree below it.
  if (level == kUnoptimized) return Evaluate(node, bitmap, restricted);
  if (node.kind == TExpKind::Constant) return BuildConstant(node, bitmap, restricted);
  if (IsLogical(node, TExpOp::And)) {
    // Each operand narrows what the one before it left.
    BuildNode(filter, *node.left, bitmap, restricted);
    // The right operand always scans restricted, over only the records the left operand left set.
    return BuildNode(filter, *node.right, bitmap, true);
  }
  if (IsLogical(node, TExpOp::Or)) {
    // Only a fully optimized OR is split into two builds; at any other level it is evaluated whole
    // in one scan.
    if (level == kOptimized) return BuildOr(filter, node, bitmap, restricted);
    return Evaluate(node, bitmap, restricted);
  }
  if (node.kind == TExpKind::UnaryOp) {
    if (node.op == TExpOp::Not) return BuildNot(filter, node, bitmap, restricted);
    // A unary operator other than Not passes straight through to its operand.
    return BuildNode(filter, *node.left, bitmap, restricted);
  }
  // A leaf that the analysis can answer from an index is read from it; otherwise it is evaluated
  // per record.
  if (const std::optional<TIndexAnswer> answer = analysis_.Answer(node)) {
    return BuildAnswer(*answer, bitmap);
  }
  Evaluate(node, bitmap, restricted);
}

void TBitmapBuilder::BuildConstant(TExpToken& node, TRecordsBitmap& bitmap, bool restricted) {
  // Evaluated with no record, since a constant does not depend on one.
  tessil::Evaluate(node, nullptr, &host_, locale_);
  if (node.is_null || !IsTrue(node)) return bitmap.Clear();
  // A true constant leaves a restricted candidate set unchanged.
  if (restricted) return;
  // When unrestricted, every slot becomes a candidate, so the slots of deleted records must then
  // be cleared.
  bitmap.SetAll();
  RemoveDeleted(bitmap);
}

void TBitmapBuilder::BuildAnswer(const TIndexAnswer& answer, TRecordsBitmap& bitmap) {
  // Read clears its target, so the index result goes into a fresh bitmap and is then intersected
  // with the candidates.
  TRecordsBitmap found(bitmap.Size());
  indexes_.Read(answer, found);
  bitmap.AndWith(found);
  // A complement holds the slots of deleted records; index entries lead to
  // live records only.
  if (answer.complement) RemoveDeleted(bitmap);
}

void TBitmapBuilder::BuildOr(const TFilter& filter, TExpToken& node, TRecordsBitmap& bitmap,
                             bool restricted) {
  // Each side starts from its own copy of the candidates, so the right side is not narrowed by the
  // left; their union then replaces the candidate set.
  TRecordsBitmap left = bitmap;
  BuildNode(filter, *node.left, left, restricted);
  TRecordsBitmap right = bitmap;
  BuildNode(filter, *node.right, right, restricted);
  left.OrWith(right);
  bitmap = std::move(left);
}

void TBitmapBuilder::BuildNot(const TFilter& filter, TExpToken& node, TRecordsBitmap& bitmap,
                              bool restricted) {
  TRecordsBitmap passing = bitmap;
  BuildNode(filter, *node.left, passing, restricted);
  // Inverting also sets slots outside the candidates and the slots of deleted records; the AND
  // with the candidates and RemoveDeleted clear them again.
  passing.Invert();
  bitmap.AndWith(passing);
  RemoveDeleted(bitmap);
}

void TBitmapBuilder::Evaluate(TExpToken& node, TRecordsBitmap& bitmap, bool restricted) {
  // A NULL result fails just as false does.
  scanner_.Scan(bitmap, restricted, [&](const uint8_t* record, uint32_t /*number*/) {
    return Passes([&] {
      tessil::Evaluate(node, record, &host_, locale_);
      return !node.is_null && IsTrue(node);
    });
  });
}

void TBitmapBuilder::RemoveDeleted(TRecordsBitmap& bitmap) {
  // Keeping every live record leaves only the clearing of deleted slots that Scan performs.
  scanner_.Scan(bitmap, true, [](const uint8_t*, uint32_t) { return true; });
}

}  // namespace tessil
