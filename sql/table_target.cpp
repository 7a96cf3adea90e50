/*
 * Opens cursors on one named table of a data directory, wiring the caller's progress, status, log
 * and data-loss callbacks into each cursor, and raises the parse and execution errors that
 * statements share. A data-loss callback that declines to go on marks the target stopped, which
 * RequireNotStopped then turns into an error.
 */
#include "sql/table_target.h"

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/tables/data_directory.h"
#include "sql/data_query.h"

namespace tessil {

void RequireTableOfDatabase(std::string_view name) {
  // A name with a slash or backslash raises an access error; plain names pass.
  if (name.find_first_of("/\\") == std::string_view::npos) return;
  TDataEngine::Instance().RaiseError(TESSIL_OSEACCES, {.table = name});
}

TTableTarget::TTableTarget(TDataDirectory& directory, std::string name,
                           const TExecuteOptions& options)
    : directory_(directory), name_(std::move(name)), options_(options) {
  RequireTableOfDatabase(name_);
}

bool TTableTarget::Exists() const {
  return directory_.TableExists(name_);
}

std::unique_ptr<TDataCursor> TTableTarget::Cursor(bool exclusive, bool stoppable) {
  std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(directory_);
  cursor->SetTableName(name_);
  cursor->SetOptions({.exclusive = exclusive});
  TCursorCallbacks callbacks;
  if (options_.progress) {
    // With `stoppable`, a false answer from progress raises; otherwise the answer is ignored.
    callbacks.progress = [progress = options_.progress, stoppable](int percent) {
      if (!progress(percent) && stoppable) RaiseExecutionError("the statement was stopped");
    };
  }
  if (options_.step) {
    callbacks.status = [step = options_.step](const std::string& text, int32_t percent) {
      step(text, int(percent));
    };
  }
  if (options_.log) callbacks.message = options_.log;
  if (options_.data_lost) {
    // The callback captures this, so the cursor must not outlive the target; once any call says
    // not to go on, stopped_ stays true.
    callbacks.data_lost = [this](TDataLossCause cause, const std::string& context,
                                 bool& stop_asking, bool& go_on) {
      options_.data_lost(cause, context, stop_asking, go_on);
      stopped_ = stopped_ || !go_on;
    };
  }
  cursor->SetCallbacks(std::move(callbacks));
  return cursor;
}

void TTableTarget::RequireNotStopped() const {
  if (stopped_) RaiseExecutionError("the statement was stopped");
}

void RaiseClauseError(const TDataQuery& query, std::string_view message, const TSourcePos& pos) {
  // Messages read like "... in CREATE TABLE SQL statement", with the clause's line and column.
  const std::string description =
      std::string(StatementTypeName(static_cast<uint8_t>(query.type))) + " SQL statement";
  TDataEngine::Instance().RaiseError(TESSIL_SQLPARSE,
                                     {.detail = std::string(message) + " in " + description,
                                      .line = pos.line,
                                      .column = pos.column});
}

void RaiseUnknownColumn(const TDataQuery& query, std::string_view name, const TSourcePos& pos) {
  RaiseClauseError(query, "Expected column name but instead found " + std::string(name), pos);
}

void RaiseExecutionError(std::string_view message) {
  TDataEngine::Instance().RaiseError(TESSIL_SQLEXEC, {.detail = message});
}

}  // namespace tessil
