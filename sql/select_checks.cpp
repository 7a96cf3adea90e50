// TSelectExecutor: the checks of the names the WHERE and ON conditions use,
// which need the opened sources: a WHERE column's correlation name must name
// a source, and an ON condition must read its own table and none joined
// after it.
#include <algorithm>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/names.h"
#include "sql/select_executor.h"

namespace tessil {

void TSelectExecutor::CheckWhereCorrelationNames(const TExpToken& where) const {
  ForEachColumn(where, [&](const TExpToken& column) {
    if (column.table_name.empty()) return;
    const bool known = std::any_of(sources_.begin(), sources_.end(), [&](const auto& source) {
      return SameName(source->Parsed().ReferenceName(), column.table_name);
    });
    if (!known) {
      verifier_.RaiseAt(column, "Internal error: table correlation name " + column.table_name +
                                    " referenced in WHERE clause is not defined in the FROM "
                                    "clause");
    }
  });
}

// An ON condition must read its own table, and no table joined after it.
void TSelectExecutor::CheckJoinTables(size_t joined, const TExpToken& condition) const {
  bool reads_joined = false;
  ForEachColumn(condition, [&](const TExpToken& column) {
    const int index = SourceIndexOf(sources_, column);
    if (index < 0) return;
    reads_joined = reads_joined || size_t(index) == joined;
    if (size_t(index) > joined) {
      RaiseAtSource(*sources_[size_t(index)],
                    "Table correlation name " + sources_[size_t(index)]->Parsed().ReferenceName() +
                        " in JOIN clause expression is invalid");
    }
  });
  if (!reads_joined) {
    RaiseAtSource(*sources_[joined], "JOIN clause expression for table " +
                                         sources_[joined]->Parsed().ReferenceName() +
                                         " is invalid");
  }
}

void TSelectExecutor::RaiseAtSource(const TSelectSource& source, const std::string& message) {
  const TSourcePos& pos = source.Parsed().pos;
  TDataEngine::Instance().RaiseError(TESSIL_SQLPARSE,
                                     {.detail = message, .line = pos.line, .column = pos.column});
}

}  // namespace tessil
