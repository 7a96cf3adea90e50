// Edits that fail half-way: a delete whose BLOB value cannot be freed leaves
// the table's three files exactly as they were, or, inside a transaction,
// the transaction's other changes as they were; and an edit that cannot be
// undone inside a transaction keeps that transaction from committing.
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/storage/blob_block.h"
#include "tests/engine/cursors/cursor_test_support.h"

namespace tessil {
namespace {

// "notes<n>": Id (unique), Title, and a memo of several small blocks.
TTableDefinition NotesTable() {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Id", kTypeInteger), MakeField(2, "Title", kTypeString, 20),
                       MakeField(3, "Memo", kTypeBlob, 0, kSubTypeMemo)};
  definition.indexes = {MakeIndex("", {1}, true), MakeIndex("ByTitle", {2}, false)};
  definition.attributes.blob_block_size = 64;
  return definition;
}

class FailedEditTest : public CursorTest {
 protected:
  void TearDown() override {
    notes_cursor_.reset();
    if (notes_ != nullptr) folder_object_->CloseTableObject(*notes_);
    CursorTest::TearDown();
  }
  void CreateNotes(const std::string& name) {
    notes_cursor_.reset();
    if (notes_ != nullptr) folder_object_->CloseTableObject(*notes_);
    notes_name_ = name;
    folder_object_->CloseTableObject(folder_object_->CreateTableObject(name, NotesTable()));
    notes_ = &folder_object_->OpenTableByName(name, {});
    notes_cursor_ = TDataCursor::Create(*folder_object_);
    notes_cursor_->SetTableName(name);
    notes_cursor_->OpenCursor();
  }
  std::string FileOf(const char* extension) const { return notes_name_ + extension; }
  // Adds a note whose memo takes several blocks; returns them.
  std::vector<uint32_t> AddNote(int32_t id) {
    const std::string text(200, char('a' + id));
    std::vector<uint8_t> record(notes_cursor_->RecordSize());
    SetIntegerField(notes_cursor_->Field(1), record.data(), id);
    SetStringField(notes_cursor_->Field(2), record.data(), "note " + std::to_string(id), 0);
    notes_cursor_->OpenBlob(3, record.data(), false, TBlobOpenMode::kReadWrite, true);
    notes_cursor_->WriteBlob(3, record.data(), false, uint32_t(text.size()),
                             reinterpret_cast<const uint8_t*>(text.data()), 0);
    notes_cursor_->InsertRecord(record.data());
    const int32_t first = BlobLocation(notes_cursor_->Field(3), record.data());
    notes_->BeginRead();
    const std::vector<uint32_t> blocks = notes_->BlobFile()->Chain(uint32_t(first));
    notes_->EndRead();
    return blocks;
  }
  // Deletes the note with `id` through the cursor: the engine error met.
  uint16_t DeleteNote(int32_t id) {
    std::vector<uint8_t> key(notes_cursor_->RecordSize());
    std::vector<uint8_t> record(notes_cursor_->RecordSize());
    SetIntegerField(notes_cursor_->Field(1), key.data(), id);
    return test::ErrorOf([&] {
      if (!notes_cursor_->FindRecordKey(key.data(), record.data())) {
        TDataEngine::Instance().RaiseError(TESSIL_RECNOTFOUND, {});
      }
      notes_cursor_->DeleteRecord(record.data());
    });
  }
  // The records and the keys of each index, counted at a read bracket.
  std::vector<uint32_t> Counts() {
    notes_->BeginRead();
    const std::vector<uint32_t> counts = {notes_->DataFile().RecordCount(),
                                          notes_->IndexFile().KeyCount(0),
                                          notes_->IndexFile().KeyCount(1)};
    notes_->EndRead();
    return counts;
  }

  TDataTable* notes_ = nullptr;
  std::string notes_name_;
  std::unique_ptr<TDataCursor> notes_cursor_;
};

TEST_F(FailedEditTest, ADeleteWhoseBlobCannotBeFreedChangesNothing) {
  struct TCase {
    const char* name;
    // Damages the chain of `blocks` on disk.
    std::function<void(const std::vector<uint32_t>& blocks)> damage;
    uint16_t error;
    bool in_transaction;
  };
  const auto link_out_of_file = [this](const std::vector<uint32_t>& blocks) {
    const uint64_t at = notes_->BlobFile()->BufferOffset(blocks.front());
    folder_.Patch(FileOf(".blb"), at + blob_block::kNextBlockAt, "\xF0\xFF\xFF\x7F");
  };
  const auto last_block_cut_off = [this](const std::vector<uint32_t>& blocks) {
    std::filesystem::resize_file(folder_ / FileOf(".blb"),
                                 notes_->BlobFile()->BufferOffset(blocks.back()));
  };
  const TCase cases[] = {
      {"a link out of the file", link_out_of_file, TESSIL_MEMOCORRUPT, false},
      {"the last block cut off", last_block_cut_off, TESSIL_READERR, false},
      {"a link out of the file, in a transaction", link_out_of_file, TESSIL_MEMOCORRUPT, true},
      // The blocks the transaction appended lie past the cut: it reads as
      // a block of no value.
      {"the last block cut off, in a transaction", last_block_cut_off, TESSIL_MEMOCORRUPT, true},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    CreateNotes("notes" + std::to_string(++n));
    AddNote(1);
    const std::vector<uint32_t> blocks = AddNote(2);
    ASSERT_GE(blocks.size(), 3u);
    // Nothing the caches hold tells of the damage.
    notes_->DiscardCaches(false, false, false);
    c.damage(blocks);
    const std::string files[] = {folder_.Read(FileOf(".dat")), folder_.Read(FileOf(".idx")),
                                 folder_.Read(FileOf(".blb"))};
    if (c.in_transaction) {
      folder_object_->StartTransaction();
      AddNote(3);
    }
    EXPECT_EQ(DeleteNote(2), c.error);
    if (c.in_transaction) {
      ASSERT_EQ(test::ErrorOf([&] { folder_object_->Commit(); }), 0);
      EXPECT_EQ(Counts(), (std::vector<uint32_t>{3, 3, 3}));
      EXPECT_EQ(DeleteNote(3), 0);
    } else {
      // Whatever the caches still hold goes out with the next write.
      notes_->BeginWrite();
      notes_->WriteChanges();
      notes_->EndWrite();
      EXPECT_EQ(folder_.Read(FileOf(".dat")), files[0]);
      EXPECT_EQ(folder_.Read(FileOf(".idx")), files[1]);
      EXPECT_EQ(folder_.Read(FileOf(".blb")), files[2]);
    }
    EXPECT_EQ(Counts(), (std::vector<uint32_t>{2, 2, 2}));
    // The undamaged note goes as any other.
    EXPECT_EQ(DeleteNote(1), 0);
    EXPECT_EQ(Counts(), (std::vector<uint32_t>{1, 1, 1}));
  }
}

TEST_F(FailedEditTest, AStepThatFailsLeavesNothingOfTheEdit) {
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  int32_t id = 0;
  for (const bool in_transaction : {false, true}) {
    SCOPED_TRACE(in_transaction ? "in a transaction" : "alone");
    const int32_t ann = ++id;
    std::vector<uint8_t> record = Values({.id = ann, .name = "Ann"});
    cursor->InsertRecord(record.data());
    const int32_t bob = ++id;
    record = Values({.id = bob, .name = "Bob"});
    cursor->InsertRecord(record.data());
    const std::string files[] = {folder_.Read(std::string(kPeople) + ".dat"),
                                 folder_.Read(std::string(kPeople) + ".idx")};
    if (in_transaction) {
      folder_object_->StartTransaction();
      record = Values({.id = ++id, .name = "Cid"});
      cursor->InsertRecord(record.data());
    }
    // Ann takes Bob's Id with the check skipped: the primary index refuses
    // the key after Ann's old key has gone from it.
    ASSERT_TRUE(cursor->FindRecordKey(Values({.id = ann}).data(), record.data()));
    SetIntegerField(cursor->Fields()[0], record.data(), bob);
    SetStringField(cursor->Fields()[1], record.data(), "Dan", 0);
    EXPECT_EQ(
        test::ErrorOf([&] { cursor->ModifyRecord(record.data(), {.skip_duplicate_check = true}); }),
        TESSIL_KEYVIOL);
    if (in_transaction) {
      ASSERT_EQ(test::ErrorOf([&] { folder_object_->Commit(); }), 0);
    } else {
      table_->BeginWrite();
      table_->WriteChanges();
      table_->EndWrite();
      EXPECT_EQ(folder_.Read(std::string(kPeople) + ".dat"), files[0]);
      EXPECT_EQ(folder_.Read(std::string(kPeople) + ".idx"), files[1]);
    }
    ASSERT_TRUE(cursor->FindRecordKey(Values({.id = ann}).data(), record.data()));
    EXPECT_EQ(GetStringField(cursor->Fields()[1], record.data()), "Ann");
    table_->BeginRead();
    for (const uint8_t index : kPeopleIndexes)
      EXPECT_EQ(table_->IndexFile().KeyCount(index), uint32_t(id)) << int(index);
    table_->EndRead();
  }
}

TEST_F(FailedEditTest, AnEditLeftHalfDoneInATransactionBlocksItsCommitUntilRollback) {
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  std::vector<uint8_t> record = Values({.id = 1, .name = "Ann"});
  cursor->InsertRecord(record.data());
  folder_object_->StartTransaction();
  record = Values({.id = 2, .name = "Bob"});
  cursor->InsertRecord(record.data());
  std::exception_ptr damage;
  try {
    TDataEngine::Instance().RaiseError(TESSIL_INDEXCORRUPT, {.table = kPeople});
  } catch (...) {
    damage = std::current_exception();
  }
  // What the record editor does when it cannot undo an edit's steps.
  table_->AbandonEdit(damage);
  // The transaction's earlier change is still there for it to see...
  EXPECT_EQ(cursor->GetTableRecordCount(), 2);
  // ...but it cannot reach the disk: every commit refuses, the transaction
  // goes on.
  for (const bool end : {false, true}) {
    EXPECT_EQ(test::ErrorOf([&] { folder_object_->Commit(false, end); }), TESSIL_INDEXCORRUPT);
    EXPECT_TRUE(folder_object_->InTransaction());
  }
  folder_object_->Rollback();
  EXPECT_EQ(cursor->GetTableRecordCount(), 1);
  // The next transaction commits as usual.
  folder_object_->StartTransaction();
  cursor->InsertRecord(record.data());
  EXPECT_EQ(test::ErrorOf([&] { folder_object_->Commit(); }), 0);
  EXPECT_EQ(cursor->GetTableRecordCount(), 2);
}

}  // namespace
}  // namespace tessil
