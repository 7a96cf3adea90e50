// Changes made by another process, another session and another cursor, as a
// cursor meets them at its next move or in the middle of a search: it takes
// them in and, when its own record went away, lands on the right neighbour.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "consts/error_codes.h"
#include "tests/engine/cursors/cursor_test_support.h"

namespace tessil {
namespace {

// The slot of the live row with `id`; 0 when there is none.
uint32_t SlotOf(TDataTable& table, int32_t id) {
  table.BeginRead();
  TDataFile& data = table.DataFile();
  std::vector<uint8_t> record(data.RecordSize());
  uint32_t found = 0;
  for (uint32_t slot = 1; slot < data.NextRecordNumber() && found == 0; ++slot) {
    data.ReadRecord(slot, record.data());
    if (record[kRecordStatusOffset] == kRecordLive && IdOf(record.data()) == id) found = slot;
  }
  table.EndRead();
  return found;
}

// Another program with "people" open, changing rows when asked; it answers
// with the engine error it met (0 for none).
class TPeopleProcess {
 public:
  enum class TAsk : int32_t { kInsert = 1, kDelete, kChangeId };

  explicit TPeopleProcess(const std::string& folder)
      : child_([&folder](TChildProcess& self) { Serve(self, folder); }) {}

  int32_t Ask(TAsk ask, int32_t id, int32_t new_id = 0) const {
    for (const int32_t value : {static_cast<int32_t>(ask), id, new_id})
      child_.Send(value);
    return child_.Receive(kPatience).value_or(-1);
  }

 private:
  static void Serve(const TChildProcess& self, const std::string& folder) {
    TDataSession session;
    TDataTable& table = session.OpenDatabase("Other", folder).OpenTableByName(kPeople, {});
    TPeopleWriter writer(table);
    while (const std::optional<int32_t> ask = self.Receive(kPatience)) {
      const std::optional<int32_t> id = self.Receive(kPatience);
      const std::optional<int32_t> new_id = self.Receive(kPatience);
      if (!id || !new_id) return;
      self.Send(test::ErrorOf([&] { Do(table, writer, TAsk(*ask), *id, *new_id); }));
    }
  }

  static void Do(TDataTable& table, TPeopleWriter& writer, TAsk ask, int32_t id, int32_t new_id) {
    TPerson person{.id = id, .name = "n" + std::to_string(id)};
    switch (ask) {
      case TAsk::kInsert:
        return writer.Insert(person);
      case TAsk::kDelete:
        return writer.Delete(SlotOf(table, id));
      case TAsk::kChangeId:
        person.slot = SlotOf(table, id);
        person.id = new_id;
        return writer.Update(person);
    }
  }

  TChildProcess child_;
};

class ChangesTest : public CursorTest {
 protected:
  void SetUp() override {
    CursorTest::SetUp();
    for (int32_t id = 1; id <= 5; ++id)
      Add(id, "n" + std::to_string(id));
  }
  static int32_t Next(TDataCursor& cursor) { return Read(cursor, &TDataCursor::GetNextRecord); }
  static int32_t Prior(TDataCursor& cursor) { return Read(cursor, &TDataCursor::GetPriorRecord); }
  static int32_t Current(TDataCursor& cursor) {
    return Read(cursor, &TDataCursor::GetCurrentRecord);
  }

 private:
  static int32_t Read(TDataCursor& cursor, uint16_t (TDataCursor::*read)(uint8_t*)) {
    std::vector<uint8_t> record(cursor.RecordSize());
    const uint16_t result = (cursor.*read)(record.data());
    return result == 0 ? IdOf(record.data()) : -int32_t(result);
  }
};

TEST_F(ChangesTest, AnotherProcessesChangesAreSeenAtTheNextMove) {
  UseStrictChangeDetection(true);
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  TPeopleProcess other(folder_.Path());
  using TAsk = TPeopleProcess::TAsk;

  ASSERT_TRUE(cursor->GotoSequenceNumber(3));
  ASSERT_EQ(other.Ask(TAsk::kDelete, 3), 0);
  EXPECT_EQ(Next(*cursor), 4);  // the record after the one that went
  ASSERT_EQ(other.Ask(TAsk::kDelete, 4), 0);
  EXPECT_EQ(Prior(*cursor), 2);  // and the one before
  ASSERT_EQ(other.Ask(TAsk::kDelete, 2), 0);
  EXPECT_EQ(Current(*cursor), 5);  // the current record is the next one
  EXPECT_EQ(cursor->GetSequenceNumber(), 2);

  ASSERT_EQ(other.Ask(TAsk::kInsert, 7), 0);
  ASSERT_EQ(other.Ask(TAsk::kInsert, 3), 0);
  EXPECT_EQ(Next(*cursor), 7);
  EXPECT_EQ(cursor->GetRecordCount(), 4);
  EXPECT_EQ(Prior(*cursor), 5);
  EXPECT_EQ(Prior(*cursor), 3);

  // A change of its key moves the record elsewhere in the order.
  ASSERT_EQ(other.Ask(TAsk::kChangeId, 3, 9), 0);
  EXPECT_EQ(Next(*cursor), 5);
  EXPECT_EQ(Next(*cursor), 7);
  EXPECT_EQ(Next(*cursor), 9);
  ASSERT_EQ(other.Ask(TAsk::kDelete, 9), 0);
  EXPECT_EQ(Current(*cursor), -TESSIL_EOF);  // the last went: after the end
  EXPECT_EQ(Prior(*cursor), 7);

  // In the gap a deleted record left, the cursor stays there through the
  // changes after it.
  EXPECT_EQ(Prior(*cursor), 5);
  ASSERT_EQ(other.Ask(TAsk::kDelete, 5), 0);
  EXPECT_EQ(cursor->GetRecordCount(), 2);  // takes the change in
  ASSERT_EQ(other.Ask(TAsk::kInsert, 20), 0);
  EXPECT_EQ(Next(*cursor), 7);
}

// Without strict change detection no lock is taken while the table is in
// the cache, so the change shows once the cursor asks for it.
TEST_F(ChangesTest, LaxDetectionSeesOtherSessionsAtARefresh) {
  for (const bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "strict" : "lax");
    UseStrictChangeDetection(strict);
    std::unique_ptr<TDataCursor> cursor = OpenCursor();
    const int32_t before = cursor->GetRecordCount();
    AddElsewhere({{.id = 100 + int32_t(strict), .name = "x"}});
    EXPECT_EQ(cursor->GetRecordCount(), strict ? before + 1 : before);
    cursor->RefreshCursor();
    EXPECT_EQ(cursor->GetRecordCount(), before + 1);
    cursor->MoveToEnd();
    EXPECT_EQ(Prior(*cursor), 100 + int32_t(strict));
  }
}

TEST_F(ChangesTest, TwoCursorsOfOneSessionSeeEachOthersChanges) {
  std::unique_ptr<TDataCursor> by_name = OpenCursor(kByName);
  std::unique_ptr<TDataCursor> by_id = OpenCursor(kById);
  ASSERT_TRUE(by_name->GotoSequenceNumber(2));  // n2
  ASSERT_TRUE(by_id->GotoSequenceNumber(4));
  // What one cursor's edit writes, through the table they share.
  Add(6, "n15");
  Remove(1);                      // n2, where by_name stands
  EXPECT_EQ(Next(*by_name), 3);   // the record after the one that went
  EXPECT_EQ(Prior(*by_name), 6);  // n15, new between n1 and n3
  EXPECT_EQ(Next(*by_id), 5);
  EXPECT_EQ(Next(*by_id), 6);
  by_name->SyncToCursor(*by_id);
  EXPECT_EQ(Current(*by_name), 6);
  EXPECT_EQ(by_name->GetSequenceNumber(), 2);
  EXPECT_EQ(by_id->GetRecordCount(), 5);
}

// A locate through another index whose pages are still in the cache, while
// the record they name is not: reading it takes in another program's
// change, after which its slot holds another record. The entry is looked
// up again rather than trusted.
TEST_F(ChangesTest, ALocateReadsNoRecordThroughAnEntryFromBeforeAChange) {
  UseStrictChangeDetection(false);
  std::unique_ptr<TDataCursor> cursor = OpenCursor(kById);
  TPeopleProcess other(folder_.Path());
  using TAsk = TPeopleProcess::TAsk;
  table_->DataFile().DiscardBuffers();
  ASSERT_EQ(other.Ask(TAsk::kDelete, 3), 0);
  ASSERT_EQ(other.Ask(TAsk::kInsert, 9), 0);  // into the slot 3 had
  const std::vector<uint8_t> values = Values({.name = "n3"});
  std::vector<uint8_t> found(cursor->RecordSize());
  EXPECT_FALSE(cursor->Locate({.fields = {2}, .values = values.data()}, found.data()));
  const std::vector<uint8_t> moved = Values({.name = "n9"});
  EXPECT_TRUE(cursor->Locate({.fields = {2}, .values = moved.data()}, found.data()));
  EXPECT_EQ(IdOf(found.data()), 9);
}

// A search that finds nothing puts the cursor back where it stood. When the
// search took in another program's change on the way (without strict
// detection, at its first cache miss), the place it goes back to is found
// again in the changed index: its sequence number, which bounds the range,
// is not the one from before the change.
TEST_F(ChangesTest, AFailedSearchThatTookInAChangeStaysInsideTheRange) {
  UseStrictChangeDetection(false);
  const auto name = [](int32_t n) {
    const std::string digits = std::to_string(n);
    return "p" + std::string(3 - digits.size(), '0') + digits;
  };
  // Enough names for several leaves; the range is p080 to p100.
  for (int32_t n = 0; n < 120; ++n)
    Add(100 + n, name(n));
  const struct {
    const char* what;
    std::function<bool(TDataCursor&)> search;
  } cases[] = {
      {"key search",
       [&](TDataCursor& cursor) {
         return cursor.FindKey({.record = Values({.name = "zzz"}).data()});
       }},
      {"locate by reading the range",
       [&](TDataCursor& cursor) {
         return cursor.Locate({.fields = {1}, .values = Values({.id = 9999}).data()});
       }},
  };
  int32_t added = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TDataCursor> cursor = OpenCursor(kByName);
    const std::vector<uint8_t> start = Values({.name = name(80)});
    const std::vector<uint8_t> end = Values({.name = name(100)});
    cursor->SetRange({.record = start.data()}, {.record = end.data()});
    ASSERT_TRUE(cursor->FindKey({.record = Values({.name = name(90)}).data()}));
    ASSERT_EQ(cursor->GetSequenceNumber(), 11);
    // Names before the range, in leaves of their own, from elsewhere; the
    // search then misses the cache and meets the change.
    std::vector<TPerson> before;
    for (int32_t i = 0; i < 40; ++i, ++added)
      before.push_back({.id = 1000 + added, .name = "a" + std::to_string(added)});
    AddElsewhere(std::move(before));
    table_->DiscardCaches(false, false, false);  // the cursor's, shared

    EXPECT_FALSE(c.search(*cursor));
    EXPECT_EQ(cursor->GetSequenceNumber(), 11);
    EXPECT_EQ(cursor->GetRecordCount(), 21);
    std::vector<int32_t> expected;
    for (int32_t n = 91; n <= 100; ++n)
      expected.push_back(100 + n);
    EXPECT_EQ(ReadIds(*cursor), expected);
  }
}

}  // namespace
}  // namespace tessil
