/*
 * Wraps one record edit of a cursor with the engine's trigger and edit-error callbacks. Run calls
 * the before-trigger and the post function inside a loop steered by AskAction, then calls the
 * after-trigger with the record number that post returned. CallTrigger marks the session as inside
 * a trigger for the length of the call and turns exceptions that are not engine errors into
 * TESSIL_TRIGGERERROR. Event builds the callback argument from the cursor, its directory and the
 * directory's session.
 */
#include "engine/cursors/edit_events.h"

#include <exception>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursors/data_cursor.h"
#include "engine/tables/data_directory.h"

namespace tessil {
namespace {

// Delete leaves the switch and reaches the final return, so every enumerator yields a kind.
TTriggerKind BeforeKind(TEditKind kind) {
  switch (kind) {
    case TEditKind::kInsert:
      return TTriggerKind::kBeforeInsert;
    case TEditKind::kUpdate:
      return TTriggerKind::kBeforeUpdate;
    case TEditKind::kDelete:
      break;
  }
  return TTriggerKind::kBeforeDelete;
}

TTriggerKind AfterKind(TEditKind kind) {
  // Relies on each after kind directly following its before kind in TTriggerKind; for example,
  // kBeforeUpdate plus one must be the update after-kind.
  return TTriggerKind(uint8_t(BeforeKind(kind)) + 1);
}

// Marks the session as running a trigger for the length of a scope.
class TTriggerScope {
 public:
  // Entering in the constructor and leaving in the destructor keeps the session's trigger marking
  // balanced even when the trigger throws.
  explicit TTriggerScope(TDataSession& session) : session_(session) { session_.EnterTrigger(); }
  ~TTriggerScope() { session_.LeaveTrigger(); }
  TTriggerScope(const TTriggerScope&) = delete;
  TTriggerScope& operator=(const TTriggerScope&) = delete;

 private:
  TDataSession& session_;
};

}  // namespace

bool TEditEvents::Wanted() const {
  const TEngineCallbacks& callbacks = TDataEngine::Instance().callbacks;
  // Either callback alone is enough to take the full path, and SuppressTriggers skips both
  // callbacks.
  return !cursor_.Options().suppress_triggers && (callbacks.trigger || callbacks.edit_error);
}

void TEditEvents::Run(TEditKind kind, const uint8_t* old_record, uint8_t* new_record,
                      int64_t record_number, const TPost& post) {
  if (!Wanted()) {
    post();
    return;
  }
  int64_t written = 0;
  for (;;) {
    try {
      // The event is rebuilt on each pass, so a retry shows the callbacks the same records and the
      // record number from before the edit.
      CallTrigger(BeforeKind(kind), Event(old_record, new_record, record_number));
      written = post();
      break;
    } catch (const std::exception&) {
      // AskAction is called while the exception is still being handled, so it can rethrow the
      // current exception to hand it to the callback.
      const TDataAction action = AskAction(kind, Event(old_record, new_record, record_number));
      if (action == TDataAction::daAbort) return;
      // Fail, or any answer other than abort or retry, rethrows the original exception to the
      // caller.
      if (action != TDataAction::daRetry) throw;
    }
  }
  // The after-trigger gets the number that post returned, for example the physical slot of an
  // inserted record instead of -1.
  CallTrigger(AfterKind(kind), Event(old_record, new_record, written));
}

TEditEvent TEditEvents::Event(const uint8_t* old_record, uint8_t* new_record,
                              int64_t record_number) const {
  TDataDirectory& directory = cursor_.Directory();
  return {.session = directory.Session(),
          .directory = directory,
          .cursor = cursor_,
          .old_record = old_record,
          .new_record = new_record,
          .record_number = record_number};
}

void TEditEvents::CallTrigger(TTriggerKind kind, const TEditEvent& event) const {
  const TTriggerCallback& trigger = TDataEngine::Instance().callbacks.trigger;
  if (!trigger) return;
  TTriggerScope scope(event.session);
  try {
    trigger(kind, event);
  } catch (const ETESSILEngineError&) {
    throw;
  } catch (const std::exception& error) {
    TDataEngine::Instance().RaiseError(TESSIL_TRIGGERERROR,
                                       {.table = cursor_.DisplayName(), .detail = error.what()});
  } catch (...) {
    TDataEngine::Instance().RaiseError(
        TESSIL_TRIGGERERROR, {.table = cursor_.DisplayName(), .detail = "unknown exception"});
  }
}

TDataAction TEditEvents::AskAction(TEditKind kind, const TEditEvent& event) const {
  const TEditErrorCallback& ask = TDataEngine::Instance().callbacks.edit_error;
  // Without an error callback the answer is fail, so Run rethrows the exception.
  if (!ask) return TDataAction::daFail;
  try {
    // This is valid only while an exception is being handled, as it is when called from Run's
    // catch block. Rethrowing recovers the exception as a std::exception for the callback.
    std::rethrow_exception(std::current_exception());
  } catch (const std::exception& error) {
    return ask(kind, event, error);
  }
}

}  // namespace tessil
