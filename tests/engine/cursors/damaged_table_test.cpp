// A cursor on damaged files: an index entry naming a slot outside the data
// file, sibling links that go round, a page that cannot be read while the
// cursor takes in a change. Each ends in an engine error, never in a hang or
// a record made up; once the damage is gone the cursor is in step again.
#include <gtest/gtest.h>

#include <functional>

#include "consts/error_codes.h"
#include "tests/engine/cursors/cursor_test_support.h"

namespace tessil {
namespace {

using test::ErrorOf;

class DamagedTableTest : public CursorTest {
 protected:
  // Rows 1 to `count`, with names in the order of their ids.
  void AddRows(int32_t count) {
    for (int32_t id = 1; id <= count; ++id)
      Add(id, "name" + std::string(id < 10 ? "00" : id < 100 ? "0" : "") + std::to_string(id));
  }
  // Changes the index file through `change`, written as an edit would be.
  void Damage(const std::function<void(TIndexFile&)>& change) const {
    table_->BeginWrite();
    change(table_->IndexFile());
    table_->WriteChanges({.force_data_header = true});
    table_->EndWrite();
  }
  // The leaves of index `number`, first to last along their links.
  std::vector<uint32_t> Leaves(uint8_t number) const {
    TIndexFile& index = table_->IndexFile();
    table_->BeginRead();
    uint32_t page = index.RootPage(number);
    while (!index.ReadPage(number, page)->IsLeaf())
      page = index.ReadPage(number, page)->Pointer(0);
    std::vector<uint32_t> leaves;
    for (; page != 0; page = index.ReadPage(number, page)->NextPage())
      leaves.push_back(page);
    table_->EndRead();
    return leaves;
  }
};

// An entry of ByName names a slot that holds no record. Reading through it,
// by the cursor's own order or by a locate through that index, is refused;
// the slot just past the end is not appended to the file on the way.
TEST_F(DamagedTableTest, AnEntryNamingASlotOutsideTheFileIsCorrupt) {
  AddRows(6);
  const uint32_t next = table_->DataFile().NextRecordNumber();
  const TPerson& damaged = rows_[2];
  // The last puts the entry right again.
  for (const uint32_t slot : {next, next + 5, 0u, damaged.slot}) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    Damage([&](TIndexFile& index) {
      TKeyBytes key(index.Definition(kByName).key_size);
      index.BuildKey(kByName, Values(damaged).data(), key.data());
      index.ReplaceKey(kByName, key.data(), key.data(), slot);
    });
    const uint16_t expected = slot == damaged.slot ? 0 : TESSIL_INDEXCORRUPT;
    std::unique_ptr<TDataCursor> by_id = OpenCursor(kById);
    const std::vector<uint8_t> values = Values(damaged);
    const TLocateRequest request{.fields = {2}, .values = values.data()};
    EXPECT_EQ(ErrorOf([&] { EXPECT_TRUE(by_id->Locate(request)); }), expected);
    std::unique_ptr<TDataCursor> by_name = OpenCursor(kByName);
    EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(ReadIds(*by_name), IdsOf(rows_)); }), expected);
    EXPECT_EQ(table_->DataFile().NextRecordNumber(), next);
    EXPECT_EQ(table_->DataFile().RecordCount(), rows_.size());
  }
  // What is written next takes the next slot; no empty record came first.
  EXPECT_EQ(Add(7, "name007").slot, next);
}

// Sibling links of ByName's leaves that lead back where a walk came from.
// Stepping along them ends with the corrupt-index error; the walks are
// bounded so that the old behaviour, going round for ever, fails instead.
TEST_F(DamagedTableTest, SiblingLinksThatGoRoundAreCorrupt) {
  AddRows(120);
  const std::vector<uint32_t> leaves = Leaves(kByName);
  ASSERT_GE(leaves.size(), 4u);
  const auto link = [](uint32_t page, bool next, uint32_t to) {
    return [=](TIndexFile& index) {
      TPinnedPage leaf = index.ReadPage(kByName, page);
      next ? leaf->SetNextPage(to) : leaf->SetPreviousPage(to);
    };
  };
  const struct {
    const char* what;
    bool forward;
    std::vector<std::function<void(TIndexFile&)>> damage;
  } cases[] = {
      {"next back to the first", true, {link(leaves[1], true, leaves[0])}},
      {"next to itself", true, {link(leaves[2], true, leaves[2])}},
      {"previous to a later leaf", false, {link(leaves[1], false, leaves[2])}},
      // Back links that agree: only the count of the index's keys tells.
      {"a ring of two",
       true,
       {link(leaves[1], true, leaves[0]), link(leaves[0], false, leaves[1])}},
      {"a ring of two, backward",
       false,
       {link(leaves[2], false, leaves[3]), link(leaves[3], true, leaves[2])}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Damage([&](TIndexFile& index) {
      for (const auto& damage : c.damage)
        damage(index);
    });
    std::unique_ptr<TDataCursor> cursor = OpenCursor(kByName);
    c.forward ? cursor->MoveToBeginning() : cursor->MoveToEnd();
    uint32_t seen = 0;
    EXPECT_EQ(ErrorOf([&] {
                cursor->ReadRecords(c.forward, 10 * uint32_t(rows_.size()), [&](const uint8_t*) {
                  ++seen;
                  return true;
                });
              }),
              TESSIL_INDEXCORRUPT);
    EXPECT_LE(seen, rows_.size());
    // Put right again for the next case.
    Damage([&](TIndexFile& index) {
      for (size_t i = 0; i < leaves.size(); ++i) {
        TPinnedPage leaf = index.ReadPage(kByName, leaves[i]);
        leaf->SetPreviousPage(i == 0 ? 0 : leaves[i - 1]);
        leaf->SetNextPage(i + 1 == leaves.size() ? 0 : leaves[i + 1]);
      }
    });
    cursor->MoveToBeginning();
    EXPECT_EQ(ReadIds(*cursor), IdsOf(rows_));
  }
}

// Another program inserts a row, and the page the cursor needs to find its
// place again cannot be read then. The cursor reports the error and, once
// the page is whole again, takes the change in at its next operation.
TEST_F(DamagedTableTest, ACursorThatCouldNotTakeAChangeInTriesAgain) {
  UseStrictChangeDetection(true);
  for (int32_t id = 10; id <= 100; id += 10)
    Add(id, "n");
  std::unique_ptr<TDataCursor> cursor = OpenCursor(kById);
  const std::vector<uint8_t> low = Values({.id = 30});
  const std::vector<uint8_t> high = Values({.id = 80});
  cursor->SetRange({.record = low.data()}, {.record = high.data()});
  ASSERT_TRUE(cursor->FindKey({.record = Values({.id = 60}).data()}));
  ASSERT_EQ(cursor->GetRecordCount(), 6);

  AddElsewhere({{.id = 55, .name = "n"}});
  const std::string index_file = std::string(kPeople) + ".idx";
  const std::string whole = folder_.Read(index_file);
  std::string damaged = whole;
  const uint64_t root = table_->IndexFile().BufferOffset(table_->IndexFile().RootPage(kById));
  damaged[root] = 9;  // no page type there is
  folder_.Write(index_file, damaged);
  EXPECT_EQ(ErrorOf([&] { cursor->GetRecordCount(); }), TESSIL_INDEXCORRUPT);

  folder_.Write(index_file, whole);
  EXPECT_EQ(cursor->GetRecordCount(), 7);
  EXPECT_EQ(cursor->GetSequenceNumber(), 5);  // 30, 40, 50, 55, 60
  EXPECT_EQ(ReadIds(*cursor), (std::vector<int32_t>{70, 80}));
}

}  // namespace
}  // namespace tessil
