// Renaming, deleting and creating tables and rebuilding an index while other
// programs open them: an open sees a table whole under its old name or whole
// under its new one, a rename happens entirely or not at all, and an index
// file is rebuilt only when it is really missing, once.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "consts/error_codes.h"
#include "tests/engine/tables/table_test_support.h"

namespace tessil {
namespace {

using test::ErrorOf;

constexpr int32_t kGo = 1;
constexpr int32_t kStop = 2;
constexpr int32_t kRows = 3;

// The counter table with a BLOB field and a secondary index on Value, so that
// it has all three files and an index that a rebuild would lose.
TTableDefinition TableWithEverything() {
  TTableDefinition definition = CounterTable();
  TFieldDefinition note;
  note.field_number = 2;
  note.name = "Note";
  note.data_type = kTypeBlob;
  definition.fields.push_back(note);
  TIndexDefinition by_value;
  by_value.name = "ByValue";
  by_value.fields = {1};
  definition.indexes = {TIndexDefinition{}, by_value};
  return definition;
}

class StructuralChangeTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    folder_object_ = &OpenFolder(*session_);
    folder_object_->CloseTableObject(folder_object_->CreateTableObject("T", TableWithEverything()));
    TDataTable& table = folder_object_->OpenTableByName("T", {});
    for (int32_t value = 1; value <= kRows; ++value)
      InsertRow(table, value);
    folder_object_->CloseTableObject(table);
  }

  TDataDirectory& Folder() const { return *folder_object_; }
  // Checks that the folder holds table `name` whole, its journal with it,
  // and nothing else.
  void ExpectWholeTable(const std::string& name) const {
    EXPECT_EQ(folder_.Names(),
              (std::vector<std::string>{name + ".blb", name + ".dat", name + ".idx", name + ".jnl",
                                        "tessil.lck"}));
    TDataTable& table = Folder().OpenTableByName(name, {});
    EXPECT_FALSE(table.IndexRebuilt());
    EXPECT_EQ(table.IndexFile().SecondaryIndexCount(), 1);
    ExpectRecords(table, {1, 2, 3});
    Folder().CloseTableObject(table);
  }

 private:
  TDataDirectory* folder_object_ = nullptr;
};

// Opens T and U in turn until the parent says stop; a missing table or one
// that is in use is expected, a rebuilt or damaged one is not. Says go after
// its first open, so that the renames race opens however slowly the process
// starts; answers with the opens done and the opens that found a damaged
// table.
void OpenWhileRenamed(const std::string& path, TChildProcess& child) {
  TDataSession session;
  TDataDirectory& folder = session.OpenDatabase("Opener", path);
  int32_t opened = 0;
  int32_t damaged = 0;
  bool told = false;
  while (!child.Receive(std::chrono::milliseconds(0))) {
    if (opened > 0 && !told) {
      child.Send(kGo);
      told = true;
    }
    // A pause between rounds: an opener that waits for the list lock holds
    // the data file, so back-to-back opens would refuse every rename.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (const char* name : {"T", "U"}) {
      const uint16_t error = ErrorOf([&] {
        TDataTable& table = folder.OpenTableByName(name, {});
        ++opened;
        if (table.IndexRebuilt() || table.IndexFile().SecondaryIndexCount() != 1) ++damaged;
        folder.CloseTableObject(table);
      });
      if (error != 0 && error != TESSIL_OSENOENT && error != TESSIL_OSEACCES) ++damaged;
    }
  }
  child.Send(opened);
  child.Send(damaged);
}

TEST_F(StructuralChangeTest, OpensRacingRenamesSeeWholeTablesAndRenamesAreWhole) {
  constexpr int kRenames = 600;
  TChildProcess opener([this](TChildProcess& child) { OpenWhileRenamed(folder_.Path(), child); });
  ASSERT_EQ(opener.Receive(kPatience), kGo);
  std::string name = "T";
  int renamed = 0;
  for (int i = 0; i < kRenames; ++i) {
    const std::string other = name == "T" ? "U" : "T";
    const uint16_t error = ErrorOf([&] { Folder().RenameTable(name, "", other); });
    // The opener may hold the table: the rename is then refused as a whole.
    ASSERT_TRUE(error == 0 || error == TESSIL_OSEACCES) << "error " << error;
    if (error == 0) {
      name = other;
      ++renamed;
    }
  }
  opener.Send(kStop);
  const std::optional<int32_t> opened = opener.Receive(kPatience);
  EXPECT_EQ(opener.Receive(kPatience), 0) << "opens that found a damaged table";
  EXPECT_GT(opened.value_or(0), 0);
  EXPECT_GT(renamed, 0);
  ExpectWholeTable(name);
}

// Holds one file of table T open, as a program in the middle of opening or
// closing the table does.
void HoldFile(const std::string& path, TChildProcess& child) {
  TEngineFile file;
  file.SetFileName(path);
  file.Open();
  child.Send(kGo);
  child.Await(kStop);
}

TEST_F(StructuralChangeTest, ARenameThatMeetsAFileInUseLeavesTheTableAsItWas) {
  for (const char* held : {"T.dat", "T.idx", "T.blb"}) {
    SCOPED_TRACE(held);
    TChildProcess holder([this, held](TChildProcess& child) { HoldFile(folder_ / held, child); });
    ASSERT_EQ(holder.Receive(kPatience), kGo);
    EXPECT_EQ(ErrorOf([&] { Folder().RenameTable("T", "", "U"); }), TESSIL_OSEACCES);
    holder.Send(kStop);
    ExpectWholeTable("T");
  }
}

// Opens T once the parent says go; answers whether this open rebuilt the
// index, then the primary index's key count.
void OpenOnSignal(const std::string& path, TChildProcess& child) {
  TDataSession session;
  TDataDirectory& folder = session.OpenDatabase("Opener", path);
  while (child.Receive(kPatience) == kGo) {
    TDataTable& table = folder.OpenTableByName("T", {});
    child.Send(table.IndexRebuilt() ? 1 : 0);
    table.BeginRead();
    child.Send(static_cast<int32_t>(table.IndexFile().KeyCount(kPrimaryIndex)));
    table.EndRead();
    folder.CloseTableObject(table);
  }
}

TEST_F(StructuralChangeTest, AMissingIndexIsRebuiltOnceWhenManyOpenTheTableAtOnce) {
  constexpr int kOpeners = 4;
  constexpr int kRounds = 15;
  std::vector<std::unique_ptr<TChildProcess>> openers;
  for (int i = 0; i < kOpeners; ++i) {
    openers.push_back(std::make_unique<TChildProcess>(
        [this](TChildProcess& child) { OpenOnSignal(folder_.Path(), child); }));
  }
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(std::filesystem::remove(folder_ / "T.idx"));
    for (const auto& opener : openers)
      opener->Send(kGo);
    int rebuilt = 0;
    for (const auto& opener : openers) {
      rebuilt += opener->Receive(kPatience).value_or(-100);
      EXPECT_EQ(opener->Receive(kPatience), kRows);
    }
    EXPECT_EQ(rebuilt, 1);
  }
}

}  // namespace
}  // namespace tessil
