// The engine's trigger and error callbacks around a cursor's edits: when
// they are called and with what, what a before-trigger may still change,
// and what the error callback's answer does to a failed edit.
#include <gtest/gtest.h>

#include <stdexcept>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "tests/engine/cursors/cursor_test_support.h"

namespace tessil {
namespace {

// One trigger call as the test saw it.
struct TSeenCall {
  // The slot given with the event; the first test expects -1 for the before-insert call, made
  // before the record has a slot.
  TTriggerKind kind;
  int64_t record_number;
  int32_t old_id;  // 0 without an old record
  int32_t new_id;  // 0 without a new record
  // What the session reported during the call; the first test expects true inside every trigger
  // call.
  bool executing_trigger;
  // The defaulted comparison lets EXPECT_EQ compare whole vectors of calls, field by field.
  bool operator==(const TSeenCall&) const = default;
};

// The trigger and error callbacks sit on the engine singleton and capture this fixture, so
// TearDown clears both before the cursor and fixture go; a later test would otherwise call into a
// destroyed fixture.
class EditEventsTest : public CursorTest {
 protected:
  void SetUp() override {
    CursorTest::SetUp();
    cursor_ = OpenCursor();
  }
  void TearDown() override {
    TDataEngine::Instance().callbacks.trigger = nullptr;
    TDataEngine::Instance().callbacks.edit_error = nullptr;
    cursor_.reset();
    CursorTest::TearDown();
  }
  // Records every trigger call; `also` runs inside each.
  void RecordTriggers(std::function<void(TTriggerKind, const TEditEvent&)> also = nullptr) {
    // IdOf is applied only where the event carries a record, so an insert's old id and a delete's
    // new id are recorded as 0.
    TDataEngine::Instance().callbacks.trigger = [this, also](TTriggerKind kind,
                                                             const TEditEvent& event) {
      seen_.push_back({kind, event.record_number, event.old_record ? IdOf(event.old_record) : 0,
                       event.new_record ? IdOf(event.new_record) : 0,
                       event.session.ExecutingTrigger()});
      if (also) also(kind, event);
    };
  }
  // Each edit error is recorded by its message and answered with the same action, whatever the
  // edit kind.
  void AnswerErrors(TDataAction action) {
    TDataEngine::Instance().callbacks.edit_error = [this, action](TEditKind, const TEditEvent&,
                                                                  const std::exception& error) {
      errors_.push_back(error.what());
      return action;
    };
  }
  // Other TPerson fields keep their defaults.
  std::vector<uint8_t> Row(int32_t id, const std::string& name = "n") const {
    return RecordOf(cursor_->Fields(), cursor_->RecordSize(), {.id = id, .name = name});
  }
  void InsertRow(int32_t id) {
    std::vector<uint8_t> record = Row(id);
    cursor_->InsertRecord(record.data());
  }
  // A fresh cursor on the default index, so the ids do not depend on where cursor_ stands.
  std::vector<int32_t> Ids() const { return ReadIds(*OpenCursor()); }

  std::unique_ptr<TDataCursor> cursor_;
  std::vector<TSeenCall> seen_;
  std::vector<std::string> errors_;
};

// One row goes through insert, change and delete, and each edit must produce exactly its before
// and after calls in that order.
TEST_F(EditEventsTest, EachEditCallsItsTriggersBeforeAndAfterWithItsRecords) {
  RecordTriggers();
  InsertRow(7);
  const int64_t slot = cursor_->GetPhysicalRecordNumber();
  std::vector<uint8_t> record(cursor_->RecordSize());
  // The plain read fills the buffer; the second read, with true, begins the edit that ModifyRecord
  // posts.
  cursor_->GetCurrentRecord(record.data());
  cursor_->GetCurrentRecord(record.data(), true);
  SetIntegerField(cursor_->Field(1), record.data(), 8);
  cursor_->ModifyRecord(record.data());
  // Rereads the changed record, now id 8, which the delete events must show as their old id.
  cursor_->GetCurrentRecord(record.data());
  cursor_->DeleteRecord(record.data());

  // Only the before-insert has no slot yet; every later call carries the slot read after the
  // insert, and the update pair carries both 7 and 8.
  const std::vector<TSeenCall> expected = {
      {TTriggerKind::kBeforeInsert, -1, 0, 7, true},
      {TTriggerKind::kAfterInsert, slot, 0, 7, true},
      {TTriggerKind::kBeforeUpdate, slot, 7, 8, true},
      {TTriggerKind::kAfterUpdate, slot, 7, 8, true},
      {TTriggerKind::kBeforeDelete, slot, 8, 0, true},
      {TTriggerKind::kAfterDelete, slot, 8, 0, true},
  };
  EXPECT_EQ(seen_, expected);
  // Inside each call ExecutingTrigger was true; once the edits return it is false again.
  EXPECT_FALSE(session_->ExecutingTrigger());
}

TEST_F(EditEventsTest, ABeforeTriggerMayStillChangeTheRecord) {
  // Field 3 of the event's new record is set to 99 in the before-insert call; the stored record
  // must show it.
  RecordTriggers([this](TTriggerKind kind, const TEditEvent& event) {
    if (kind == TTriggerKind::kBeforeInsert)
      SetIntegerField(cursor_->Field(3), event.new_record, 99);
  });
  InsertRow(1);
  std::vector<uint8_t> stored(cursor_->RecordSize());
  ASSERT_EQ(cursor_->GetCurrentRecord(stored.data()), 0);
  EXPECT_EQ(GetIntegerField(cursor_->Field(3), stored.data()), 99);
}

// A cursor opened with suppress_triggers: the first insert runs with no trigger call, and the
// duplicate second insert throws straight to the caller although the error callback would abort
// it; neither callback is ever called.
TEST_F(EditEventsTest, SuppressTriggersCallsNothing) {
  RecordTriggers();
  AnswerErrors(TDataAction::daAbort);
  std::unique_ptr<TDataCursor> quiet = TDataCursor::Create(*folder_object_);
  quiet->SetTableName(kPeople);
  TCursorOptions options;
  options.suppress_triggers = true;
  quiet->SetOptions(options);
  quiet->OpenCursor();
  std::vector<uint8_t> record = Row(1);
  quiet->InsertRecord(record.data());
  record = Row(1);
  EXPECT_THROW(quiet->InsertRecord(record.data()), ETESSILEngineError);  // not aborted
  EXPECT_TRUE(seen_.empty());
  EXPECT_TRUE(errors_.empty());
}

// What the error callback's answer does to an insert that fails, whether the
// before-trigger or the insert itself failed. The callback fixes the record
// on its first call, so that a retry succeeds.
TEST_F(EditEventsTest, TheErrorCallbackFailsAbortsOrRetriesAFailedInsert) {
  // One case: what fails first, the answer given, the error code the caller must see and the ids
  // left afterwards.
  struct TCase {
    const char* name;
    bool trigger_fails;  // else a duplicate key
    TDataAction action;
    uint16_t error;  // 0: none reaches the caller
    std::vector<int32_t> ids_after;
  };
  const TCase cases[] = {
      {"duplicate, fail", false, TDataAction::daFail, TESSIL_KEYVIOL, {1}},
      {"duplicate, abort", false, TDataAction::daAbort, 0, {1}},
      {"duplicate, retry", false, TDataAction::daRetry, 0, {1, 2}},
      {"trigger, fail", true, TDataAction::daFail, TESSIL_TRIGGERERROR, {1}},
      {"trigger, abort", true, TDataAction::daAbort, 0, {1}},
      {"trigger, retry", true, TDataAction::daRetry, 0, {1, 2}},
  };
  // Row 1 exists before the cases, so each case's insert of id 1 is a duplicate unless the
  // callback changes it.
  InsertRow(1);
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.name);
    // Set on the first before-insert call, so the trigger throws once and a retry gets past it.
    bool trigger_failed = false;
    TDataEngine::Instance().callbacks.trigger = [&](TTriggerKind kind, const TEditEvent&) {
      if (test.trigger_fails && kind == TTriggerKind::kBeforeInsert && !trigger_failed) {
        trigger_failed = true;
        throw std::runtime_error("no inserts today");
      }
    };
    int asked = 0;
    // Only the first call turns the event's new record into id 2; a retry then inserts 2, while
    // fail and abort leave only row 1.
    TDataEngine::Instance().callbacks.edit_error = [&](TEditKind kind, const TEditEvent& event,
                                                       const std::exception&) {
      EXPECT_EQ(kind, TEditKind::kInsert);
      if (++asked == 1) SetIntegerField(cursor_->Field(1), event.new_record, 2);
      return test.action;
    };
    std::vector<uint8_t> record = Row(1);
    try {
      cursor_->InsertRecord(record.data());
      // Reached only when nothing is thrown, which abort and retry both must give.
      EXPECT_EQ(test.error, 0);
    } catch (const ETESSILEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), test.error);
      if (test.trigger_fails) {
        // The trigger's own message must survive inside the engine error's text.
        EXPECT_NE(std::string(error.what()).find("no inserts today"), std::string::npos);
      }
    }
    // One call in every case: after the fix the retry succeeds, so the callback is not asked
    // again.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Ids(), test.ids_after);
    // After a retry row 2 is deleted, so the next case starts again from row 1 alone.
    if (test.ids_after.size() == 2) {
      ASSERT_TRUE(cursor_->FindKey({.record = Row(2).data()}));
      cursor_->DeleteRecord(nullptr);
    }
  }
}

// The after-insert call throws, but the record is already written: the error reaches the caller
// with the trigger error code, the retry answer is never asked for and the before-insert ran only
// once.
TEST_F(EditEventsTest, AFailingAfterTriggerReachesTheCallerOnceTheEditIsWritten) {
  int before_calls = 0;
  RecordTriggers([&](TTriggerKind kind, const TEditEvent&) {
    if (kind == TTriggerKind::kBeforeInsert) ++before_calls;
    if (kind == TTriggerKind::kAfterInsert) throw std::runtime_error("late");
  });
  AnswerErrors(TDataAction::daRetry);
  try {
    InsertRow(1);
    ADD_FAILURE() << "the after-trigger's error was dropped";
  } catch (const ETESSILEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), TESSIL_TRIGGERERROR);
  }
  EXPECT_EQ(before_calls, 1);  // not run again: the record is written once
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(Ids(), std::vector<int32_t>{1});
}

// An engine error raised inside a trigger keeps its own code, here TESSIL_LOCKED, rather than
// becoming the trigger error, and the delete does not happen.
TEST_F(EditEventsTest, EngineErrorsFromATriggerPassUnchanged) {
  RecordTriggers([](TTriggerKind kind, const TEditEvent&) {
    if (kind == TTriggerKind::kBeforeDelete) TDataEngine::Instance().RaiseError(TESSIL_LOCKED);
  });
  InsertRow(1);
  std::vector<uint8_t> record(cursor_->RecordSize());
  cursor_->GetCurrentRecord(record.data());
  try {
    cursor_->DeleteRecord(record.data());
    ADD_FAILURE() << "the delete went ahead";
  } catch (const ETESSILEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), TESSIL_LOCKED);
  }
  EXPECT_EQ(Ids(), std::vector<int32_t>{1});
}

}  // namespace
}  // namespace tessil
