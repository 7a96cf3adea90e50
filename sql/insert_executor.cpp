/*
 * Runs an INSERT along one of two paths. The VALUES path fills a single record in place and
 * inserts it. The SELECT path opens a change transaction and runs the subquery inside it, then
 * opens the target and copies each result row. A column is copied as stored bytes when the source
 * and target field definitions match; otherwise it is loaded into a value token and converted by
 * TChangeValues. TAppendProgress reports progress; a stop from its callback ends the loop through
 * transaction.Stop, and Execute then returns RowsKept.
 */
#include "sql/insert_executor.h"

#include <algorithm>

#include "engine/core/data_session.h"
#include "engine/core/names.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
#include "sql/change_transaction.h"
#include "sql/change_values.h"
#include "sql/data_query.h"

namespace tessil {
namespace {

// Reports the share of `total` rows done whenever it has grown by `step`
// percent; remembers a stop.
class TAppendProgress {
 public:
  // An empty or negative total counts as 1, which keeps the division in Row defined. A step of 0
  // counts as 1.
  TAppendProgress(const TSelectProgress& callback, uint16_t step, int32_t total)
      : callback_(callback), step_(std::max<uint16_t>(step, 1)), total_(std::max(total, 1)) {}

  // False once the callback asked to stop.
  bool Row() {
    if (!callback_) return true;
    // With a total of 200 and a step of 5, row 10 reaches 5% and is reported, rows 11 to 19 give 5
    // to 9% and are skipped, and row 20 reports 10%. The result is capped at 100.
    const int percent = int(std::min<int64_t>(int64_t(++rows_) * 100 / total_, 100));
    if (percent - last_ < step_) return true;
    last_ = percent;
    return callback_(percent);
  }
  // Reports 100 only if Row has not already done so; without a callback it always answers true.
  bool Done() { return !callback_ || last_ == 100 || callback_(100); }

 private:
  // Held by reference: the callback passed in must outlive this object.
  const TSelectProgress& callback_;
  uint16_t step_;
  int32_t total_;
  int32_t rows_ = 0;
  int last_ = 0;
};

}  // namespace

TInsertExecutor::TInsertExecutor(TDataQuery& query, TDataDirectory& directory,
                                 TParseErrorContext context)
    : query_(query), directory_(directory), context_(std::move(context)) {
  verifier_.SetErrorContext(context_);
}

uint32_t TInsertExecutor::Execute(const TExecuteOptions& options) {
  // Non-empty update_values marks the VALUES form, which opens no transaction here.
  if (!query_.update_values.empty()) {
    TSelectSource target(query_.sources.front(), directory_);
    target.Open();
    return InsertValues(target);
  }
  // The transaction is there before the target is read (see
  // TChangeTransaction), and the SELECT runs inside it.
  TChangeTransaction transaction(directory_, BareTableName(query_.sources.front().table_name),
                                 query_.commit);
  // The SELECT runs after the transaction exists but before the target is opened.
  std::unique_ptr<TQueryResult> source = RunSource(options);
  TSelectSource target(query_.sources.front(), directory_);
  target.Open();
  TChangeValues values(query_, target.Cursor(), context_, verifier_, nullptr, true);
  values.RequireCount(source->Columns().size(),
                      *query_.SubQueries().front()->columns[0].expression);
  AppendRows(*source, values, target.Cursor(), transaction, options);
  // After a stop, Finish and the identity update are skipped, and the rows kept are returned.
  if (transaction.Stopped()) return transaction.RowsKept();
  transaction.Finish();
  RememberIdentity(target.Cursor());
  return transaction.Rows();
}

uint32_t TInsertExecutor::InsertValues(TSelectSource& target) {
  TDataCursor& cursor = target.Cursor();
  TChangeValues values(query_, cursor, context_, verifier_, nullptr, false);
  std::vector<uint8_t> record(cursor.RecordSize());
  cursor.InitRecord(record.data());
  values.StoreValues(record.data());
  cursor.InsertRecord(record.data(), {.resync = false});
  RememberIdentity(cursor);
  return 1;
}

std::unique_ptr<TQueryResult> TInsertExecutor::RunSource(const TExecuteOptions& options) {
  TDataQuery& select = *query_.SubQueries().front();
  // A live result is asked for only when the source table's bare name differs from the target's.
  // For the same table the result is canned, so the loop never reads back rows it appends.
  select.live_requested = !SameName(BareTableName(select.sources.front().table_name),
                                    BareTableName(query_.sources.front().table_name));
  TParseErrorContext context = context_;
  context.description = "SELECT SQL statement";
  // The SELECT gets no progress callback; only the appending reports progress.
  TExecuteOptions quiet{.progress = {}, .plan = options.plan};
  return TSelectExecutor(select, directory_, context).Execute(quiet);
}

// Column i of the SELECT pairs with target i. A byte copy needs a non-blob source with the same
// type, size and scale, and a target that keeps character case.
std::vector<bool> TInsertExecutor::PlainCopies(TQueryResult& source, TDataCursor& target,
                                               const TChangeValues& values) const {
  std::vector<bool> plain;
  for (size_t i = 0; i < values.Targets().size(); ++i) {
    const TFieldDefinition& from = source.Cursor().Field(source.Columns()[i].field);
    const TFieldDefinition& to = target.Field(values.Targets()[i]);
    plain.push_back(!from.IsBlob() && from.data_type == to.data_type &&
                    from.stored_size == to.stored_size && from.stored_scale == to.stored_scale &&
                    to.char_case == TCharCase::kKeep);
  }
  return plain;
}

void TInsertExecutor::AppendRows(TQueryResult& source, TChangeValues& values, TDataCursor& target,
                                 TChangeTransaction& transaction, const TExecuteOptions& options) {
  TDataCursor& rows = source.Cursor();
  const std::vector<bool> plain = PlainCopies(source, target, values);
  TAppendProgress progress(options.progress, directory_.Session().ProgressStep(),
                           rows.GetRecordCount());
  std::vector<uint8_t> row(rows.RecordSize());
  std::vector<uint8_t> record(target.RecordSize());
  TExpToken value(TExpKind::Constant, TExpOp::None);
  rows.MoveToBeginning();
  while (rows.GetNextRecord(row.data()) == 0) {
    // Each record is reset first, so target columns that no SELECT column feeds keep what
    // InitRecord gives them.
    target.InitRecord(record.data());
    for (size_t i = 0; i < plain.size(); ++i) {
      const uint32_t position = source.Columns()[i].field;
      const TFieldDefinition& from = rows.Field(position);
      if (plain[i]) {
        const TFieldDefinition& to = target.Field(values.Targets()[i]);
        // A NULL source field is set NULL in the target rather than copied as bytes.
        if (IsFieldNull(from, row.data())) {
          SetFieldNull(to, record.data());
        } else {
          SetFieldBytes(to, record.data(), FieldBytes(from, row.data()));
        }
        continue;
      }
      // The reused token takes the source field's type before loading, so that Store converts from
      // the right type.
      value.data_type = from.data_type;
      value.sub_type = from.sub_type;
      value.scale = from.stored_scale;
      LoadFieldValue(rows, from, row.data(), position, value);
      values.Store(i, record.data(), value);
    }
    target.InsertRecord(record.data(), {.resync = false});
    transaction.RowChanged();
    // The row just inserted is already counted when the callback asks to stop.
    if (!progress.Row()) return transaction.Stop();
  }
  if (!progress.Done()) transaction.Stop();
}

void TInsertExecutor::RememberIdentity(const TDataCursor& target) const {
  // A value of 0 leaves the session's previous identity in place.
  if (target.LastAutoIncrement() != 0) {
    directory_.Session().SetLastIdentity(target.LastAutoIncrement());
  }
}

}  // namespace tessil
