// What the tests of emptying, verifying, repairing, optimizing and upgrading
// tables share: a table "items" whose index trees have every kind of page
// (Name is wide, so ByName's tree is three levels deep on 1,024-byte pages;
// the memo Notes is text-indexed with few words, so that index is one root
// leaf), BLOB values of several blocks, deleted records on the free chains,
// the table's files as bytes, and a verify or repair with its log.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/coding.h"
#include "engine/index/index_layout.h"
#include "engine/storage/record_prefix.h"
#include "tests/engine/cursors/table_structure_support.h"

namespace tessil {

// What a verify or repair returned and logged.
struct TVerifyRun {
  bool sound = false;
  std::vector<std::string> lines;
  std::vector<std::string> steps;

  bool Logged(const std::string& part) const {
    for (const std::string& line : lines) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::string Text() const {
    std::string text;
    for (const std::string& line : lines)
      text += line + "\n";
    return text;
  }
};

class MaintenanceTest : public TableStructureTest {
 public:
  static constexpr int32_t kRows = 60;
  static constexpr int32_t kMemoEvery = 10;
  static constexpr int32_t kDeletedEvery = 7;
  static constexpr uint32_t kPageSize = 1024;
  static constexpr uint32_t kBlockSize = 512;

  static TTableDefinition MaintainedTable() {
    TTableDefinition definition = ItemsTable();
    definition.fields[1] = MakeField(2, "Name", kTypeString, 200);
    definition.full_text.fields = {4};
    definition.attributes.index_page_size = kPageSize;
    definition.attributes.blob_block_size = kBlockSize;
    return definition;
  }
  static std::string NameOf(int32_t id) {
    char name[16];
    std::snprintf(name, sizeof(name), "name%03d", int(id));
    return name;
  }
  // Three blocks of 512 bytes; three words for the text index.
  static std::string MemoOf(int32_t id) {
    std::string memo;
    while (memo.size() < 1100)
      memo += "alpha beta gamma ";
    return memo + std::to_string(id);
  }
  // Rows 1 to `rows`, a memo on every tenth, every seventh deleted (the
  // fourteenth with a memo, whose blocks go on the free chain).
  void CreateMaintained(int32_t rows = kRows,
                        const TTableDefinition& definition = MaintainedTable()) const {
    std::vector<TItem> items;
    for (int32_t id = 1; id <= rows; ++id)
      items.push_back({id, NameOf(id), id % 5,
                       id % kMemoEvery == 0 || id == 2 * kDeletedEvery ? MemoOf(id) : ""});
    CreateItems(items, definition);
    std::unique_ptr<TDataCursor> cursor = OpenCursor();
    for (int32_t id = kDeletedEvery; id <= rows; id += kDeletedEvery)
      DeleteItem(*cursor, id);
  }
  static void DeleteItem(TDataCursor& cursor, int32_t id) {
    std::vector<uint8_t> record(cursor.RecordSize());
    SetIntegerField(cursor.Field(1), record.data(), id);
    const TLocateRequest request{.fields = {1}, .values = record.data()};
    ASSERT_TRUE(cursor.Locate(request, record.data()));
    cursor.DeleteRecord(record.data());
  }
  static int32_t LiveRows(int32_t rows = kRows) { return rows - rows / kDeletedEvery; }

  // --- the files as bytes ---
  std::string PathOf(const std::string& extension, const std::string& name = kItems) const {
    return folder_.Path() + "/" + name + extension;
  }
  std::vector<uint8_t> Bytes(const std::string& extension) const {
    std::ifstream in(PathOf(extension), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void SetBytes(const std::string& extension, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(PathOf(extension), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void Flip(const std::string& extension, size_t offset, uint8_t mask) const {
    std::vector<uint8_t> bytes = Bytes(extension);
    ASSERT_LT(offset, bytes.size());
    bytes[offset] ^= mask;
    SetBytes(extension, bytes);
  }
  uint32_t Load32(const std::string& extension, size_t offset) const {
    const std::vector<uint8_t> bytes = Bytes(extension);
    return LoadLE<uint32_t>(bytes.data() + offset);
  }
  void Store32(const std::string& extension, size_t offset, uint32_t value) const {
    std::vector<uint8_t> bytes = Bytes(extension);
    StoreLE<uint32_t>(bytes.data() + offset, value);
    SetBytes(extension, bytes);
  }
  // Where things lie in the files of "items".
  static size_t RecordAt(uint32_t slot, uint32_t record_size) {
    return 512 + 768 * 4 + size_t(slot - 1) * record_size;
  }
  static size_t PageAt(uint32_t page) {
    return index_header::kIndexFileHeaderSize + size_t(page - 1) * kPageSize;
  }
  static size_t BlockAt(uint32_t block) { return 512 + size_t(block - 1) * kBlockSize; }
  // The first page of `type` that holds entries; 0 for none.
  uint32_t PageOfType(TPageType type) const {
    const std::vector<uint8_t> bytes = Bytes(".idx");
    for (uint32_t page = 1; PageAt(page + 1) <= bytes.size(); ++page) {
      const uint8_t* image = bytes.data() + PageAt(page);
      if (image[0] == uint8_t(type) && LoadLE<uint16_t>(image + 1) != 0) return page;
    }
    return 0;
  }
  // The first BLOB block of the memo of item `id`.
  uint32_t MemoBlock(int32_t id) const {
    std::unique_ptr<TDataCursor> cursor = OpenCursor();
    std::vector<uint8_t> record(cursor->RecordSize());
    SetIntegerField(cursor->Field(1), record.data(), id);
    EXPECT_TRUE(cursor->Locate({.fields = {1}, .values = record.data()}, record.data()));
    return uint32_t(BlobLocation(cursor->Field(4), record.data()));
  }

  // --- verifying and repairing ---
  TVerifyRun Verify(bool repair, bool force_rebuild = false) const {
    TVerifyRun run;
    std::unique_ptr<TDataCursor> cursor = Cursor();
    cursor->SetCallbacks(
        {.message = [&](const std::string& line) { run.lines.push_back(line); },
         .status = [&](const std::string& step, int32_t) { run.steps.push_back(step); }});
    run.sound = cursor->VerifyTable({.verify_only = !repair, .force_index_rebuild = force_rebuild});
    return run;
  }
  // A verify of a sound table logs its start and its end, nothing else.
  void ExpectSound() const {
    const TVerifyRun run = Verify(false);
    EXPECT_TRUE(run.sound) << run.Text();
    EXPECT_EQ(run.lines.size(), 2u) << run.Text();
    ExpectIndexesMatchRecords();
  }
};

}  // namespace tessil
