#include "sql/change_transaction.h"

#include <exception>
#include <vector>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/tables/data_directory.h"
#include "engine/tables/data_table.h"

namespace tessil {

TChangeTransaction::TChangeTransaction(TDataDirectory& directory, const std::string& table,
                                       const std::optional<TCommitOptions>& options)
    : directory_(directory) {
  if (options.has_value()) {
    flush_ = options->flush;
    interval_ = options->interval.value_or(0);
  }
  if (directory_.InTransaction()) {
    RequireJoinable(table);
    return;
  }
  directory_.StartTransaction(std::vector<std::string>{table});
  // On read-only media no transaction starts: the changes are single writes.
  own_ = directory_.InTransaction();
}

// A transaction restricted to other tables cannot take the target in: its
// rows would change one by one, and a failure half-way would keep the rows
// before it with nothing to undo them, not even the rollback.
void TChangeTransaction::RequireJoinable(const std::string& table) const {
  if (!directory_.Restricted()) return;
  const TDataTable* open = directory_.FindOpenTable(table);
  if (open != nullptr && open->InTransaction()) return;
  TDataEngine::Instance().RaiseError(
      TESSIL_SQLEXEC,
      {.database = directory_.DatabaseName(),
       .detail = "Table " + table + " is not part of the transaction in progress for " +
                 directory_.DatabaseName() + " database"});
}

TChangeTransaction::~TChangeTransaction() {
  if (!own_ || finished_ || !directory_.InTransaction()) return;
  try {
    directory_.Rollback();
  } catch (const std::exception&) {
    // The error on its way says more; the folder drops the caches anyway.
  }
}

void TChangeTransaction::RowChanged() {
  ++rows_;
  if (interval_ == 0 || rows_ % interval_ != 0 || !directory_.InTransaction()) return;
  directory_.Commit(flush_, false);
}

uint32_t TChangeTransaction::RowsKept() const {
  if (!own_) return rows_;
  return interval_ == 0 ? 0 : rows_ - rows_ % interval_;
}

void TChangeTransaction::Finish() {
  if (!own_ || finished_) return;
  directory_.Commit(flush_, true);
  finished_ = true;
}

}  // namespace tessil
