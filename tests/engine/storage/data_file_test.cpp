/*
 * Tests the data file: a header, one field definition per field, then fixed-size record slots.
 * DataFileTest builds t.dat in a temporary folder: CreateFile validates a definition to get its
 * record size and creates the file, Finish flushes and closes it, and Reopen opens a new object on
 * the same path, so header checks run again. Each record starts with a prefix holding its
 * RecordID, a hash, a status and a link, and deleted slots are chained through that link. The
 * tests check the header layout, ID numbering, slot reuse, bounds on slot numbers, the record
 * hash, encryption, and which damage to the header or definitions raises which error.
 */
#include "engine/storage/data_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "consts/data_types.h"
#include "crypto/md5.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/record_values.h"
#include "tests/engine/index/test_definitions.h"
#include "tests/engine/storage/test_table.h"
#include "tests/platform/temp_folder.h"

namespace tessil {
namespace {

// 0 when `action` raises no engine error, else that error's code; other exceptions are not caught.
uint16_t ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ETESSILEngineError& error) {
    return error.ErrorCode();
  }
  return 0;
}

// A table of two fields: Name String(10) and Qty Integer.
TTableDefinition SmallTable() {
  TTableDefinition definition;
  TFieldDefinition quantity = MakeField(2, "Qty", kTypeInteger);
  quantity.required = true;
  quantity.default_value = "1";
  definition.fields = {MakeField(1, "Name", kTypeString, 10), quantity};
  definition.attributes.description = "Stock";
  definition.attributes.locale_id = 0;
  definition.attributes.user_major_version = 3;
  definition.attributes.user_minor_version = 4;
  return definition;
}

class DataFileTest : public ::testing::Test {
 protected:
  // ValidateTableDefinition gives the record size, 48 for SmallTable; an encrypted file takes
  // table_'s first password, so one must be added before the call.
  std::unique_ptr<TDataFile> CreateFile(TTableDefinition definition, bool encrypted = false) {
    const uint32_t record_size = ValidateTableDefinition(definition, "T");
    auto file = std::make_unique<TDataFile>(table_);
    file->SetFileName(folder_ / "t.dat");
    file->Create(definition, record_size, encrypted ? table_.UseFirstPassword() : TPasswordCheck{});
    return file;
  }
  // Writes what `file` holds and closes it.
  static void Finish(TDataFile& file) {
    file.FlushBuffers(false);
    file.WriteHeader(true);
    file.Close();
  }
  // Errors from OpenDataFile come out of this call, so ErrorOf([&] { Reopen(); }) gets the open
  // error itself.
  std::unique_ptr<TDataFile> Reopen() {
    auto file = std::make_unique<TDataFile>(table_);
    file->SetFileName(folder_ / "t.dat");
    file->OpenDataFile();
    return file;
  }
  // The buffer starts zeroed, so its RecordID is 0 and InsertRecord gives it the next ID; a
  // nonzero ID is kept, as the "copied" record shows.
  std::vector<uint8_t> NewRecord(const TDataFile& file, const std::string& name, int64_t quantity) {
    std::vector<uint8_t> record(file.RecordSize());
    SetStringField(file.Fields()[0], record.data(), name, 0);
    SetIntegerField(file.Fields()[1], record.data(), quantity);
    return record;
  }

  TTempFolder folder_;
  // Shared by every file object the fixture makes, so passwords added to it apply on Reopen as
  // well.
  TTestTable table_;
};

TEST_F(DataFileTest, HeaderAndFieldDefinitionBytesFollowTheLayout) {
  Finish(*CreateFile(SmallTable()));
  const std::string bytes = folder_.Read("t.dat");
  // A 512-byte header plus one 768-byte definition for each of the two fields, and no records.
  ASSERT_EQ(bytes.size(), 512u + 2 * 768u);
  const auto u8 = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
  const auto u16 = [&](size_t at) { return u8(at) | u8(at + 1) << 8; };
  const auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };

  EXPECT_EQ(u32(0), 2u);  // change counter: written at creation and when finished
  EXPECT_EQ(u32(4), 0u);
  EXPECT_EQ(u8(8), 6);  // format version
  const TMD5Digest signature = MD5(kDefaultEngineSignature);
  EXPECT_EQ(bytes.substr(9, 16), std::string(signature.begin(), signature.end()));
  EXPECT_EQ(u32(25), 0u);     // first free record
  EXPECT_EQ(u32(29), 1u);     // next record number
  EXPECT_EQ(u32(33), 0u);     // last RecordID
  EXPECT_EQ(u32(41), 0u);     // record count
  EXPECT_EQ(u16(45), 48);     // record size: 25 + 11 + 1 + 4 + 1 = 42, rounded up
  EXPECT_EQ(u16(47), 2);      // field count
  EXPECT_EQ(u16(49), 0);      // BLOB fields
  EXPECT_EQ(u32(51), 512u);   // BLOB block size
  EXPECT_EQ(u32(59), 4096u);  // index page size
  // The description is stored as a length byte followed by its characters.
  EXPECT_EQ(bytes.substr(71, 6), std::string("\x05Stock", 6));
  EXPECT_EQ(u8(172), 0);  // not encrypted
  EXPECT_EQ(bytes.substr(173, 16), std::string(16, '\0'));
  EXPECT_EQ(u16(193), 3);
  EXPECT_EQ(u16(195), 4);
  EXPECT_EQ(bytes.substr(198, 314), std::string(314, '\0'));

  const size_t qty = 512 + 768;  // the second definition
  EXPECT_EQ(u16(qty + 0), 2);    // field number
  EXPECT_EQ(bytes.substr(qty + 2, 4), std::string("\x03Qty", 4));
  EXPECT_EQ(u8(qty + 164), 6);    // Integer
  EXPECT_EQ(u16(qty + 169), 4);   // stored size
  EXPECT_EQ(u16(qty + 172), 37);  // null flag offset: 25 + 1 + 11
  EXPECT_EQ(u8(qty + 174), 1);    // required
  EXPECT_EQ(bytes.substr(qty + 378, 2), std::string("\x01"
                                                    "1",
                                                    2));  // default
  EXPECT_EQ(bytes.substr(qty + 481, 287), std::string(287, '\0'));
  EXPECT_EQ(u16(512 + 166), 10);  // Name's declared size
  // 10 declared characters take 11 bytes of storage.
  EXPECT_EQ(u16(512 + 169), 11);  // and stored size
}

TEST_F(DataFileTest, RecordsSurviveReopeningAndKeepTheirIDs) {
  auto file = CreateFile(SmallTable());
  for (int i = 1; i <= 3; ++i) {
    std::vector<uint8_t> record = NewRecord(*file, "item" + std::to_string(i), i * 10);
    // In a new file, slots and RecordIDs both count from 1, and the assigned ID is written back
    // into the caller's buffer.
    EXPECT_EQ(file->InsertRecord(record.data()), uint32_t(i));
    EXPECT_EQ(LoadLE<int32_t>(record.data() + kRecordIDOffset), i);
  }
  Finish(*file);
  file = Reopen();
  EXPECT_EQ(file->RecordCount(), 3u);
  EXPECT_EQ(file->LastRecordID(), 3);
  std::vector<uint8_t> record(file->RecordSize());
  file->ReadRecord(2, record.data());
  EXPECT_EQ(GetStringField(file->Fields()[0], record.data()), "item2");
  EXPECT_EQ(GetIntegerField(file->Fields()[1], record.data()), 20);
  EXPECT_EQ(GetIntegerField(RecordIDField(), record.data()), 2);
  const TMD5Digest hash = file->ComputeRecordHash(record.data());
  // The stored hash equals one computed again from the record that was read, so it was current
  // when the record was written.
  EXPECT_EQ(std::memcmp(record.data() + kRecordHashOffset, hash.data(), hash.size()), 0);

  SetIntegerField(file->Fields()[1], record.data(), 99);
  file->UpdateRecord(2, record.data());
  std::vector<uint8_t> again(file->RecordSize());
  file->ReadRecord(2, again.data());
  EXPECT_EQ(GetIntegerField(file->Fields()[1], again.data()), 99);
  EXPECT_EQ(GetIntegerField(RecordIDField(), again.data()), 2);
  // UpdateRecord stores a new hash, so changing Qty changes it, while the RecordID stays 2.
  EXPECT_NE(std::memcmp(again.data() + kRecordHashOffset, hash.data(), hash.size()), 0);

  // A record given a RecordID keeps it and raises the last one.
  std::vector<uint8_t> copied = NewRecord(*file, "copied", 1);
  StoreLE<int32_t>(copied.data() + kRecordIDOffset, 40);
  file->InsertRecord(copied.data());
  EXPECT_EQ(file->LastRecordID(), 40);
  EXPECT_EQ(file->NextRecordID(), 41);
}

TEST_F(DataFileTest, DeletedSlotsAreReusedLastDeletedFirst) {
  auto file = CreateFile(SmallTable());
  for (int i = 1; i <= 8; ++i) {
    std::vector<uint8_t> record = NewRecord(*file, "r", i);
    file->InsertRecord(record.data());
  }
  file->DeleteRecord(3);
  file->DeleteRecord(7);
  // The slot deleted last heads the free chain.
  EXPECT_EQ(file->FirstFreeRecord(), 7u);
  EXPECT_EQ(file->RecordCount(), 6u);
  std::vector<uint8_t> slot(file->RecordSize());
  file->ReadRecord(7, slot.data());
  EXPECT_EQ(slot[kRecordStatusOffset], kRecordDeleted);
  // Slot 7 links to 3, and 3 links to 0, which ends the chain.
  EXPECT_EQ(LoadLE<uint32_t>(slot.data() + kRecordLinkOffset), 3u);
  file->ReadRecord(3, slot.data());
  EXPECT_EQ(LoadLE<uint32_t>(slot.data() + kRecordLinkOffset), 0u);
  EXPECT_EQ(ErrorOf([&] { file->DeleteRecord(3); }), TESSIL_KEYORRECDELETED);

  // Inserts take 7 and then 3 off the free chain, and only after that append slot 9.
  for (uint32_t expected_slot : {7u, 3u, 9u}) {
    std::vector<uint8_t> record = NewRecord(*file, "new", 0);
    EXPECT_EQ(file->InsertRecord(record.data()), expected_slot);
  }
  EXPECT_EQ(file->FirstFreeRecord(), 0u);
  // 8 inserts plus 3 more give ID 11: IDs keep rising and those of deleted records are not given
  // out again.
  EXPECT_EQ(file->LastRecordID(), 11);
}

// A slot number from elsewhere (an index entry, a link) that names no slot
// of the file is refused by reads, updates and deletes alike; the one just
// past the end is not appended on the way, which would store an empty record.
TEST_F(DataFileTest, SlotsOutsideTheFileAreCorrupt) {
  auto file = CreateFile(SmallTable());
  for (int i = 1; i <= 3; ++i) {
    std::vector<uint8_t> record = NewRecord(*file, "r", i);
    file->InsertRecord(record.data());
  }
  std::vector<uint8_t> record = NewRecord(*file, "x", 9);
  // 0 is below the first slot, 4 is the next record number just past the end, and 5 and the
  // largest value lie further out.
  for (const uint32_t slot : {0u, 4u, 5u, 0xFFFFFFFFu}) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    EXPECT_EQ(ErrorOf([&] { file->ReadRecord(slot, record.data()); }), TESSIL_FILECORRUPT);
    EXPECT_EQ(ErrorOf([&] { file->UpdateRecord(slot, record.data()); }), TESSIL_FILECORRUPT);
    EXPECT_EQ(ErrorOf([&] { file->DeleteRecord(slot); }), TESSIL_FILECORRUPT);
    // After each refused call the file has neither grown nor lost a record.
    EXPECT_EQ(file->NextRecordNumber(), 4u);
    EXPECT_EQ(file->RecordCount(), 3u);
  }
  // A proper insert still takes slot 4, and the header written by Finish shows 5 as the next
  // number.
  EXPECT_EQ(file->InsertRecord(record.data()), 4u);
  Finish(*file);
  EXPECT_EQ(Reopen()->NextRecordNumber(), 5u);
}

TEST_F(DataFileTest, RecordHashIgnoresBlobLocations) {
  TTableDefinition definition = SmallTable();
  TFieldDefinition memo;
  memo.field_number = 3;
  memo.name = "Notes";
  memo.data_type = kTypeBlob;
  memo.sub_type = kSubTypeMemo;
  definition.fields.push_back(memo);
  auto file = CreateFile(definition);
  std::vector<uint8_t> first = NewRecord(*file, "same", 1);
  std::vector<uint8_t> second = first;
  // The same record given different BLOB locations hashes the same, while changing Qty changes the
  // hash.
  SetBlobLocation(file->Fields()[2], first.data(), 10, 1);
  SetBlobLocation(file->Fields()[2], second.data(), 77, 9);
  EXPECT_EQ(file->ComputeRecordHash(first.data()), file->ComputeRecordHash(second.data()));
  SetIntegerField(file->Fields()[1], second.data(), 2);
  EXPECT_NE(file->ComputeRecordHash(first.data()), file->ComputeRecordHash(second.data()));
}

TEST_F(DataFileTest, AnEncryptedTableKeepsNoPlaintextAndNeedsItsPassword) {
  table_.AddPassword("s3cret");
  TTableDefinition definition = SmallTable();
  definition.attributes.encrypted = true;
  definition.attributes.password = "s3cret";
  auto file = CreateFile(definition, true);
  std::vector<uint8_t> record = NewRecord(*file, "Plaintext", 4242);
  file->InsertRecord(record.data());
  Finish(*file);
  const std::string bytes = folder_.Read("t.dat");
  EXPECT_EQ(bytes.find("Plaintext"), std::string::npos);
  EXPECT_EQ(bytes.find("Qty"), std::string::npos);  // definitions are enciphered too
  // The header's encryption flag at byte 172 reads 1.
  EXPECT_EQ(static_cast<uint8_t>(bytes[172]), 1);

  TTestTable stranger;
  stranger.AddPassword("wrong");
  TDataFile locked(stranger);
  locked.SetFileName(folder_ / "t.dat");
  // A table whose only password is wrong cannot open the file.
  EXPECT_EQ(ErrorOf([&] { locked.OpenDataFile(); }), TESSIL_NOTSUFFTABLERIGHTS);

  table_.table_password = std::make_unique<TDataPassword>();
  // An empty table password and a wrong password placed first do not stop the reopen, so a
  // matching password further down the list is found.
  table_.passwords.insert(table_.passwords.begin(), std::make_unique<TDataPassword>("other"));
  file = Reopen();
  std::vector<uint8_t> read(file->RecordSize());
  file->ReadRecord(1, read.data());
  EXPECT_EQ(GetStringField(file->Fields()[0], read.data()), "Plaintext");
}

TEST_F(DataFileTest, DamagedOrForeignFilesGiveClearErrors) {
  Finish(*CreateFile(SmallTable()));
  const std::string good = folder_.Read("t.dat");
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    uint16_t code;
  };
  const Case cases[] = {
      {"old version", [](std::string& b) { b[8] = 4; }, TESSIL_OLDVERSION},
      {"newer version", [](std::string& b) { b[8] = 9; }, TESSIL_BADSIGNATURE},
      {"foreign signature", [](std::string& b) { b[12] ^= 0x40; }, TESSIL_BADSIGNATURE},
      {"too many fields",
       [](std::string& b) {
         // The field count at 47 becomes 0x0401, that is 1025 fields.
         b[47] = 0x01;
         b[48] = 0x04;
       },
       TESSIL_HEADERCORRUPT},
      {"no fields", [](std::string& b) { b[47] = 0; }, TESSIL_HEADERCORRUPT},
      {"odd record size", [](std::string& b) { b[45] = 47; }, TESSIL_HEADERCORRUPT},
      {"field offset moved", [](std::string& b) { b[512 + 768 + 172] = 90; }, TESSIL_HEADERCORRUPT},
      {"field size grown", [](std::string& b) { b[512 + 166] = 40; }, TESSIL_HEADERCORRUPT},
      {"truncated header", [](std::string& b) { b.resize(300); }, TESSIL_READERR},
      {"truncated definitions", [](std::string& b) { b.resize(900); }, TESSIL_READERR},
      {"free chain past the end", [](std::string& b) { b[25] = 5; }, TESSIL_HEADERCORRUPT},
      {"index pages of 4100 bytes", [](std::string& b) { b[59] = 4; }, TESSIL_HEADERCORRUPT},
      {"empty file", [](std::string& b) { b.clear(); }, TESSIL_READERR},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    folder_.Write("t.dat", bytes);
    EXPECT_EQ(ErrorOf([&] { Reopen(); }), c.code) << c.what;
  }
}

// Definitions that creation refuses but whose stored layout still adds up
// (Qty Integer at 25, Name String(10) at 30, records of 48 bytes) must not
// open either: each would let field access reach past the record.
TEST_F(DataFileTest, FieldsThatCreationRefusesDoNotOpen) {
  TTableDefinition definition;
  // Qty comes first, so it sits at 25 and Name at 30.
  definition.fields = {MakeField(1, "Qty", kTypeInteger), MakeField(2, "Name", kTypeString, 10)};
  Finish(*CreateFile(definition));
  const std::string good = folder_.Read("t.dat");
  constexpr size_t kQty = 512;
  constexpr size_t kName = 512 + 768;
  // Little-endian, low byte first, the way the file stores 16-bit fields.
  const auto put16 = [](std::string& b, size_t at, uint16_t value) {
    b[at] = char(value & 0xFF);
    b[at + 1] = char(value >> 8);
  };
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"last field not stored",
       [&](std::string& b) {
         b[kName + 480] = 1;
         put16(b, 45, 32);  // the record then ends at 30, rounded to 32
       }},
      {"String of 65535 characters",
       [&](std::string& b) {
         put16(b, kName + 166, 65535);
         put16(b, kName + 169, 0);  // 65535 + 1 wraps to a stored size of 0
         put16(b, 45, 32);
       }},
      {"compressed Integer", [&](std::string& b) { b[kQty + 479] = 5; }},
      {"name not starting with a letter", [&](std::string& b) { b[kName + 3] = '1'; }},
      {"two fields of one name", [&](std::string& b) { b.replace(kQty + 2, 5, "\x04NAME"); }},
  };
  // The undamaged file must open, so each failure below comes from its own edit.
  ASSERT_EQ(ErrorOf([&] { Reopen(); }), 0);
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    folder_.Write("t.dat", bytes);
    EXPECT_EQ(ErrorOf([&] { Reopen(); }), TESSIL_HEADERCORRUPT) << c.what;
  }
}

}  // namespace
}  // namespace tessil
