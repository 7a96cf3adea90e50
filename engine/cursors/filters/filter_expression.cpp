/*
 * Turns a filter text into a prepared condition tree: it is parsed with extended syntax, checked
 * while column names are bound to the cursor's fields, required to be Boolean, turned so that
 * columns stand left of comparisons, and then prepared with the filter's options and locale. The
 * parser and the checker report through a context carrying TESSIL_INVALIDFILTER and the table
 * name.
 */
#include "engine/cursors/filters/filter_expression.h"

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/names.h"
#include "engine/cursors/data_cursor.h"
#include "expr/expression_parser.h"
#include "expr/expression_verifier.h"
#include "expr/tree_predicates.h"
#include "expr/tree_preparation.h"

namespace tessil {
namespace {

constexpr const char* kFilterDescription = "filter expression";

// Reversing a comparison keeps its meaning: 5 < x reads as x > 5.
TExpOp Mirrored(TExpOp op) {
  switch (op) {
    case TExpOp::Greater:
      return TExpOp::Less;
    case TExpOp::Less:
      return TExpOp::Greater;
    case TExpOp::GreaterEqual:
      return TExpOp::LessEqual;
    case TExpOp::LessEqual:
      return TExpOp::GreaterEqual;
    default:
      return op;  // = and <> read the same both ways
  }
}

// Binds a column name to the cursor's field of that name.
bool BindToCursor(TDataCursor& cursor, TExpToken& column) {
  const std::vector<TFieldDefinition>& fields = cursor.Fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    // The first field whose name matches wins; its position is stored 1-based, which the record
    // host's FieldOf relies on.
    if (!SameName(fields[i].name, column.column_name)) continue;
    column.source = &cursor;
    // Returns false when no field matches.
    BindColumn(column, {uint16_t(i + 1), fields[i].data_type, fields[i].sub_type,
                        fields[i].stored_size, fields[i].stored_scale});
    return true;
  }
  return false;
}

}  // namespace

void PutColumnsLeft(TExpToken& node) {
  const bool comparison = (node.kind == TExpKind::BinaryOp || node.kind == TExpKind::CompareOp) &&
                          IsComparisonOp(node.op);
  // Only a comparison with no column on the left and one on the right is turned, so 10 < Price
  // becomes Price > 10 while a comparison of two columns stays as written.
  if (comparison && node.left && node.right && !HasColumn(node.left.get()) &&
      HasColumn(node.right.get())) {
    node.left.swap(node.right);
    node.op = Mirrored(node.op);
  }
  for (TExpToken* child : {node.left.get(), node.right.get()}) {
    if (child != nullptr) PutColumnsLeft(*child);
  }
  // Function arguments are visited too, so comparisons nested inside calls are turned as well.
  for (const auto& arg : node.args) {
    if (arg != nullptr) PutColumnsLeft(*arg);
  }
}

std::unique_ptr<TExpToken> PrepareFilterExpression(std::string_view text, TDataCursor& cursor,
                                                   std::string_view table,
                                                   const TFilterOptions& options, uint32_t locale) {
  const TParseErrorContext context{
      TESSIL_INVALIDFILTER, kFilterDescription, {}, std::string(table)};
  TExpressionParser parser;
  parser.SetErrorContext(context);
  std::unique_ptr<TExpToken> tree = parser.ParseText(text, {TParseOption::poExtended});
  TExpressionVerifier verifier;
  verifier.SetErrorContext(context);
  verifier.SetBinding([&](TExpToken& column) { return BindToCursor(cursor, column); });
  verifier.CheckTree(tree, nullptr, true);
  // The root's type is known only after CheckTree, so this check must follow it.
  if (tree->data_type != kTypeBoolean) {
    TDataEngine::Instance().RaiseError(TESSIL_INVALIDFILTER,
                                       {.table = table,
                                        .detail = "filter expression must be a boolean expression",
                                        .line = tree->line,
                                        .column = tree->column});
  }
  PutColumnsLeft(*tree);
  return PrepareTree(*tree, nullptr, options.no_partial_compare, options.case_insensitive, locale);
}

}  // namespace tessil
