// Another program on the test's folder: a forked child with its own engine
// session and a cursor on "items". It answers the parent's questions with a
// number, so that a test sees what its datasets wrote from outside.
#pragma once

#include <memory>
#include <string>

#include "consts/data_types.h"
#include "engine/core/data_session.h"
#include "engine/cursors/data_cursor.h"
#include "engine/storage/record_values.h"
#include "tests/engine/locking/locking_test_support.h"

namespace tessil {

class TItemProcess {
 public:
  enum class TAsk : int32_t {
    kCount = 1,  // the records the table holds
    kScoreOf,    // the Score of the record with Id `argument`; -1 when none
    kInsert,     // inserts a record with Id `argument` and Score 0
  };

  explicit TItemProcess(const std::string& folder)
      : child_([&folder](TChildProcess& self) { Serve(self, folder); }) {}

  int32_t Ask(TAsk ask, int32_t argument = 0) const {
    child_.Send(static_cast<int32_t>(ask));
    child_.Send(argument);
    return child_.Receive(kPatience).value_or(-2);
  }

 private:
  static void Serve(const TChildProcess& self, const std::string& folder) {
    TDataSession session;
    std::unique_ptr<TDataCursor> cursor =
        TDataCursor::Create(session.OpenDatabase("Other", folder));
    cursor->SetTableName("items");
    cursor->OpenCursor();
    while (const std::optional<int32_t> ask = self.Receive(kPatience)) {
      const std::optional<int32_t> argument = self.Receive(kPatience);
      if (!argument) return;
      self.Send(Do(*cursor, static_cast<TAsk>(*ask), *argument));
    }
  }

  static int32_t Do(TDataCursor& cursor, TAsk ask, int32_t argument) {
    std::vector<uint8_t> record(cursor.RecordSize());
    const TFieldDefinition& id = cursor.Field(1);
    const TFieldDefinition& score = cursor.Field(3);
    // As a user would, the child takes in what others changed first.
    cursor.RefreshCursor();
    switch (ask) {
      case TAsk::kCount:
        return cursor.GetRecordCount();
      case TAsk::kScoreOf: {
        SetIntegerField(id, record.data(), argument);
        if (!cursor.Locate({.fields = {1}, .values = record.data()}, record.data())) return -1;
        return static_cast<int32_t>(GetIntegerField(score, record.data()).value_or(-1));
      }
      case TAsk::kInsert:
        cursor.InitRecord(record.data());
        SetIntegerField(id, record.data(), argument);
        SetIntegerField(score, record.data(), 0);
        cursor.InsertRecord(record.data());
        return 0;
    }
    return -3;
  }

  TChildProcess child_;
};

}  // namespace tessil
