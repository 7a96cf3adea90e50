// TSelectRowHost: the evaluation host of a running SELECT. A column node is
// bound to the cursor of its source table; its value comes from the record
// that source holds as its current row (NULL while the source stands on the
// NULL row of an outer join). BLOB values are read whole through the cursor.
// IN (SELECT ...) asks the answers the executor registered for the
// sub-query.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

#include "expr/evaluation_host.h"
#include "sql/select_source.h"

namespace tessil {

class TDataQuery;

class TSelectRowHost : public TEvaluationHost {
 public:
  // Whether the sub-query's result holds `value`.
  using TSubQueryAnswer = std::function<bool(const TExpToken& value)>;

  explicit TSelectRowHost(TSelectSources& sources) : sources_(sources) {}

  void SetSubQueryAnswer(const TDataQuery* query, TSubQueryAnswer answer) {
    sub_queries_[query] = std::move(answer);
  }

  void LoadColumn(const void* record, TExpToken& column) override;
  bool SubQueryContains(const void* record, const TExpToken& sub_query,
                        const TExpToken& value) override;
  std::string SourceTableName(const TExpToken& column) const override {
    return SourceOf(column).Cursor().TableName();
  }

 private:
  TSelectSource& SourceOf(const TExpToken& column) const;

  TSelectSources& sources_;
  std::unordered_map<const TDataQuery*, TSubQueryAnswer> sub_queries_;
};

// Loads field `field` of `record`, read through `cursor`, into `node` as the
// evaluator expects column values (see TEvaluationHost::LoadColumn).
void LoadFieldValue(TDataCursor& cursor, const TFieldDefinition& field, uint8_t* record,
                    uint32_t field_position, TExpToken& node);

}  // namespace tessil
