// What the BLOB tests share: a table "docs" (Id unique, a plain memo and a
// compressed one, 64-byte blocks), a cursor on it, and helpers that put,
// read and edit values through that cursor.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursors/local_cursor.h"
#include "tests/engine/cursors/cursor_test_support.h"

namespace tessil {

inline constexpr uint32_t kId = 1;
inline constexpr uint32_t kMemo = 2;    // plain
inline constexpr uint32_t kPacked = 3;  // compressed at level 9
inline constexpr TBlobOpenMode kRead = TBlobOpenMode::kRead;
inline constexpr TBlobOpenMode kWrite = TBlobOpenMode::kReadWrite;

// Text that does not repeat, so that it compresses poorly, `size` bytes.
inline std::string Text(size_t size, char seed = 'a') {
  std::string text(size, ' ');
  uint32_t state = uint8_t(seed);
  for (char& c : text) {
    state = state * 1103515245u + 12345u;
    c = char('a' + (state >> 16) % 26);
  }
  return text;
}

class BlobTest : public TableTest {
 protected:
  void TearDown() override {
    other_.reset();
    cursor_.reset();
    TableTest::TearDown();
  }
  // Creates `name` (Id unique, Memo, Packed) with 64-byte blocks, with a
  // full-text index over Memo when `text_indexed_`, and opens a cursor on it.
  void CreateDocs(bool encrypted = false, const std::string& name = "docs") {
    name_ = name;
    TTableDefinition definition;
    definition.fields = {MakeField(1, "Id", kTypeInteger),
                         MakeField(2, "Memo", kTypeBlob, 0, kSubTypeMemo),
                         MakeField(3, "Packed", kTypeBlob, 0, kSubTypeMemo)};
    definition.fields[2].compression_level = 9;
    definition.indexes = {MakeIndex("", {1}, true)};
    definition.attributes.blob_block_size = 64;
    if (text_indexed_) definition.full_text.fields = {2};
    if (encrypted) {
      definition.attributes.encrypted = true;
      definition.attributes.password = "s3cret";
      session_->AddPassword("s3cret");
    }
    TDataDirectory& folder = OpenFolder(*session_);
    folder.CloseTableObject(folder.CreateTableObject(name_, definition));
    Reopen();
  }
  // Closes the cursor (and with it the table) and opens a new one.
  void Reopen() {
    cursor_.reset();
    cursor_ = TDataCursor::Create(OpenFolder(*session_));
    cursor_->SetTableName(name_);
    cursor_->OpenCursor();
  }
  std::vector<uint8_t> NewRecord(int32_t id) const {
    std::vector<uint8_t> record(cursor_->RecordSize());
    cursor_->InitRecord(record.data());
    SetIntegerField(cursor_->Field(kId), record.data(), id);
    return record;
  }
  // Replaces the value of `field` in `record`, opened for the edit.
  void Put(std::vector<uint8_t>& record, uint32_t field, const std::string& value) const {
    cursor_->OpenBlob(field, record.data(), false, kWrite, true);
    cursor_->TruncateBlob(field, record.data(), false, 0);
    cursor_->WriteBlob(field, record.data(), false, uint32_t(value.size()),
                       reinterpret_cast<const uint8_t*>(value.data()), 0);
  }
  // The whole value of `field` in `record`, opened and closed again.
  std::string Get(std::vector<uint8_t>& record, uint32_t field) const {
    const int32_t size = cursor_->OpenBlob(field, record.data(), false, kRead, false);
    std::string value(size_t(size), '\0');
    EXPECT_EQ(cursor_->ReadBlob(field, record.data(), false, uint32_t(size),
                                reinterpret_cast<uint8_t*>(value.data()), 0),
              uint32_t(size));
    cursor_->CloseBlob(field, record.data(), false);
    return value;
  }
  void Insert(int32_t id, const std::string& memo, const std::string& packed = "") const {
    std::vector<uint8_t> record = NewRecord(id);
    Put(record, kMemo, memo);
    Put(record, kPacked, packed);
    cursor_->InsertRecord(record.data());
  }
  // Record `id`, read for an edit.
  std::vector<uint8_t> Edit(int32_t id) const {
    std::vector<uint8_t> record(cursor_->RecordSize());
    EXPECT_TRUE(cursor_->FindRecordKey(NewRecord(id).data(), record.data()));
    cursor_->GetCurrentRecord(record.data(), true);
    return record;
  }
  TDataTable& Table() const { return static_cast<TLocalCursor&>(*cursor_).Table(); }
  // Blocks in the BLOB file, free or used.
  uint32_t Blocks() const {
    Table().BeginRead();
    const uint32_t blocks = Table().BlobFile()->NextBlockNumber() - 1;
    Table().EndRead();
    return blocks;
  }
  std::string BlobFileBytes() const { return folder_.Read(name_ + ".blb"); }
  // Runs `work` with the helpers acting through a second cursor on the
  // table, as another user would.
  void AsOther(const std::function<void()>& work) {
    if (other_ == nullptr) {
      other_ = TDataCursor::Create(OpenFolder(*session_));
      other_->SetTableName(name_);
      other_->OpenCursor();
    }
    std::swap(cursor_, other_);
    try {
      work();
    } catch (...) {
      std::swap(cursor_, other_);
      throw;
    }
    std::swap(cursor_, other_);
  }
  // Whether the full-text index holds `word` of Memo for the record with
  // `record_id`.
  bool HasWord(const std::string& word, int32_t record_id) const {
    TIndexFile& index = Table().IndexFile();
    Table().BeginRead();
    const TKeyBytes key =
        index.TextIndexKeys(kMemo, word, record_id, index.ReadTextIndexParameters()).front();
    TIndexPath path;
    const bool found = index.FindKey(kFullTextIndex, key.data(), path);
    Table().EndRead();
    return found;
  }

  std::string name_;
  bool text_indexed_ = false;
  std::unique_ptr<TDataCursor> cursor_;
  std::unique_ptr<TDataCursor> other_;
};

}  // namespace tessil
