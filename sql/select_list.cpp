/*
 * Turns the parsed select list of one query into checked output columns. The constructor runs
 * Expand and then CheckGrouping, because the grouping check needs the aggregate flag of every
 * column. Expand passes each item either to ExpandStar, which adds one column reference per field
 * of the matching sources, or straight to AddColumn. AddColumn checks the tree, binds a plain
 * reference to its source, checks aggregates, names the column and builds its field, in that
 * order. Names are made unique against the columns added so far, so an earlier column keeps its
 * name and a later duplicate gets a suffix.
 */
#include "sql/select_list.h"

#include <algorithm>

#include "consts/data_types.h"
#include "engine/core/names.h"
#include "expr/expression_verifier.h"
#include "sql/data_query.h"
#include "sql/where_split.h"

namespace tessil {
namespace {

// The limit is checked after each select item has been fully added. A star is therefore counted
// whole, and the error is raised once the count passes 1024.
constexpr size_t kMaxColumns = 1024;
// This is the largest declared size of a string or bytes expression column. It is also the size
// given to such a column when its expression gives no size.
constexpr uint32_t kMaxExpressionSize = 512;
// This is the name of a computed column that is neither a plain reference nor a top-level
// aggregate; UniqueName turns repeats into "Expression_1", "Expression_2" and so on.
constexpr const char* kExpressionName = "Expression";

// A star is a column node named "*". For "name.*" the qualifier is in table_name.
bool IsStar(const TExpToken& node) {
  return node.kind == TExpKind::Column && node.column_name == "*";
}

// Any op not listed here, Count included, gets "Count Of ".
const char* AggregatePrefix(TExpOp op) {
  switch (op) {
    case TExpOp::Sum:
      return "Sum Of ";
    case TExpOp::RunSum:
      return "Running Sum Of ";
    case TExpOp::Min:
      return "Min Of ";
    case TExpOp::Max:
      return "Max Of ";
    case TExpOp::Avg:
      return "Average Of ";
    case TExpOp::StdDev:
      return "StdDev Of ";
    default:
      return "Count Of ";
  }
}

// The first aggregate at or below `node`, and whether a column stands
// outside every aggregate.
struct TAggregateScan {
  // This is the first aggregate met in a pre-order walk.
  const TExpToken* aggregate = nullptr;
  // This is the first aggregate that has another aggregate above it.
  const TExpToken* nested = nullptr;
  // This is the first column reference with no aggregate above it.
  const TExpToken* loose_column = nullptr;
};

// Walks the tree in pre-order. `inside` becomes true below any aggregate. For example, Sum(a) + b
// sets aggregate to Sum and loose_column to b, while Sum(Max(a)) sets nested to Max.
void ScanAggregates(const TExpToken& node, bool inside, TAggregateScan& scan) {
  const bool aggregate = node.kind == TExpKind::Function && IsAggregateOp(node.op);
  if (aggregate) {
    if (inside && scan.nested == nullptr) scan.nested = &node;
    if (scan.aggregate == nullptr) scan.aggregate = &node;
  }
  if (node.kind == TExpKind::Column && !inside && scan.loose_column == nullptr) {
    scan.loose_column = &node;
  }
  for (const TExpToken* child : {node.left.get(), node.right.get()}) {
    if (child != nullptr) ScanAggregates(*child, inside || aggregate, scan);
  }
  for (const auto& arg : node.args) {
    if (arg != nullptr) ScanAggregates(*arg, inside || aggregate, scan);
  }
}

}  // namespace

bool IsAggregateOp(TExpOp op) {
  return op == TExpOp::Sum || op == TExpOp::RunSum || op == TExpOp::Count || op == TExpOp::Min ||
         op == TExpOp::Max || op == TExpOp::Avg || op == TExpOp::StdDev;
}

// Expand must finish before CheckGrouping, because the grouping check reads has_aggregate on every
// column.
TSelectList::TSelectList(TDataQuery& query, TSelectSources& sources, TExpressionVerifier& verifier)
    : query_(query), sources_(sources), verifier_(verifier) {
  Expand();
  CheckGrouping();
}

void TSelectList::Expand() {
  for (TResultField& item : query_.columns) {
    if (IsStar(*item.expression)) {
      ExpandStar(*item.expression, item.text);
    } else {
      AddColumn(CopyTree(item.expression.get()), item.text, item.alias.get());
    }
    if (columns_.size() > kMaxColumns) {
      verifier_.RaiseAt(*item.expression, "Maximum number of columns (1024) exceeded");
    }
  }
}

void TSelectList::ExpandStar(const TExpToken& star, const std::string& /*text*/) {
  // An unqualified star adds the columns of every source, in source order.
  if (star.table_name.empty()) {
    for (auto& source : sources_)
      AddSourceColumns(*source);
    return;
  }
  for (auto& source : sources_) {
    // A qualified star takes the first source whose reference name matches, compared with
    // SameName.
    if (SameName(source->Parsed().ReferenceName(), star.table_name)) {
      return AddSourceColumns(*source);
    }
  }
  // This is reached only when no source has the given reference name.
  verifier_.RaiseAt(star, "Invalid use of column correlation name " + star.table_name);
}

void TSelectList::AddSourceColumns(TSelectSource& source) {
  const std::vector<TFieldDefinition>& fields = source.Cursor().Fields();
  for (const TFieldDefinition& field : fields) {
    auto column = std::make_unique<TExpToken>(TExpKind::Column, TExpOp::None);
    column->column_name = field.name;
    // The qualifier is the source's reference name, so the column binds to this source even when
    // another source has a field of the same name.
    column->table_name = source.Parsed().ReferenceName();
    column->text = field.name;
    AddColumn(std::move(column), field.name, nullptr);
  }
}

void TSelectList::AddColumn(std::unique_ptr<TExpToken> expression, const std::string& text,
                            const TExpToken* alias) {
  TOutputColumn column;
  // The tree is checked before any of its nodes are read, so the type, size, source and field
  // number used below are those of the checked tree.
  verifier_.CheckTree(expression, nullptr, false);
  column.expression = std::move(expression);
  column.text = text;
  const TExpToken& node = *column.expression;
  // A constant with no type cannot give a result field, so it is refused here.
  if (node.kind == TExpKind::Constant && node.data_type == kTypeUntyped) {
    verifier_.RaiseAt(node, "Invalid column expression");
  }
  // A column is plain only when its node holds the cursor of one of the sources. Otherwise source
  // stays null, and the column is named and typed as an expression.
  if (IsColumnNode(node) && node.column_name != "*") {
    for (auto& source : sources_) {
      const auto* cursor = std::get_if<TDataCursor*>(&node.source);
      if (cursor != nullptr && &source->Cursor() == *cursor) column.source = source.get();
    }
    column.source_field = node.field_no;
  }
  column.has_aggregate = CheckAggregates(column);
  // The name comes from the alias, the field or the aggregate. It is then made unique against the
  // columns already in columns_.
  column.name = UniqueName(BaseName(column, alias));
  // FieldOf copies column.name into the field, so the name must be set first.
  column.field = FieldOf(column);
  columns_.push_back(std::move(column));
}

bool TSelectList::CheckAggregates(const TOutputColumn& column) const {
  TAggregateScan scan;
  ScanAggregates(*column.expression, false, scan);
  if (scan.nested != nullptr)
    verifier_.RaiseAt(*scan.nested, "Invalid nesting of aggregate functions");
  // An aggregate mixed with a bare column in one expression is refused; for example, Sum(a) + b
  // raises at b.
  if (scan.aggregate != nullptr && scan.loose_column != nullptr) {
    verifier_.RaiseAt(*scan.loose_column, "Invalid use of non-aggregated column in expression");
  }
  return scan.aggregate != nullptr;
}

void TSelectList::CheckGrouping() {
  has_aggregates_ = std::any_of(columns_.begin(), columns_.end(),
                                [](const TOutputColumn& c) { return c.has_aggregate; });
  // With a GROUP BY clause nothing is checked here. Without one, every column that is neither an
  // aggregate nor a constant raises. For example, "SELECT a, Count(*)" raises at a, while "SELECT
  // 'x', Count(*)" passes.
  if (!has_aggregates_ || !query_.group_by.empty()) return;
  for (const TOutputColumn& column : columns_) {
    if (column.has_aggregate || column.expression->kind == TExpKind::Constant) continue;
    verifier_.RaiseAt(*column.expression,
                      "Invalid use of aggregate function(s), the necessary GROUP BY clause is "
                      "missing");
  }
}

std::string TSelectList::BaseName(const TOutputColumn& column, const TExpToken* alias) const {
  if (alias != nullptr) {
    // The alias's column name is used when it has one, and its text otherwise; either is cut to
    // kMaxNameLength.
    const std::string name = alias->column_name.empty() ? alias->text : alias->column_name;
    return name.substr(0, kMaxNameLength);
  }
  const TExpToken& node = *column.expression;
  // A plain reference keeps the name of its source field.
  if (column.source != nullptr) return node.column_name;
  if (node.kind == TExpKind::Function && IsAggregateOp(node.op)) {
    // The name is built from the aggregate's first argument. For example, Sum(Price) gives "Sum Of
    // Price", and Sum(Price * 2) gives "Sum Of Expr".
    const TExpToken& arg = *node.args[0];
    const bool named = IsColumnNode(arg);
    return std::string(AggregatePrefix(node.op)) + (named ? arg.column_name : "Expr");
  }
  return kExpressionName;
}

std::string TSelectList::UniqueName(const std::string& base) const {
  const auto taken = [&](const std::string& name) {
    // RecordID and RecordHash always count as taken, so a column with either name gets a numeric
    // suffix.
    if (SameName(name, "RecordID") || SameName(name, "RecordHash")) return true;
    return std::any_of(columns_.begin(), columns_.end(),
                       [&](const TOutputColumn& c) { return SameName(c.name, name); });
  };
  if (!taken(base)) return base;
  // Numbers are tried from 1 upward. The base is cut short enough that base plus suffix stays
  // within kMaxNameLength. For example, with "Expression" and "Expression_1" taken, the result is
  // "Expression_2".
  for (uint32_t number = 1;; ++number) {
    const std::string suffix = "_" + std::to_string(number);
    const std::string name = base.substr(0, kMaxNameLength - suffix.size()) + suffix;
    if (!taken(name)) return name;
  }
}

TFieldDefinition TSelectList::FieldOf(const TOutputColumn& column) const {
  TFieldDefinition field;
  if (column.source != nullptr) {
    // A plain column copies its source field's definition. It then drops the required flag,
    // default, range and description, so the result column carries none of the source's
    // constraints.
    field = column.source->Cursor().Field(column.source_field);
    field.required = false;
    field.default_value.clear();
    field.minimum_value.clear();
    field.maximum_value.clear();
    field.description.clear();
  } else {
    const TExpToken& node = *column.expression;
    field.data_type = node.data_type;
    field.sub_type = node.sub_type;
    field.declared_scale = node.scale;
    uint32_t size = node.size;
    // A string size is taken as one less than the node's size before the limit check. For example,
    // 513 becomes 512 and passes, while 514 becomes 513 and raises. A size of 0 stays 0.
    if (node.data_type == kTypeString) size = size > 0 ? size - 1 : 0;
    const bool sized = node.data_type == kTypeString || node.data_type == kTypeBytes ||
                       node.data_type == kTypeVarBytes;
    if (sized && size > kMaxExpressionSize) {
      verifier_.RaiseAt(node,
                        "Maximum field size (512) exceeded for column expression " + column.text);
    }
    // A string or bytes expression with no known size is given 512.
    if (sized && size == 0) size = kMaxExpressionSize;
    // Types other than String, Bytes and VarBytes get no declared size.
    field.declared_size = sized ? uint16_t(size) : 0;
  }
  field.name = column.name;
  field.not_stored = false;
  return field;
}

bool TSelectList::AllPlain() const {
  return std::all_of(columns_.begin(), columns_.end(),
                     [](const TOutputColumn& c) { return c.source != nullptr; });
}

bool TSelectList::HasBlobColumn() const {
  return std::any_of(columns_.begin(), columns_.end(),
                     [](const TOutputColumn& c) { return c.field.IsBlob(); });
}

std::vector<TFieldDefinition> TSelectList::ResultFields() const {
  std::vector<TFieldDefinition> fields;
  for (const TOutputColumn& column : columns_) {
    fields.push_back(column.field);
    // Fields are numbered 1, 2, 3 and so on by position. This replaces any number copied from a
    // source field.
    fields.back().field_number = uint16_t(fields.size());
  }
  return fields;
}

}  // namespace tessil
