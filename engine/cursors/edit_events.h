// TEditEvents: the engine's trigger and error callbacks around one record
// edit of a cursor.
//
// An edit runs as: before-trigger, the edit, after-trigger. When the
// before-trigger or the edit fails, the error callback decides: fail (the
// error reaches the caller), abort (the edit ends without an error) or retry
// (all of it runs again, before-trigger included). The after-trigger runs
// once the edit is written; its failure reaches the caller and is never
// retried, since running the edit again would insert or delete a second
// time.
//
// A trigger's exception that is not an engine error becomes 11314
// (TESSIL_TRIGGERERROR) naming the table; engine errors pass unchanged.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/engine_callbacks.h"

namespace tessil {

class TDataCursor;

class TEditEvents {
 public:
  // Writes the edit and returns the physical number of the record it wrote.
  using TPost = std::function<int64_t()>;

  explicit TEditEvents(TDataCursor& cursor) : cursor_(cursor) {}

  // Whether an edit of the cursor has callbacks to call: else Run only posts,
  // and the caller may spare what it would show them.
  bool Wanted() const;
  // Runs `post` as an edit of `kind` (see the design note); `old_record` and
  // `new_record` are what the callbacks are shown, `record_number` the
  // record before the edit (-1 for an insert). Without callbacks, or with
  // the cursor's SuppressTriggers, only `post` runs.
  void Run(TEditKind kind, const uint8_t* old_record, uint8_t* new_record, int64_t record_number,
           const TPost& post);

 private:
  void CallTrigger(TTriggerKind kind, const TEditEvent& event) const;
  // The error callback's answer for `error`; fail without a callback.
  TDataAction AskAction(TEditKind kind, const TEditEvent& event) const;
  TEditEvent Event(const uint8_t* old_record, uint8_t* new_record, int64_t record_number) const;

  TDataCursor& cursor_;
};

}  // namespace tessil
