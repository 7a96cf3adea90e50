/*
 * Binds the target columns of INSERT or UPDATE to 1-based field positions and stores their values
 * into records. The constructor binds the targets, then, unless the values come from a SELECT,
 * checks the count and prepares each value. StoreValues, called once per row, either copies a
 * constant already converted into constants_ or evaluates the tree and stores it. targets_,
 * values_ and converted_ are parallel, indexed by target.
 */
#include "sql/change_values.h"

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/names.h"
#include "engine/storage/record_values.h"
#include "expr/expression_evaluator.h"
#include "expr/expression_verifier.h"
#include "expr/node_values.h"
#include "expr/tree_preparation.h"
#include "sql/data_query.h"
#include "sql/result_row.h"

namespace tessil {
namespace {

constexpr const char* kCountMessage = "The number of columns must match match the number of values";

bool IsAllColumns(const TDataQuery& query) {
  return query.update_fields.size() == 1 && query.update_fields[0].column->column_name == "*";
}

}  // namespace

void VerifyChangeTargets(const TDataQuery& query, const TExpressionVerifier& verifier) {
  if (query.type == TStatementType::Update) {
    const std::string& target = query.sources.front().ReferenceName();
    for (const TUpdateField& field : query.update_fields) {
      const TExpToken& column = *field.column;
      // An unqualified column, or one qualified by the target's reference name, is accepted.
      if (column.table_name.empty() || SameName(column.table_name, target)) continue;
      verifier.RaiseAt(column, "Only columns from the table being updated can be assigned a value");
    }
  }
  if (query.type != TStatementType::Insert || IsAllColumns(query)) return;
  const size_t targets = query.update_fields.size();
  const size_t values = query.update_values.size();
  // Zero values means the rows come from a SELECT, whose width is only known when it runs.
  if (values == 0 || values == targets) return;  // INSERT ... SELECT counts at execution
  const TExpToken& place =
      values > targets ? *query.update_values[targets].value : *query.update_fields[values].column;
  verifier.RaiseAt(place, kCountMessage);
}

TChangeValues::TChangeValues(const TDataQuery& query, TDataCursor& target,
                             const TParseErrorContext& context, TExpressionVerifier& verifier,
                             TEvaluationHost* host, bool values_from_select)
    : target_(target),
      verifier_(verifier),
      host_(host),
      statement_(query.type == TStatementType::Update ? "UPDATE" : "INSERT"),
      database_(context.database) {
  BindTargets(query, context);
  if (values_from_select) return;
  // The count is checked against the bound targets, and the message is placed at the last value.
  RequireCount(query.update_values.size(), *query.update_values.back().value);
  PrepareValues(query, verifier);
}

TChangeValues::~TChangeValues() = default;

// Each target is checked as a column of the target table alone, so that an
// unknown name gets the checker's own message.
void TChangeValues::BindTargets(const TDataQuery& query, const TParseErrorContext& context) {
  if (IsAllColumns(query)) {
    for (uint32_t i = 1; i <= target_.FieldCount(); ++i)
      targets_.push_back(i);
    return;
  }
  // A separate verifier whose only binding is the target's fields, so a name from another source
  // is unknown here.
  TExpressionVerifier columns;
  columns.SetErrorContext(context);
  const std::vector<TFieldDefinition>& fields = target_.Fields();
  columns.SetBinding([&](TExpToken& column) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (!SameName(fields[i].name, column.column_name)) continue;
      // A column written twice gets two targets on the same field; StoreValues runs in order, so
      // the later value wins.
      targets_.push_back(uint32_t(i + 1));
      return true;
    }
    return false;
  });
  for (const TUpdateField& field : query.update_fields) {
    // A copy is checked, so the query's own tree stays unchanged.
    std::unique_ptr<TExpToken> column = CopyTree(field.column.get());
    columns.RequireColumn(*column);
    columns.CheckTree(column, nullptr, false);
  }
}

void TChangeValues::RequireCount(size_t count, const TExpToken& place) const {
  if (count != targets_.size()) verifier_.RaiseAt(place, kCountMessage);
}

void TChangeValues::PrepareValues(const TDataQuery& query, TExpressionVerifier& verifier) {
  const uint32_t locale = target_.LocaleID();
  // A whole zeroed record: each constant is stored at its own field's place in it, and StoreValues
  // copies it from there.
  constants_.assign(target_.RecordSize(), 0);
  for (size_t i = 0; i < query.update_values.size(); ++i) {
    std::unique_ptr<TExpToken> checked = CopyTree(query.update_values[i].value.get());
    verifier.CheckTree(checked, nullptr, false);
    std::unique_ptr<TExpToken> prepared = PrepareTree(*checked, host_, true, false, locale);
    const TFieldDefinition& field = target_.Field(targets_[i]);
    // Converted once: every row then takes the same stored bytes.
    const bool constant = prepared->kind == TExpKind::Constant && !field.IsBlob();
    if (constant && !StoreFieldValue(field, constants_.data(), *prepared, locale)) {
      // A constant that does not convert fails when the statement starts, before any row changes.
      RaiseMismatch(i, *prepared);
    }
    values_.push_back(std::move(prepared));
    converted_.push_back(constant);
  }
}

void TChangeValues::StoreValues(uint8_t* record) {
  const uint32_t locale = target_.LocaleID();
  for (size_t i = 0; i < values_.size(); ++i) {
    if (converted_[i]) {
      CopyFieldValue(target_.Field(targets_[i]), constants_.data(), record);
      continue;
    }
    TExpToken& value = *values_[i];
    // The tree is evaluated in place for the sources' current rows, so its result changes from row
    // to row.
    Evaluate(value, nullptr, host_, locale);
    Store(i, record, value);
  }
}

void TChangeValues::Store(size_t target, uint8_t* record, const TExpToken& value) {
  const uint32_t position = targets_[target];
  const TFieldDefinition& field = target_.Field(position);
  if (field.IsBlob()) return StoreBlob(position, record, value);
  if (!StoreFieldValue(field, record, value, target_.LocaleID())) RaiseMismatch(target, value);
}

// The value replaces the whole BLOB: written from its start, then cut to its
// length (a NULL value empties it).
void TChangeValues::StoreBlob(uint32_t position, uint8_t* record, const TExpToken& value) {
  // A NULL value becomes zero bytes, and the truncation to 0 empties the BLOB.
  const std::string_view bytes = value.is_null ? std::string_view() : TextOf(value);
  target_.OpenBlob(position, record, false, TBlobOpenMode::kReadWrite, true);
  if (!bytes.empty()) {
    target_.WriteBlob(position, record, false, uint32_t(bytes.size()),
                      reinterpret_cast<const uint8_t*>(bytes.data()), 0);
  }
  target_.TruncateBlob(position, record, false, uint32_t(bytes.size()));
}

void CopyFieldValue(const TFieldDefinition& field, const uint8_t* from, uint8_t* to) {
  // A NULL source sets only the null flag; otherwise the field's bytes are copied.
  if (IsFieldNull(field, from)) return SetFieldNull(field, to);
  SetFieldBytes(field, to, FieldBytes(field, from));
}

void TChangeValues::RaiseMismatch(size_t target, const TExpToken& value) const {
  // The token's own text is preferred; otherwise its value is rendered as text.
  const std::string text = value.text.empty() ? std::string(TextOf(value)) : value.text;
  TDataEngine::Instance().RaiseError(
      TESSIL_SQLEXEC, {.database = database_,
                       .detail = "Internal error: type mismatch between column " +
                                 target_.Field(targets_[target]).name + " and constant value " +
                                 text + " in " + statement_ + " statement"});
}

}  // namespace tessil
