// TResultBuilder: builds the result table of a canned SELECT from its
// candidate rows: plain rows, or grouped rows with HAVING; then DISTINCT,
// ORDER BY (a temporary index, case-insensitive with NOCASE), TOP n and the
// row limit.
//
// TOP n: when the order is final as rows arrive (no ORDER BY, nothing
// grouped or distinct) generation stops after n rows; with ORDER BY only the
// best n rows are kept while the result is built (a row that falls behind
// the n-th is never written); in every case the result is cut to n rows at
// the end. The row limit stops generation once that many rows are written.
//
// A result that cannot pass a few rows (one grouped row, TOP n without
// anything that adds rows beyond the n) and takes at most
// kMemoryResultBytes is built in the in-memory database instead of the
// private folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/index_definition.h"
#include "sql/known_keys.h"
#include "sql/query_result.h"
#include "sql/row_producer.h"
#include "sql/select_list.h"

namespace tessil {

class TDataQuery;
class TDataSession;
class TEvaluationHost;
class TExpressionVerifier;
class TPlanReport;
class TResultTable;

class TResultBuilder {
 public:
  static constexpr size_t kKnownKeysBudget = size_t(4) << 20;
  static constexpr uint64_t kMemoryResultBytes = uint64_t(1) << 20;

  ~TResultBuilder();

  // Raises TESSIL_SQLPARSE for ORDER BY and GROUP BY items that name no
  // result column.
  TResultBuilder(TDataQuery& query, TSelectList& list, TExpressionVerifier& verifier,
                 TEvaluationHost& host, TDataSession& session);
  // Raises TESSIL_SQLPARSE for a HAVING item that names no result column,
  // and what writing the result table raises.
  // Writes the "Result Set Generation" section of the plan.
  void ReportGeneration(TPlanReport& plan) const;
  // `merge`, when given, merges the set operations' branches into the rows
  // generated, before ORDER BY and TOP apply to the whole.
  using TMerge = std::function<void(TResultTable& table)>;
  std::unique_ptr<TQueryResult> Build(TRowProducer& producer, const TMerge& merge = {});
  // The one row of a one-column result whose value is known already.
  std::unique_ptr<TQueryResult> BuildOne(TExpToken& value);

 private:
  bool FitsInMemory(uint64_t most_rows) const;
  void MakeTable(uint64_t most_rows);
  std::unique_ptr<TQueryResult> Finish();
  std::vector<size_t> ResolveItems(const std::vector<const TExpToken*>& items,
                                   const std::string& clause) const;
  void BuildRows(TRowProducer& producer);
  void BuildGroups(TRowProducer& producer);
  bool AppendRow(std::vector<TExpToken*>& values);
  bool Duplicate(const uint8_t* record);
  bool BehindTheBest(const uint8_t* record);
  void KeepBest();
  void PrepareHaving();
  bool PassesHaving(const std::vector<TExpToken*>& values);
  void AddRunningSums();
  TIndexDefinition DistinctIndex() const;
  TIndexDefinition OrderIndex() const;
  void TrimToTop();
  bool RowLimitReached() const;

  TDataQuery& query_;
  TSelectList& list_;
  TExpressionVerifier& verifier_;
  TEvaluationHost& host_;
  TDataSession& session_;
  std::unique_ptr<TResultTable> table_;
  std::vector<size_t> order_columns_;
  std::vector<size_t> group_columns_;
  bool keep_best_ = false;
  bool merging_ = false;
  std::vector<uint8_t> last_key_;  // of the n-th row while the best n are kept
  // DISTINCT: keys of rows written, to spare most searches of the index.
  TKnownKeys known_keys_{kKnownKeysBudget};
  uint32_t rows_ = 0;
  std::unique_ptr<TExpToken> having_;
  std::vector<std::pair<TExpToken*, size_t>> having_holders_;
};

}  // namespace tessil
