// Another program on the test's folder: a forked child with its own engine,
// session and folder object, one table open there. It does one thing at a
// time when the parent asks and answers with a number: a count or a value,
// or for a change or a lock the engine error code it met (0 for none).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "consts/error_codes.h"
#include "tests/engine/tables/table_test_support.h"

namespace tessil {

class TTableProcess {
 public:
  enum class TAsk : int32_t {
    kCount = 1,     // the record count at a read bracket
    kNextRecordID,  // the next RecordID at a read bracket
    kValue,         // the value in slot `argument`
    kInsert,        // inserts a row of value `argument`
    kIncrement,     // IncrementValue of slot `argument`
    kLockRecord,    // locks record `argument` (and ends the bracket it opens)
    kUnlockRecord,  // unlocks record `argument`
  };
  static constexpr int32_t kNoAnswer = -1;

  // `patient`: the child's read, write and transaction locks keep trying for
  // about kPatience instead of the fixture's few quick tries.
  TTableProcess(const std::string& folder, const std::string& table, bool patient = false)
      : child_([&folder, &table, patient](TChildProcess& self) {
          if (patient) RestartEngine(BePatient);
          Serve(self, folder, table);
        }) {}

  // Asks and waits for the answer; kNoAnswer when none comes in time.
  int32_t Ask(TAsk ask, int32_t argument = 0) const {
    Post(ask, argument);
    return Answer(kPatience).value_or(kNoAnswer);
  }
  // Asks without waiting; Answer collects the answer.
  void Post(TAsk ask, int32_t argument = 0) const {
    child_.Send(static_cast<int32_t>(ask));
    child_.Send(argument);
  }
  std::optional<int32_t> Answer(std::chrono::milliseconds timeout) const {
    return child_.Receive(timeout);
  }

 private:
  static void BePatient(TEngineSettings& settings) {
    constexpr uint16_t kWaitMs = 2;
    const auto tries = static_cast<uint16_t>(kPatience.count() / kWaitMs);
    settings.table_read_lock_wait_time = kWaitMs;
    settings.table_read_lock_retry_count = tries;
    settings.table_write_lock_wait_time = kWaitMs;
    settings.table_write_lock_retry_count = tries;
    settings.table_trans_lock_wait_time = kWaitMs;
    settings.table_trans_lock_retry_count = tries;
  }

  // Answers the parent until it goes quiet or kills the child.
  static void Serve(const TChildProcess& self, const std::string& path, const std::string& name) {
    TDataSession session;
    TSessionSettings quick = session.Settings();
    quick.lock_retry_count = 2;
    quick.lock_wait_time = 2;
    session.SetSettings(quick);
    TDataTable& table = session.OpenDatabase("Other", path).OpenTableByName(name, {});
    while (const std::optional<int32_t> ask = self.Receive(kPatience)) {
      const std::optional<int32_t> argument = self.Receive(kPatience);
      if (!argument) return;
      self.Send(Do(table, static_cast<TAsk>(*ask), *argument));
    }
  }

  static int32_t Do(TDataTable& table, TAsk ask, int32_t argument) {
    const auto slot = static_cast<uint32_t>(argument);
    switch (ask) {
      case TAsk::kCount:
        return static_cast<int32_t>(CountRecords(table));
      case TAsk::kNextRecordID:
        table.BeginRead();
        argument = table.DataFile().NextRecordID();
        table.EndRead();
        return argument;
      case TAsk::kValue:
        return static_cast<int32_t>(ReadValue(table, slot));
      case TAsk::kInsert:
        return test::ErrorOf([&] { InsertRow(table, argument); });
      case TAsk::kIncrement:
        return test::ErrorOf([&] { IncrementValue(table, slot); });
      case TAsk::kLockRecord:
        return test::ErrorOf([&] {
          table.Locks().LockRecord(slot);
          table.EndRead();
        });
      case TAsk::kUnlockRecord:
        return test::ErrorOf([&] { table.Locks().UnlockRecord(slot); });
    }
    return kNoAnswer;
  }

  TChildProcess child_;
};

}  // namespace tessil
