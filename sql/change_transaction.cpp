#include "sql/change_transaction.h"

#include <exception>
#include <vector>

#include "engine/tables/data_directory.h"

namespace tessil {

TChangeTransaction::TChangeTransaction(TDataDirectory& directory, const std::string& table,
                                       const std::optional<TCommitOptions>& options)
    : directory_(directory) {
  if (options.has_value()) {
    flush_ = options->flush;
    interval_ = options->interval.value_or(0);
  }
  if (directory_.InTransaction()) return;
  directory_.StartTransaction(std::vector<std::string>{table});
  // On read-only media no transaction starts: the changes are single writes.
  own_ = directory_.InTransaction();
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
