// Verify and repair over a table of damages: each is found by a verify with
// its log line, mended by a repair with its ", error fixed" line, and leaves
// a table that opens, verifies sound, has indexes that match its records
// and keeps every record that could still be read, BLOB values included.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/storage/data_header.h"
#include "tests/engine/cursors/maintenance/maintenance_support.h"

namespace tessil {
namespace {

class VerifyRepairTest;

struct TDamage {
  const char* name;
  std::function<void(VerifyRepairTest&)> damage;
  // A part of the line a verify logs for it (a repair adds ", error fixed").
  std::string found;
};

class VerifyRepairTest : public MaintenanceTest {
 public:
  uint32_t OpenedRecordSize() const { return OpenCursor()->RecordSize(); }
  size_t FieldAt(uint32_t slot, uint32_t field) const {
    std::unique_ptr<TDataCursor> cursor = OpenCursor();
    return RecordAt(slot, cursor->RecordSize()) + cursor->Field(field).record_offset;
  }
  // Flips the entry count of the first page of `type`.
  void FlipPage(TPageType type) const {
    const uint32_t page = PageOfType(type);
    ASSERT_NE(page, 0u) << "no page of type " << int(type);
    Flip(".idx", PageAt(page) + 1, 0x01);
  }
  // The first block of the free chain links to itself.
  void LoopBlobFreeChain() const {
    const uint32_t head = Load32(".blb", 25);
    ASSERT_NE(head, 0u);
    Store32(".blb", BlockAt(head) + 4, head);
  }
  void LoopRecordFreeChain() const {
    const uint32_t head = Load32(".dat", data_header::kFirstFreeRecordAt);
    ASSERT_NE(head, 0u);
    Store32(".dat", RecordAt(head, OpenedRecordSize()) + kRecordLinkOffset, head);
  }
  // Each of `damages`, made to a fresh table, is found by a verify and
  // mended by a repair; every record and memo survives.
  void ExpectFoundAndMended(const std::vector<TDamage>& damages) {
    const int32_t memos = kRows / kMemoEvery - kRows / (kMemoEvery * kDeletedEvery);
    for (const TDamage& damage : damages) {
      SCOPED_TRACE(damage.name);
      for (const char* extension : {".dat", ".idx", ".blb"})
        std::filesystem::remove(PathOf(extension));
      CreateMaintained();
      damage.damage(*this);
      const TVerifyRun verify = Verify(false);
      EXPECT_FALSE(verify.sound);
      EXPECT_TRUE(verify.Logged(damage.found)) << verify.Text();
      EXPECT_FALSE(verify.Logged("error fixed")) << verify.Text();
      const TVerifyRun repair = Verify(true);
      EXPECT_FALSE(repair.sound);
      EXPECT_TRUE(repair.Logged(damage.found)) << repair.Text();
      EXPECT_TRUE(repair.Logged("error fixed") || repair.Logged("Invalid indexes fixed"))
          << repair.Text();
      ExpectSound();
      // Every record survives; a cut chain keeps what it held.
      EXPECT_EQ(int32_t(Rows().size()), LiveRows());
      EXPECT_EQ(MemoCount(), memos) << "memos whose text is whole or cut short";
      EXPECT_EQ(OpenCursor()->GetTableRecordCount(), LiveRows());
    }
  }
  int32_t MemoCount() const {
    int32_t count = 0;
    for (const std::string& row : Rows())
      count += row.find("alpha") != std::string::npos ? 1 : 0;
    return count;
  }
};

TEST_F(VerifyRepairTest, DamageToRecordsAndHeadersIsFoundAndMended) {
  ExpectFoundAndMended({
      {"a bit of a record's name",
       [](VerifyRepairTest& t) { t.Flip(".dat", t.FieldAt(5, 2) + 1, 0x01); },
       "Checksum for physical record # 5 (logical record ID of 5) is invalid and the data is "
       "most likely corrupted"},
      {"the record size in the header",
       [](VerifyRepairTest& t) { t.Flip(".dat", data_header::kRecordSizeAt, 0x08); },
       "Invalid physical record length in table header"},
      {"a field name in the header",
       [](VerifyRepairTest& t) { t.Flip(".dat", 512 + 768 + 3, 0x40); },
       "Invalid field name (first character) for field"},
      {"the record free chain looping", [](VerifyRepairTest& t) { t.LoopRecordFreeChain(); },
       "Invalid free record chain"},
      {"the record count",
       [](VerifyRepairTest& t) {
         t.Store32(".dat", data_header::kRecordCountAt,
                   t.Load32(".dat", data_header::kRecordCountAt) + 3);
       },
       "Invalid total record count of " + std::to_string(LiveRows() + 3)},
      {"two records with one RecordID",
       [](VerifyRepairTest& t) {
         t.Store32(".dat", RecordAt(6, t.OpenedRecordSize()) + kRecordIDOffset, 5);
       },
       "Record ID 5 for physical record # 6 is invalid"},
      {"three stray bytes after the last record",
       [](VerifyRepairTest& t) {
         std::vector<uint8_t> bytes = t.Bytes(".dat");
         bytes.insert(bytes.end(), {1, 2, 3});
         t.SetBytes(".dat", bytes);
       },
       "Physical records not aligned on even record size boundaries"},
      {"an unfinished write whose journal is gone",
       [](VerifyRepairTest& t) { t.Flip(".dat", data_header::kJournalMarkerAt, 0x10); },
       "Unfinished write without its journal in table header"},
  });
}

// Every kind of index page, the index file and the BLOB file.
TEST_F(VerifyRepairTest, DamageToIndexesAndBlobsIsFoundAndMended) {
  ExpectFoundAndMended({
      {"a root branch page", [](VerifyRepairTest& t) { t.FlipPage(TPageType::kRootBranch); },
       "Indexes do not match record data and are invalid"},
      {"a branch page", [](VerifyRepairTest& t) { t.FlipPage(TPageType::kBranch); },
       "Indexes do not match record data and are invalid"},
      {"a leaf page", [](VerifyRepairTest& t) { t.FlipPage(TPageType::kLeaf); },
       "Indexes do not match record data and are invalid"},
      {"a root leaf page", [](VerifyRepairTest& t) { t.FlipPage(TPageType::kRootLeaf); },
       "Indexes do not match record data and are invalid"},
      {"the full-text parameter page",
       [](VerifyRepairTest& t) {
         const uint32_t first =
             t.Load32(".idx", index_header::kAuxiliaryPagesAt + 4 * kFullTextIndex);
         ASSERT_NE(first, 0u);
         // The stop-word count.
         t.Flip(".idx", PageAt(first) + 13 + 3, 0x40);
       },
       "Invalid or corrupt text indexing parameters in index"},
      {"a BLOB block's next block",
       [](VerifyRepairTest& t) { t.Flip(".blb", BlockAt(t.MemoBlock(20)) + 4, 0x20); },
       "intra-block pointer in BLOB file for physical record # 20 (logical record ID of 20)"},
      {"a BLOB chain cut after its first block",
       [](VerifyRepairTest& t) { t.Store32(".blb", BlockAt(t.MemoBlock(30)) + 4, 0); },
       "BLOB size mismatch in BLOB file for physical record # 30"},
      {"the BLOB free chain looping", [](VerifyRepairTest& t) { t.LoopBlobFreeChain(); },
       "Invalid free block chain in BLOB file"},
      {"the index file deleted",
       [](VerifyRepairTest& t) { std::filesystem::remove(t.PathOf(".idx")); },
       "Index file is missing or shorter than its header"},
      {"the index file truncated",
       [](VerifyRepairTest& t) {
         std::filesystem::resize_file(t.PathOf(".idx"), PageAt(3) + kPageSize / 2);
       },
       "Index pages not aligned on even page size boundaries"},
  });
}

// A sound table: the verify logs only its start and end, with the steps of
// its work; a repair finds nothing either.
TEST_F(VerifyRepairTest, ASoundTableLogsOnlyItsStartAndEnd) {
  CreateMaintained();
  const TVerifyRun verify = Verify(false);
  EXPECT_TRUE(verify.sound) << verify.Text();
  ASSERT_EQ(verify.lines.size(), 2u) << verify.Text();
  EXPECT_EQ(verify.lines[0].rfind("Verification of table items started at ", 0), 0u);
  EXPECT_EQ(verify.lines[1].rfind("Verification of table items completed at ", 0), 0u);
  EXPECT_NE(std::find(verify.steps.begin(), verify.steps.end(), "Verifying headers"),
            verify.steps.end());
  EXPECT_NE(
      std::find(verify.steps.begin(), verify.steps.end(), "Verifying record, index, and BLOB data"),
      verify.steps.end());
  const TVerifyRun repair = Verify(true);
  EXPECT_TRUE(repair.sound) << repair.Text();
  EXPECT_EQ(repair.lines.size(), 2u) << repair.Text();
  EXPECT_EQ(repair.lines[0].rfind("Repair of table items started at ", 0), 0u);
}

// A forced rebuild builds every index anew without calling them invalid.
TEST_F(VerifyRepairTest, AForcedRebuildLogsNoMismatch) {
  CreateMaintained();
  const TVerifyRun repair = Verify(true, true);
  EXPECT_TRUE(repair.sound) << repair.Text();
  EXPECT_FALSE(repair.Logged("Indexes do not match")) << repair.Text();
  EXPECT_FALSE(repair.Logged("Invalid indexes fixed")) << repair.Text();
  EXPECT_NE(std::find(repair.steps.begin(), repair.steps.end(), "Rebuilding indexes"),
            repair.steps.end());
  ExpectSound();
}

// A unique index over damaged values: the rebuild keeps the first record
// of a key and deletes the later one, logging it.
TEST_F(VerifyRepairTest, ARecordThatBreaksAUniqueIndexIsDeletedAndLogged) {
  CreateMaintained();
  // Record 9 takes record 8's Id, its hash made right: only the keys tell.
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  const uint32_t record_size = cursor->RecordSize();
  const size_t id_at = cursor->Field(1).record_offset + 1;
  cursor.reset();
  Store32(".dat", RecordAt(9, record_size) + id_at, 8);
  const TVerifyRun repair = Verify(true);
  EXPECT_TRUE(
      repair.Logged("Error rebuilding index keys for physical record # 9 (logical record "
                    "ID of 9), error fixed but physical record deleted"))
      << repair.Text();
  ExpectSound();
  EXPECT_EQ(int32_t(Rows().size()), LiveRows() - 1);
}

// The header checks read enciphered definitions and headers with the
// table's password; the in-memory database has no files on disk.
TEST_F(VerifyRepairTest, EncryptedAndInMemoryTablesAreMendedToo) {
  TTableDefinition encrypted = MaintainedTable();
  encrypted.attributes.encrypted = true;
  encrypted.attributes.password = "secret";
  CreateMaintained(kRows, encrypted);
  Flip(".dat", FieldAt(5, 2) + 1, 0x01);
  Store32(".dat", data_header::kRecordCountAt, 1);
  const TVerifyRun verify = Verify(false);
  EXPECT_TRUE(verify.Logged("Checksum for physical record # 5")) << verify.Text();
  EXPECT_TRUE(verify.Logged("Invalid total record count of 1")) << verify.Text();
  Verify(true);
  ExpectSound();
  EXPECT_EQ(int32_t(Rows().size()), LiveRows());

  folder_object_ = &session_->OpenDatabase("Memory", {});
  CreateMaintained(20);
  EXPECT_TRUE(Verify(true).sound);
  EXPECT_EQ(Cursor()->OptimizeTable("ByName", false), uint32_t(LiveRows(20)));
  ExpectSound();
}

// Repair needs an exclusive, writable cursor; a verify only an exclusive one.
TEST_F(VerifyRepairTest, RequirementsComeFirst) {
  CreateMaintained();
  std::unique_ptr<TDataCursor> shared = Cursor(kItems, false);
  EXPECT_EQ(ErrorOf([&] { shared->VerifyTable({}); }), TESSIL_NEEDEXCLACCESS);
  std::unique_ptr<TDataCursor> read_only = Cursor();
  read_only->SetOptions({.exclusive = true, .read_only = true});
  EXPECT_EQ(ErrorOf([&] { read_only->VerifyTable({.verify_only = false}); }), TESSIL_OSEACCES);
  EXPECT_TRUE(read_only->VerifyTable({}));
  std::unique_ptr<TDataCursor> open = OpenCursor();
  EXPECT_EQ(ErrorOf([&] { open->VerifyTable({}); }), TESSIL_TABLEOPEN);
}

}  // namespace
}  // namespace tessil
