// Printing SELECT, INSERT, UPDATE and DELETE back as SQL.
#include <string>

#include "expr/tree_text.h"
#include "sql/data_query.h"
#include "sql/sql_text.h"

namespace tessil {

namespace {

// AS and EXCLUSIVE are printed only when set.
std::string SourceText(const TSourceTable& source) {
  std::string out = NameText(source.table_name);
  if (!source.correlation_name.empty()) out += " AS " + NameText(source.correlation_name);
  if (source.exclusive) out += " EXCLUSIVE";
  return out;
}

// A linear search; a source without a join entry returns null and is printed after a comma.
const TJoinExpression* JoinOf(const TDataQuery& query, uint32_t source_number) {
  for (const TJoinExpression& join : query.joins) {
    if (join.source_number == source_number) return &join;
  }
  return nullptr;
}

// The sources from number `first` on, with their joins; `leading` is the text
// of the source before them.
std::string SourcesText(const TDataQuery& query, size_t first, std::string leading) {
  // The array is indexed by the TJoinType value (Inner 1, LeftOuter 2, RightOuter 3), so slot 0 is
  // never used.
  constexpr const char* kJoinWords[] = {"", " JOIN ", " LEFT OUTER JOIN ", " RIGHT OUTER JOIN "};
  std::string out = std::move(leading);
  for (size_t i = first; i < query.sources.size(); ++i) {
    const TSourceTable& source = query.sources[i];
    const TJoinExpression* join = JoinOf(query, source.number);
    if (join == nullptr) {
      // The separator is skipped only while the text is still empty; for sources a and b with no
      // joins this gives "a, b".
      out += (out.empty() ? "" : ", ") + SourceText(source);
      continue;
    }
    // A joined source gets no comma because the join words carry their own blanks; source b joined
    // inner to a prints "a JOIN b ON cond".
    out += kJoinWords[static_cast<size_t>(join->type)] + SourceText(source) + " ON " +
           TreeText(join->condition.get());
  }
  return out;
}

template <typename TItem>
std::string ItemsText(const std::vector<TItem>& items, std::string (*text)(const TItem&)) {
  std::string out;
  for (const TItem& item : items)
    out += (out.empty() ? "" : ", ") + text(item);
  return out;
}

std::string ColumnText(const TResultField& column) {
  std::string out = TreeText(column.expression.get());
  if (column.alias) out += " AS " + TreeText(column.alias.get());
  return out;
}

std::string OrderText(const TOrderByField& item) {
  return TreeText(item.expression.get()) + (item.descending ? " DESC" : "");
}

std::string WhereText(const TDataQuery& query) {
  return query.where ? " WHERE " + TreeText(query.where.get()) : std::string();
}

// From the select list to HAVING.
std::string SelectBodyText(const TDataQuery& query) {
  std::string out = query.distinct ? "SELECT DISTINCT " : "SELECT ";
  out += ItemsText<TResultField>(query.columns, ColumnText);
  if (!query.into_table.empty()) out += " INTO " + NameText(query.into_table);
  out += " FROM " + SourcesText(query, 0, {}) + WhereText(query);
  if (!query.group_by.empty()) {
    out += " GROUP BY " + ItemsText<TGroupByField>(query.group_by, [](const TGroupByField& item) {
             return TreeText(item.expression.get());
           });
  }
  if (query.having) out += " HAVING " + TreeText(query.having.get());
  return out;
}

// ORDER BY and the tail options.
std::string SelectTailText(const TDataQuery& query) {
  std::string out;
  // An order marked implicit is not printed; NOCASE is printed only together with a printed ORDER
  // BY.
  if (!query.order_by.empty() && !query.order_implicit) {
    out += " ORDER BY " + ItemsText<TOrderByField>(query.order_by, OrderText);
    if (query.order_no_case) out += " NOCASE";
  }
  if (query.top) out += " TOP " + std::to_string(*query.top);
  if (query.locale) out += " " + LocaleText(*query.locale);
  if (query.password) out += " ENCRYPTED WITH " + StringText(*query.password);
  if (query.no_join_optimize) out += " NOJOINOPTIMIZE";
  if (query.join_optimize_costs) out += " JOINOPTIMIZECOSTS";
  return out;
}

std::string SelectText(const TDataQuery& query) {
  if (query.last_identity) return "SELECT @@IDENTITY";
  // Tail options after the last branch would be read as that branch's, unless
  // an ORDER BY of the whole result comes first.
  const bool tail_last = !query.order_by.empty() && !query.order_implicit;
  // With an ORDER BY, the root's tail goes after all the branches, as in "SELECT a FROM t UNION
  // SELECT a FROM u ORDER BY a TOP 5"; without one, the root's TOP stays directly after its own
  // body.
  std::string out = SelectBodyText(query) + (tail_last ? "" : SelectTailText(query));
  for (const auto& branch : query.Branches()) {
    // Each branch prints its set operation, its body and its own tail.
    out += " " + std::string(SetOperationText(branch->set_operation)) + " " +
           SelectBodyText(*branch) + SelectTailText(*branch);
  }
  return out + (tail_last ? SelectTailText(query) : "");
}

// COMMIT ..., NOJOINOPTIMIZE and JOINOPTIMIZECOSTS of a data change.
std::string ChangeTailText(const TDataQuery& query) {
  std::string out;
  if (query.commit) {
    out += " COMMIT";
    if (query.commit->interval) out += " INTERVAL " + std::to_string(*query.commit->interval);
    if (query.commit->flush) out += " FLUSH";
  }
  if (query.no_join_optimize) out += " NOJOINOPTIMIZE";
  if (query.join_optimize_costs) out += " JOINOPTIMIZECOSTS";
  return out;
}

std::string InsertText(const TDataQuery& query) {
  std::string out = "INSERT INTO " + SourceText(query.sources.front());
  // A field list made of one "*" stands for all columns and prints no column list.
  const bool all_columns =
      query.update_fields.size() == 1 && query.update_fields[0].column->column_name == "*";
  if (!all_columns) {
    out += " (" +
           ItemsText<TUpdateField>(
               query.update_fields,
               [](const TUpdateField& field) { return TreeText(field.column.get()); }) +
           ")";
  }
  // Without a sub-query the VALUES list is printed; otherwise the first sub-query is printed as
  // the INSERT's SELECT.
  if (query.SubQueries().empty()) {
    out += " VALUES (" +
           ItemsText<TUpdateValue>(query.update_values,
                                   [](const TUpdateValue& v) { return TreeText(v.value.get()); }) +
           ")";
  } else {
    out += " " + SelectText(*query.SubQueries().front());
  }
  return out + ChangeTailText(query);
}

std::string UpdateText(const TDataQuery& query) {
  std::string out = "UPDATE " + SourceText(query.sources.front()) + " SET ";
  // Fields and values are paired by index, so update_values needs at least as many entries as
  // update_fields.
  for (size_t i = 0; i < query.update_fields.size(); ++i) {
    out += (i == 0 ? "" : ", ") + TreeText(query.update_fields[i].column.get()) + " = " +
           TreeText(query.update_values[i].value.get());
  }
  // Extra sources form a FROM clause led by the target's name and alias, without EXCLUSIVE,
  // followed by the sources from index 1 with their joins.
  if (query.sources.size() > 1) {
    const TSourceTable& target = query.sources.front();
    std::string first = NameText(target.table_name);
    if (!target.correlation_name.empty()) first += " AS " + NameText(target.correlation_name);
    out += " FROM " + SourcesText(query, 1, first);
  }
  return out + WhereText(query) + ChangeTailText(query);
}

}  // namespace

std::string QueryText(const TDataQuery& query) {
  switch (query.type) {
    case TStatementType::Insert:
      return InsertText(query);
    case TStatementType::Update:
      return UpdateText(query);
    case TStatementType::Delete:
      // DELETE prints all sources, joins included, starting from the first.
      return "DELETE FROM " + SourcesText(query, 0, {}) + WhereText(query) + ChangeTailText(query);
    default:
      // Every other type is printed as a SELECT.
      return SelectText(query);
  }
}

}  // namespace tessil
