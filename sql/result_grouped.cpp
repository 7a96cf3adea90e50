// TResultBuilder: what only grouped results need: HAVING over the grouped
// rows and the running totals of RUNSUM.
#include "consts/data_types.h"
#include "engine/core/names.h"
#include "engine/storage/record_values.h"
#include "expr/expression_evaluator.h"
#include "expr/expression_verifier.h"
#include "expr/node_values.h"
#include "sql/data_query.h"
#include "sql/result_builder.h"
#include "sql/result_table.h"
#include "sql/select_source.h"
#include "sql/where_split.h"

namespace tessil {
namespace {

constexpr const char* kHavingNotFound = "Expression in HAVING clause not found in source columns";

// The output column that `node` stands for: the same expression, or a
// column named like a result or a plain column's source; -1 for none.
int OutputColumnOf(const TExpToken& node, const std::vector<TOutputColumn>& columns) {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (SameTree(&node, columns[i].expression.get())) return int(i);
  }
  if (!IsColumnNode(node)) return -1;
  for (size_t i = 0; i < columns.size(); ++i) {
    const bool named = SameName(columns[i].name, node.column_name) ||
                       (columns[i].source != nullptr &&
                        SameName(columns[i].expression->column_name, node.column_name));
    if (named) return int(i);
  }
  return -1;
}

}  // namespace

void TResultBuilder::PrepareHaving() {
  if (query_.having == nullptr) return;
  having_ = CopyTree(query_.having.get());
  verifier_.CheckTree(having_, nullptr, true);
  const std::vector<TOutputColumn>& columns = list_.Columns();
  // Every column and aggregate of the condition becomes a holder of the
  // grouped row's value.
  const auto replace = [&](auto& self, std::unique_ptr<TExpToken>& slot) -> void {
    const int column = OutputColumnOf(*slot, columns);
    const bool aggregate = slot->kind == TExpKind::Function && IsAggregateOp(slot->op);
    if (column >= 0) {
      auto holder = CopyNode(*slot);
      holder->kind = TExpKind::Constant;
      holder->op = TExpOp::None;
      holder->parent = slot->parent;
      having_holders_.emplace_back(holder.get(), size_t(column));
      slot = std::move(holder);
      return;
    }
    if (aggregate || slot->kind == TExpKind::Column) verifier_.RaiseAt(*slot, kHavingNotFound);
    for (auto* child : {&slot->left, &slot->right}) {
      if (*child != nullptr) self(self, *child);
    }
    for (auto& arg : slot->args) {
      if (arg != nullptr) self(self, arg);
    }
  };
  replace(replace, having_);
}

bool TResultBuilder::PassesHaving(const std::vector<TExpToken*>& values) {
  if (having_ == nullptr) return true;
  for (const auto& [holder, column] : having_holders_) {
    holder->Reserve(std::max<uint32_t>(values[column]->size, 1));
    StoreCopy(*holder, *values[column]);
  }
  Evaluate(*having_, nullptr, &host_, table_->RowCursor().LocaleID());
  return IsTrue(*having_);
}

// RUNSUM: each grouped row's sum plus the running value of the row before
// it, in grouping order.
void TResultBuilder::AddRunningSums() {
  std::vector<uint32_t> fields;
  const std::vector<TOutputColumn>& columns = list_.Columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].expression->op == TExpOp::RunSum &&
        columns[i].expression->kind == TExpKind::Function) {
      fields.push_back(uint32_t(i + 1));
    }
  }
  if (fields.empty()) return;
  TDataCursor& cursor = table_->Cursor();
  std::vector<long double> running(fields.size(), 0);
  std::vector<uint8_t> record = table_->NewRecord();
  cursor.MoveToBeginning();
  while (cursor.GetNextRecord(record.data()) == 0) {
    for (size_t i = 0; i < fields.size(); ++i) {
      const TFieldDefinition& field = cursor.Field(fields[i]);
      if (field.data_type == kTypeFloat) {
        running[i] += GetFloatField(field, record.data()).value_or(0);
        SetFloatField(field, record.data(), double(running[i]));
      } else {
        running[i] += (long double)GetIntegerField(field, record.data()).value_or(0);
        SetIntegerField(field, record.data(), int64_t(running[i]));
      }
    }
    cursor.ModifyRecord(record.data(), {.resync = false});
  }
}

}  // namespace tessil
