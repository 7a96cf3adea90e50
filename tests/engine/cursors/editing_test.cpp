// Inserting, changing and deleting records through a cursor: every index
// follows the records, a duplicate key or a lock conflict changes nothing,
// and the two lock protocols keep two processes from overwriting each
// other's changes.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <random>

#include "consts/error_codes.h"
#include "tests/engine/cursors/cursor_test_support.h"

namespace tessil {
namespace {

// Short names for the two codes the tests compare most.
constexpr uint16_t kKeyViolation = TESSIL_KEYVIOL;
constexpr uint16_t kChangedOrDeleted = TESSIL_KEYORRECDELETED;

// Helpers shared by the editing tests and by ProtocolTest: inserting through a cursor, checking
// every index against the stored records, reading slots and lock state directly, and damaging an
// index root on disk.
class EditingTest : public CursorTest {
 protected:
  // Inserts a row through `cursor`.
  static void Insert(TDataCursor& cursor, int32_t id, const std::string& name, int32_t score = 0,
                     const std::string& city = "") {
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.InitRecord(record.data());
    // A missing score reads 0 and a missing city an empty string.
    const TPerson person{.id = id, .name = name, .score = score, .city = city};
    record = RecordOf(cursor.Fields(), cursor.RecordSize(), person);
    cursor.InsertRecord(record.data());
  }
  // The live records' keys in each index, rebuilt from the records, against
  // what walking the index in a cursor shows: the same records in the same
  // order, and as many keys as records.
  void ExpectIndexesMatchRecords() {
    table_->BeginRead();
    TDataFile& data = table_->DataFile();
    std::vector<std::vector<uint8_t>> records;
    std::vector<uint8_t> record(data.RecordSize());
    // Slots run from 1 to just below NextRecordNumber; only records whose status byte is live are
    // kept, so deleted slots add no expected keys.
    for (uint32_t slot = 1; slot < data.NextRecordNumber(); ++slot) {
      data.ReadRecord(slot, record.data());
      if (record[kRecordStatusOffset] == kRecordLive) records.push_back(record);
    }
    table_->EndRead();
    // For each index the expected order is rebuilt from the live records by building their keys
    // and sorting them with the index's own comparison.
    for (const uint8_t index : kPeopleIndexes) {
      SCOPED_TRACE("index " + std::to_string(index));
      TIndexFile& keys = table_->IndexFile();
      std::vector<std::pair<TKeyBytes, int32_t>> expected;
      for (const std::vector<uint8_t>& live : records) {
        TKeyBytes key(keys.Definition(index).key_size);
        keys.BuildKey(index, live.data(), key.data());
        expected.emplace_back(key, LoadLE<int32_t>(live.data() + kRecordIDOffset));
      }
      // The comparison is given the whole key length, so every part of the key decides the order.
      std::sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
        return keys.CompareKeys(index, a.first.data(), b.first.data(), uint32_t(a.first.size())) <
               0;
      });
      std::vector<int32_t> expected_ids;
      for (const auto& entry : expected)
        expected_ids.push_back(entry.second);
      std::unique_ptr<TDataCursor> cursor = OpenCursor(index);
      std::vector<int32_t> shown;
      // The limit is one more than the live count, so a walk that yields an extra row shows as a
      // mismatch rather than being cut off.
      cursor->ReadRecords(true, uint32_t(records.size()) + 1, [&](const uint8_t* row) {
        shown.push_back(LoadLE<int32_t>(row + kRecordIDOffset));
        return true;
      });
      EXPECT_EQ(shown, expected_ids);
      // KeyCount catches stale or missing keys the walk would not show, and is read under the read
      // bracket.
      table_->BeginRead();
      EXPECT_EQ(keys.KeyCount(index), records.size());
      table_->EndRead();
    }
  }
  uint32_t KeyCount(uint8_t index) {
    table_->BeginRead();
    const uint32_t count = table_->IndexFile().KeyCount(index);
    table_->EndRead();
    return count;
  }
  // Settings are copied, changed and set back whole, so every other session setting stays as it
  // was.
  void UseProtocol(TLockProtocol protocol, bool strict = true) const {
    TSessionSettings settings = session_->Settings();
    settings.lock_protocol = protocol;
    settings.strict_change_detection = strict;
    session_->SetSettings(settings);
  }
  // Stands `cursor` on the row with `id`, its record read into `record`.
  void Find(TDataCursor& cursor, int32_t id, std::vector<uint8_t>& record) const {
    record.assign(cursor.RecordSize(), 0);
    // The lookup goes through ById and the cursor's own index is put back afterwards, so callers
    // keep their order; the final read checks that the cursor stands on a record.
    const uint8_t index = cursor.IndexNumber();
    cursor.SwitchIndexNumber(kById);
    ASSERT_TRUE(cursor.FindRecordKey(Values({.id = id}).data(), record.data())) << id;
    cursor.SwitchIndexNumber(index);
    ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  }
  // The stored record in `slot`, read under the read bracket.
  std::vector<uint8_t> Stored(uint32_t slot) {
    std::vector<uint8_t> record(table_->DataFile().RecordSize());
    table_->BeginRead();
    table_->DataFile().ReadRecord(slot, record.data());
    table_->EndRead();
    return record;
  }
  // Whether the table's lock manager holds the record lock on slot, whichever cursor took it.
  bool Holds(uint32_t slot) { return table_->Locks().HoldsRecordLock(slot); }
  // Overwrites the page type of `index`'s root on disk, so that reading it
  // fails, and drops the caches; returns what puts the byte back.
  std::function<void()> DamageRoot(uint8_t index) {
    // The headers stay as they were read: nothing tells of the damage.
    table_->DiscardCaches(false, false, false);
    // Offset of the root page's first byte in the index file, the byte that holds the page type.
    const uint64_t offset = table_->IndexFile().BufferOffset(table_->IndexFile().RootPage(index));
    const std::string name = std::string(kPeople) + ".idx";
    // The single byte is kept, so the repair puts back exactly what was on disk.
    const std::string before = folder_.Read(name).substr(offset, 1);
    folder_.Patch(name, offset, "\xEE");
    return [this, name, offset, before] {
      folder_.Patch(name, offset, before);
      // Caches are dropped again after the repair, so the next read sees the restored page.
      table_->DiscardCaches(false, true, true);
    };
  }
};

TEST_F(EditingTest, IndexesFollowARandomRunOfInsertsChangesAndDeletes) {
  std::unique_ptr<TDataCursor> cursor = OpenCursor(kByName);
  // A fixed seed keeps the run repeatable; 300 steps over ids 0 to 119 mix inserts of absent ids
  // with deletes, about a third of the time, and changes of present ones.
  std::mt19937 random(17);
  std::map<int32_t, bool> ids;  // the ids in the table
  const char* cities[] = {"", "Oslo", "Rome", "Bern"};
  for (int step = 0; step < 300; ++step) {
    const int32_t id = int32_t(random() % 120);
    const std::string name = "n" + std::to_string(random() % 40);
    const int32_t score = int32_t(random() % 50) - 25;
    const std::string city = cities[random() % 4];
    std::vector<uint8_t> record(cursor->RecordSize());
    const std::vector<uint8_t> probe = Values({.id = id});
    cursor->SwitchIndexNumber(kById);
    const bool present = cursor->FindRecordKey(probe.data(), record.data());
    // The map mirrors the table, so the lookup must agree with it before every step.
    ASSERT_EQ(present, ids.contains(id));
    const uint32_t action = uint32_t(random() % 3);
    if (!present) {
      Insert(*cursor, id, name, score, city);
      ids[id] = true;
    } else if (action == 0) {
      cursor->DeleteRecord(record.data());
      ids.erase(id);
    } else {
      std::vector<uint8_t> changed = record;
      SetStringField(cursor->Fields()[1], changed.data(), name, 0);
      SetIntegerField(cursor->Fields()[2], changed.data(), score);
      SetStringField(cursor->Fields()[3], changed.data(), city, 0);
      // The read with true begins the edit, then the changed copy is posted; new names and cities
      // move the record within the other indexes.
      ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
      cursor->ModifyRecord(changed.data());
    }
  }
  ExpectIndexesMatchRecords();
  EXPECT_EQ(cursor->GetTableRecordCount(), int32_t(ids.size()));
}

TEST_F(EditingTest, ADuplicateKeyChangesNothing) {
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  Insert(*cursor, 1, "Ann", 5, "Oslo");
  Insert(*cursor, 2, "Bob", 7, "Rome");
  std::vector<uint32_t> before;
  for (const uint8_t index : kPeopleIndexes)
    before.push_back(KeyCount(index));

  std::vector<uint8_t> record = Values({.id = 2, .name = "Cid", .score = 9, .city = "Bern"});
  // Id 2 is Bob's key in ById.
  EXPECT_EQ(test::ErrorOf([&] { cursor->InsertRecord(record.data()); }), kKeyViolation);
  // A change onto another record's key.
  ASSERT_TRUE(cursor->FindRecordKey(Values({.id = 1}).data(), record.data()));
  std::vector<uint8_t> changed = record;
  // Moving Ann to id 2 collides with Bob; the name change to Dan must not reach ByName either, as
  // the key counts show.
  SetIntegerField(cursor->Fields()[0], changed.data(), 2);
  SetStringField(cursor->Fields()[1], changed.data(), "Dan", 0);
  EXPECT_EQ(test::ErrorOf([&] { cursor->ModifyRecord(changed.data()); }), kKeyViolation);

  std::vector<uint32_t> after;
  for (const uint8_t index : kPeopleIndexes)
    after.push_back(KeyCount(index));
  // Equal counts per index show that neither failed edit left a key behind.
  EXPECT_EQ(after, before);
  EXPECT_EQ(cursor->GetTableRecordCount(), 2);
  ExpectIndexesMatchRecords();
  // The cursor still stands on the record it was changing.
  std::vector<uint8_t> current(cursor->RecordSize());
  ASSERT_EQ(cursor->GetCurrentRecord(current.data()), 0);
  EXPECT_EQ(IdOf(current.data()), 1);
}

TEST_F(EditingTest, DeletingTheOnlyRecordFreesItsSlotForTheNextInsert) {
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  Insert(*cursor, 1, "Ann");
  std::vector<uint8_t> record(cursor->RecordSize());
  ASSERT_EQ(cursor->GetCurrentRecord(record.data()), 0);
  const int32_t slot = cursor->GetPhysicalRecordNumber();
  cursor->DeleteRecord(record.data());
  EXPECT_EQ(cursor->GetTableRecordCount(), 0);
  Insert(*cursor, 2, "Bob");
  // The slot freed by the only record is taken by the next insert rather than a new one at the
  // end.
  EXPECT_EQ(cursor->GetPhysicalRecordNumber(), slot);
  ExpectIndexesMatchRecords();
}

TEST_F(EditingTest, AReadOnlyCursorRefusesEdits) {
  std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*folder_object_);
  cursor->SetTableName(kPeople);
  cursor->SetOptions({.read_only = true});
  cursor->OpenCursor();
  std::vector<uint8_t> record = Values({.id = 1, .name = "Ann"});
  // A read_only cursor answers an insert with the access error.
  EXPECT_EQ(test::ErrorOf([&] { cursor->InsertRecord(record.data()); }), TESSIL_OSEACCES);
}

TEST_F(EditingTest, APostGoesToTheRecordItsEditBeganOn) {
  int32_t id = 0;
  // Run under each protocol; id keeps counting across both runs, so the second run's rows do not
  // collide with the first's.
  for (const TLockProtocol protocol : {TLockProtocol::lpPessimistic, TLockProtocol::lpOptimistic}) {
    SCOPED_TRACE(protocol == TLockProtocol::lpPessimistic ? "pessimistic" : "optimistic");
    UseProtocol(protocol);
    std::unique_ptr<TDataCursor> cursor = OpenCursor();
    const int32_t ann = ++id;
    Insert(*cursor, ann, "Ann", 1);
    Insert(*cursor, ++id, "Bob", 2);
    std::vector<uint8_t> record;
    Find(*cursor, ann, record);
    const uint32_t ann_slot = uint32_t(cursor->GetPhysicalRecordNumber());
    ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
    // The cursor moves on to Bob while the edit is open; the post still
    // changes Ann.
    ASSERT_EQ(cursor->GetNextRecord(nullptr), 0);
    const uint32_t bob_slot = uint32_t(cursor->GetPhysicalRecordNumber());
    SetIntegerField(cursor->Fields()[2], record.data(), 10);
    EXPECT_EQ(test::ErrorOf([&] { cursor->ModifyRecord(record.data()); }), 0);
    EXPECT_EQ(GetIntegerField(cursor->Fields()[2], Stored(ann_slot).data()), 10);
    EXPECT_EQ(GetIntegerField(cursor->Fields()[2], Stored(bob_slot).data()), 2);
    // The post ends the edit and gives Ann's lock back under both protocols.
    EXPECT_FALSE(Holds(ann_slot));
  }
  ExpectIndexesMatchRecords();
}

TEST_F(EditingTest, EditLocksAreGivenBackExactly) {
  UseProtocol(TLockProtocol::lpPessimistic);
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  Insert(*cursor, 1, "Ann", 1);
  Insert(*cursor, 2, "Bob", 2);
  std::vector<uint8_t> ann;
  std::vector<uint8_t> bob;
  Find(*cursor, 1, ann);
  const uint32_t ann_slot = uint32_t(cursor->GetPhysicalRecordNumber());
  // Under the pessimistic protocol beginning this edit takes Ann's lock.
  ASSERT_EQ(cursor->GetCurrentRecord(ann.data(), true), 0);
  Find(*cursor, 2, bob);
  const uint32_t bob_slot = uint32_t(cursor->GetPhysicalRecordNumber());
  // An edit begun on Bob ends the one on Ann.
  ASSERT_EQ(cursor->GetCurrentRecord(bob.data(), true), 0);
  EXPECT_TRUE(Holds(bob_slot));
  EXPECT_FALSE(Holds(ann_slot));

  // A post that keeps its lock ends the edit: a change of Ann made without
  // beginning an edit goes to Ann, not to Bob, whose lock stays.
  SetIntegerField(cursor->Fields()[2], bob.data(), 20);
  ASSERT_EQ(test::ErrorOf([&] { cursor->ModifyRecord(bob.data(), {.unlock = false}); }), 0);
  EXPECT_TRUE(Holds(bob_slot));
  // Find stands the cursor on Ann without beginning an edit, so this post changes Ann and leaves
  // no lock on her.
  Find(*cursor, 1, ann);
  SetIntegerField(cursor->Fields()[2], ann.data(), 10);
  EXPECT_EQ(test::ErrorOf([&] { cursor->ModifyRecord(ann.data()); }), 0);
  EXPECT_EQ(IdOf(Stored(ann_slot).data()), 1);
  EXPECT_EQ(GetIntegerField(cursor->Fields()[2], Stored(ann_slot).data()), 10);
  EXPECT_EQ(IdOf(Stored(bob_slot).data()), 2);
  EXPECT_EQ(GetIntegerField(cursor->Fields()[2], Stored(bob_slot).data()), 20);
  EXPECT_FALSE(Holds(ann_slot));
  EXPECT_TRUE(Holds(bob_slot));
  // Only the lock kept by the earlier post is left, and cancelling gives it back.
  cursor->CancelEdit();
  EXPECT_FALSE(Holds(bob_slot));
  // A cursor closed in the middle of an edit gives its lock back.
  ASSERT_EQ(cursor->GetCurrentRecord(ann.data(), true), 0);
  EXPECT_TRUE(Holds(ann_slot));
  // Destroying the cursor while its edit is open gives the lock back.
  cursor.reset();
  EXPECT_FALSE(Holds(ann_slot));
  ExpectIndexesMatchRecords();
}

TEST_F(EditingTest, ALockWhoseCatchingUpFailsIsGivenBack) {
  // Without strict change detection the lock is what notices another
  // session's change; catching up with it reads the cursor's damaged index.
  UseProtocol(TLockProtocol::lpPessimistic, false);
  std::unique_ptr<TDataCursor> cursor = OpenCursor(kByName);
  Insert(*cursor, 1, "Ann");
  Insert(*cursor, 2, "Bob");
  std::vector<uint8_t> record;
  Find(*cursor, 1, record);
  const uint32_t slot = uint32_t(cursor->GetPhysicalRecordNumber());
  // A table opened through the other session stands for another user; its insert changes the
  // table, which this cursor must catch up with when it locks.
  TDataTable& other = OpenFolder(*other_session_).OpenTableByName(kPeople, {});
  TPerson cid{.id = 3, .name = "Cid"};
  TPeopleWriter(other).Insert(cid);
  const std::function<void()> repair = DamageRoot(kByName);
  // Beginning the edit takes the lock, then fails reading the damaged ByName root; the lock must
  // not stay behind.
  EXPECT_NE(test::ErrorOf([&] { cursor->GetCurrentRecord(record.data(), true); }), 0);
  EXPECT_FALSE(Holds(slot));
  repair();
  // Once repaired, the same call succeeds and holds the lock.
  ASSERT_EQ(test::ErrorOf([&] { cursor->GetCurrentRecord(record.data(), true); }), 0);
  EXPECT_TRUE(Holds(slot));
  cursor->CancelEdit();
  EXPECT_FALSE(Holds(slot));
}

TEST_F(EditingTest, AfterAnEditTheCursorStandsOnTheWrittenRecord) {
  struct TCase {
    const char* name;
    bool insert;  // else Bob becomes Zed
  };
  const TCase cases[] = {{"insert", true}, {"change", false}};
  // base moves by 10 per case so each case's ids are fresh; other cases' rows are filtered out
  // before the ids left are compared.
  int32_t base = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    base += 10;
    std::unique_ptr<TDataCursor> cursor = OpenCursor(kByName);
    Insert(*cursor, base + 1, "Ann");
    Insert(*cursor, base + 2, "Bob");
    Insert(*cursor, base + 3, "Cid");
    std::vector<uint8_t> record;
    Find(*cursor, c.insert ? base + 1 : base + 2, record);
    // Even without re-synchronising: the delete that follows takes the
    // record just written, not a neighbour of its old place.
    if (c.insert) {
      record = Values({.id = base + 4, .name = "Dan"});
      cursor->InsertRecord(record.data(), {.resync = false});
    } else {
      SetStringField(cursor->Fields()[1], record.data(), "Zed", 0);
      cursor->ModifyRecord(record.data(), {.resync = false});
    }
    std::vector<uint8_t> current(cursor->RecordSize());
    ASSERT_EQ(cursor->GetCurrentRecord(current.data()), 0);
    EXPECT_EQ(IdOf(current.data()), c.insert ? base + 4 : base + 2);
    // With no record given, the delete removes the record the cursor stands on, and the ids left
    // show which one that was.
    cursor->DeleteRecord(nullptr);
    std::vector<int32_t> left = ReadIds(*OpenCursor(kById));
    std::erase_if(left, [&](int32_t id) { return id <= base || id > base + 4; });
    const std::vector<int32_t> expected = c.insert
                                              ? std::vector<int32_t>{base + 1, base + 2, base + 3}
                                              : std::vector<int32_t>{base + 1, base + 3};
    EXPECT_EQ(left, expected);
  }
  ExpectIndexesMatchRecords();
}

TEST_F(EditingTest, AnEditOnDiskIsNotReportedFailedByWhatFollows) {
  struct TCase {
    const char* name;
    bool damage_index;  // the cursor's index cannot be read to find the place
    bool remove;        // a delete, else a change of the score
  };
  const TCase cases[] = {
      {"the lock was given back meanwhile, change", false, false},
      {"the lock was given back meanwhile, delete", false, true},
      {"the cursor's index cannot be read", true, false},
  };
  // In the first two cases another cursor of the session gives back the edit's lock; in the third
  // the cursor's index cannot be read after the write. Each time the write itself still counts: no
  // error, the record on disk changed or deleted, and no lock left.
  UseProtocol(TLockProtocol::lpPessimistic);
  int32_t base = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    base += 10;
    std::unique_ptr<TDataCursor> cursor = OpenCursor(kById);
    Insert(*cursor, base + 1, "Ann", 1);
    Insert(*cursor, base + 2, "Bob", 2);
    std::vector<uint8_t> record;
    Find(*cursor, base + 1, record);
    const uint32_t slot = uint32_t(cursor->GetPhysicalRecordNumber());
    ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
    // Empty unless the index was damaged, so it can be called at the end of every case.
    std::function<void()> repair = [] {};
    if (c.damage_index) {
      repair = DamageRoot(kById);
    } else {
      // Another cursor of the session gives the edit's lock back.
      OpenCursor()->UnlockRecord(slot);
    }
    SetIntegerField(cursor->Fields()[2], record.data(), 10);
    EXPECT_EQ(test::ErrorOf([&] {
                c.remove ? cursor->DeleteRecord(record.data())
                         : cursor->ModifyRecord(record.data());
              }),
              0);
    const std::vector<uint8_t> stored = Stored(slot);
    if (c.remove) {
      EXPECT_EQ(stored[kRecordStatusOffset], kRecordDeleted);
    } else {
      EXPECT_EQ(GetIntegerField(cursor->Fields()[2], stored.data()), 10);
      // The cursor shows the changed record.
      std::vector<uint8_t> current(cursor->RecordSize());
      ASSERT_EQ(cursor->GetCurrentRecord(current.data()), 0);
      EXPECT_EQ(IdOf(current.data()), base + 1);
      EXPECT_EQ(GetIntegerField(cursor->Fields()[2], current.data()), 10);
    }
    EXPECT_FALSE(Holds(slot));
    // Repaired before the next case and before the final check walks every index.
    repair();
  }
  ExpectIndexesMatchRecords();
}

TEST_F(EditingTest, WrittenBuffersOfATransactionStayOffTheDiskUntilItCommits) {
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  Insert(*cursor, 1, "Ann");
  const std::string before = folder_.Read(std::string(kPeople) + ".dat");
  folder_object_->StartTransaction();
  Insert(*cursor, 2, "Bob");
  // Even written and flushed to the OS inside the transaction, the data file on disk must still
  // match the copy taken before it.
  cursor->WriteBuffers(true);
  cursor->FlushOSBuffers();
  EXPECT_EQ(folder_.Read(std::string(kPeople) + ".dat"), before);
  folder_object_->Rollback();
  EXPECT_EQ(cursor->GetTableRecordCount(), 1);
  // Outside a transaction a forced write tells other users to look again.
  const uint32_t counter = table_->DataFile().ChangeCounter();
  // Only the data file is written, and its counter is read from the same file before and after.
  cursor->WriteBuffers(true, {.data = true, .index = false, .blob = false});
  EXPECT_NE(table_->DataFile().ChangeCounter(), counter);
}

TEST_F(EditingTest, RecordIDsNeverRepeat) {
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  Insert(*cursor, 1, "Ann");  // RecordID 1
  Insert(*cursor, 2, "Bob");  // 2
  Insert(*cursor, 3, "Cid");  // 3
  std::vector<uint8_t> record;
  Find(*cursor, 2, record);
  cursor->DeleteRecord(record.data());
  struct TCase {
    int32_t kept;  // the RecordID given with keep_record_id
    uint16_t error;
    int32_t stored;  // the RecordID the record gets
  };
  // RecordIDs 1 and 3 are in use, so keeping them is a key violation; 2 was deleted and is taken
  // as given, then 10; 0 asks for a new one, which follows the highest given so far, 10, giving
  // 11.
  const TCase cases[] = {
      {1, kKeyViolation, 0}, {3, kKeyViolation, 0}, {2, 0, 2}, {10, 0, 10}, {0, 0, 11},
  };
  int32_t id = 100;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.kept);
    record = Values({.id = ++id, .name = "Kept", .record_id = c.kept});
    EXPECT_EQ(test::ErrorOf([&] { cursor->InsertRecord(record.data(), {.keep_record_id = true}); }),
              c.error);
    if (c.error == 0) {
      // The engine writes the RecordID it used back into the caller's record buffer.
      EXPECT_EQ(LoadLE<int32_t>(record.data() + kRecordIDOffset), c.stored);
    }
  }
  EXPECT_EQ(cursor->GetTableRecordCount(), 5);

  // Once the last RecordID has been given out, no insert repeats the first.
  table_->BeginWrite();
  // With the last given RecordID at the largest int32, the next insert has none left and must
  // report the table full rather than wrap round.
  table_->DataFile().SetLastRecordID(std::numeric_limits<int32_t>::max());
  table_->WriteChanges({.force_data_header = true});
  table_->EndWrite();
  record = Values({.id = ++id, .name = "Last"});
  EXPECT_EQ(test::ErrorOf([&] { cursor->InsertRecord(record.data()); }), TESSIL_TABLEFULL);
  // The refused insert leaves the five records as they were.
  EXPECT_EQ(cursor->GetTableRecordCount(), 5);
  ExpectIndexesMatchRecords();
}

// Another program editing "people" through a cursor of its own, with the
// lock protocol it is given; it answers each ask with the engine error met.
class TEditingProcess {
 public:
  // Asks start at 1; each is sent as three int32 values: the ask, the id and the score.
  enum class TAsk : int32_t { kBeginEdit = 1, kPost, kCancel };

  TEditingProcess(const std::string& folder, TLockProtocol protocol)
      : child_([&folder, protocol](TChildProcess& self) { Serve(self, folder, protocol); }) {}

  // -1 stands for no answer within kPatience.
  int32_t Ask(TAsk ask, int32_t id, int32_t score = 0) const {
    for (const int32_t value : {static_cast<int32_t>(ask), id, score})
      child_.Send(value);
    return child_.Receive(kPatience).value_or(-1);
  }

 private:
  // A session of its own with few, short lock retries, so a refused lock comes back quickly as an
  // error.
  static void Serve(const TChildProcess& self, const std::string& folder, TLockProtocol protocol) {
    TDataSession session;
    TSessionSettings settings = session.Settings();
    settings.lock_protocol = protocol;
    settings.lock_retry_count = 2;
    settings.lock_wait_time = 10;
    // Every read sees the other process's changes, not only cache misses.
    settings.strict_change_detection = true;
    session.SetSettings(settings);
    std::unique_ptr<TDataCursor> cursor =
        TDataCursor::Create(session.OpenDatabase("Other", folder));
    cursor->SetTableName(kPeople);
    cursor->OpenCursor();
    std::vector<uint8_t> record(cursor->RecordSize());
    // The loop ends when no ask arrives in time; an ask without its id and score also ends the
    // child.
    while (const std::optional<int32_t> ask = self.Receive(kPatience)) {
      const std::optional<int32_t> id = self.Receive(kPatience);
      const std::optional<int32_t> score = self.Receive(kPatience);
      if (!id || !score) return;
      // Each ask is answered with the engine error code met, 0 when none.
      self.Send(test::ErrorOf([&] {
        switch (TAsk(*ask)) {
          // Finds the row by id and begins an edit on it; the record stays in record for a later
          // post.
          case TAsk::kBeginEdit: {
            std::vector<uint8_t> key =
                RecordOf(cursor->Fields(), cursor->RecordSize(), {.id = *id});
            cursor->FindRecordKey(key.data(), record.data());
            cursor->GetCurrentRecord(record.data(), true);
            return;
          }
          // Only the score is changed in the record kept from the last begin.
          case TAsk::kPost:
            SetIntegerField(cursor->Fields()[2], record.data(), *score);
            return cursor->ModifyRecord(record.data());
          case TAsk::kCancel:
            return cursor->CancelEdit();
        }
      }));
    }
  }

  TChildProcess child_;
};

// Short lock retries like the child's, strict change detection, and one row, Ann with score 10,
// inserted before each test.
class ProtocolTest : public EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    TSessionSettings settings = session_->Settings();
    settings.lock_retry_count = 2;
    settings.lock_wait_time = 10;
    settings.strict_change_detection = true;
    session_->SetSettings(settings);
    cursor_ = OpenCursor();
    Insert(*cursor_, 1, "Ann", 10);
  }
  void TearDown() override {
    cursor_.reset();
    EditingTest::TearDown();
  }
  // Hides EditingTest::UseProtocol: only the protocol changes, and strict detection stays as SetUp
  // set it.
  void UseProtocol(TLockProtocol protocol) const {
    TSessionSettings settings = session_->Settings();
    settings.lock_protocol = protocol;
    session_->SetSettings(settings);
  }
  // Begins an edit of record 1 and posts `score`: the engine error met.
  uint16_t BeginEdit() {
    // Returns the engine error met finding id 1 and beginning its edit; the record stays in
    // record_ for Post.
    record_.assign(cursor_->RecordSize(), 0);
    return test::ErrorOf([&] {
      cursor_->FindRecordKey(Values({.id = 1}).data(), record_.data());
      cursor_->GetCurrentRecord(record_.data(), true);
    });
  }
  uint16_t Post(int32_t score) {
    SetIntegerField(cursor_->Fields()[2], record_.data(), score);
    return test::ErrorOf([&] { cursor_->ModifyRecord(record_.data()); });
  }
  int32_t StoredScore() {
    std::vector<uint8_t> record(cursor_->RecordSize());
    // The cursor is refreshed first, so the score read includes the other process's post; -1 when
    // the field holds no value.
    cursor_->RefreshCursor();
    cursor_->FindRecordKey(Values({.id = 1}).data(), record.data());
    return int32_t(GetIntegerField(cursor_->Fields()[2], record.data()).value_or(-1));
  }

  std::unique_ptr<TDataCursor> cursor_;
  std::vector<uint8_t> record_;
};

TEST_F(ProtocolTest, PessimisticEditKeepsTheOtherProcessOut) {
  UseProtocol(TLockProtocol::lpPessimistic);
  TEditingProcess other(folder_.Path(), TLockProtocol::lpPessimistic);
  using TAsk = TEditingProcess::TAsk;
  ASSERT_EQ(BeginEdit(), 0);
  // The lock held here refuses the child's begin; after its two short retries it gets the
  // lock-failed error.
  EXPECT_EQ(other.Ask(TAsk::kBeginEdit, 1), TESSIL_RECLOCKFAILED);
  ASSERT_EQ(Post(20), 0);
  // Posted, the record is free again for the other process.
  EXPECT_EQ(other.Ask(TAsk::kBeginEdit, 1), 0);
  EXPECT_EQ(other.Ask(TAsk::kPost, 1, 30), 0);
  EXPECT_EQ(StoredScore(), 30);
}

TEST_F(ProtocolTest, OptimisticPostOfAChangedRecordIsRefused) {
  UseProtocol(TLockProtocol::lpOptimistic);
  TEditingProcess other(folder_.Path(), TLockProtocol::lpOptimistic);
  using TAsk = TEditingProcess::TAsk;
  ASSERT_EQ(BeginEdit(), 0);
  // Under the optimistic protocol the child begins and posts 30 while this edit is still open.
  ASSERT_EQ(other.Ask(TAsk::kBeginEdit, 1), 0);
  ASSERT_EQ(other.Ask(TAsk::kPost, 1, 30), 0);
  // This post finds the record changed since its edit began and is refused, so the stored score
  // stays 30.
  EXPECT_EQ(Post(20), kChangedOrDeleted);
  EXPECT_EQ(StoredScore(), 30);
  ExpectIndexesMatchRecords();
  // Begun again on the new version, the edit goes through.
  ASSERT_EQ(BeginEdit(), 0);
  EXPECT_EQ(Post(20), 0);
  EXPECT_EQ(StoredScore(), 20);
}

}  // namespace
}  // namespace tessil
