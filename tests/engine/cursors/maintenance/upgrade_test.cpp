// Upgrading tables of every older format version, from files the test
// writes in the older layouts: the records, BLOB values, index definitions
// and attributes come through in the current forms, and the table verifies
// sound. A table at the current version or a newer one is left alone.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/date_time.h"
#include "engine/cursors/table_upgrade_layout.h"
#include "engine/storage/short_string_field.h"
#include "tests/engine/cursors/maintenance/maintenance_support.h"

namespace tessil {
namespace {

namespace older = older_layout;

// kOwner is written as the owner in the memo field's BLOB location, in the older data header and
// in the BLOB block, so all three agree.
constexpr uint32_t kOwner = 7;
// kOlderMemo is the text of the single older BLOB block. CurrentRows writes the same text, so the
// two tables' memo values compare equal.
const std::string kOlderMemo = "hello older world";

// One row of the older table; a field with no text is NULL.
struct TOlderRow {
  int32_t id;
  std::string name;
  std::string amount;  // decimal text
  std::string born;    // yyyy-mm-dd
  // When memo is true, the row's memo field points at BLOB block 1.
  bool memo;
  int32_t reserved;  // the field named RecordID
};
// The rows carry ids 1, 2 and 4. Row 2 leaves Amount and Born NULL, and row 4 leaves Name NULL.
// WriteOlderData puts a deleted slot between rows 2 and 4.
const std::vector<TOlderRow> kOlderRows = {{1, "alpha", "12.5", "2001-02-03", false, 100},
                                           {2, "beta", "", "", true, 200},
                                           {4, "", "-3.25", "1999-12-31", false, 400}};

// UpgradeTest writes a table's three files byte by byte in an older layout, runs UpgradeTable, and
// compares the rows with a table created in the current layout holding the same values. The
// comparison skips RecordIDs.
class UpgradeTest : public MaintenanceTest {
 public:
  // The fields as the current engine defines them, with the older record
  // offsets and sizes of `version`.
  static std::vector<TFieldDefinition> OlderFields(uint8_t version) {
    // The sixth field carries the reserved name RecordID, so every upgrade must rename it.
    std::vector<TFieldDefinition> fields = {
        MakeField(1, "Id", kTypeInteger),        MakeField(2, "Name", kTypeString, 20),
        MakeField(3, "Amount", kTypeBcd),        MakeField(4, "Born", kTypeDate),
        MakeField(5, "Notes", kTypeBlob, 0, 22), MakeField(6, "RecordID", kTypeInteger)};
    fields[2].declared_scale = fields[2].stored_scale = 2;
    // Versions before kFirstCurrentValueVersion keep the date limits in the older text form and
    // store Amount in kOlderBcdSize bytes.
    const bool current = version >= older::kFirstCurrentValueVersion;
    fields[3].minimum_value = current ? "1900-01-02" : "01/02/1900";
    fields[3].default_value = current ? "CURRENT_DATE" : "DATE";
    // Each field takes its stored size plus one byte, starting after the older record prefix.
    // OlderRecord writes a 1 at the field's own offset and the value after it. For example, a
    // field at offset P with a stored size of 4 puts the next field at P + 5.
    uint16_t offset = older::kRecordPrefixSize;
    for (TFieldDefinition& field : fields) {
      field.stored_size = field.data_type == kTypeBcd && !current
                              ? older::kOlderBcdSize
                              : StoredSizeOf(field.data_type, field.sub_type, field.declared_size);
      field.record_offset = offset;
      offset = uint16_t(offset + field.stored_size + 1);
    }
    return fields;
  }
  // The end of the last field is rounded up to a multiple of 8. An end of 61 gives (61 + 7) / 8 *
  // 8 = 64, and an end of 64 stays 64.
  static uint16_t OlderRecordSize(const std::vector<TFieldDefinition>& fields) {
    const TFieldDefinition& last = fields.back();
    return uint16_t((last.record_offset + last.stored_size + 1 + 7) / 8 * 8);
  }
  // ShortDefinition builds the compact older field definition of kShortFieldSize bytes. Every text
  // in it goes into a slot of kShortTextWidth through StoreShortString.
  static std::vector<uint8_t> ShortDefinition(const TFieldDefinition& field) {
    std::vector<uint8_t> bytes(older::kShortFieldSize);
    StoreLE<uint16_t>(bytes.data() + older::kShortNumberAt, field.field_number);
    StoreShortString(bytes.data() + older::kShortNameAt, older::kShortTextWidth, field.name);
    bytes[older::kShortTypeAt] = field.data_type;
    bytes[older::kShortSubTypeAt] = field.sub_type;
    StoreLE<uint16_t>(bytes.data() + older::kShortDeclaredSizeAt, field.declared_size);
    bytes[older::kShortDeclaredScaleAt] = field.declared_scale;
    StoreShortString(bytes.data() + older::kShortMinimumAt, older::kShortTextWidth,
                     field.minimum_value);
    StoreShortString(bytes.data() + older::kShortDefaultAt, older::kShortTextWidth,
                     field.default_value);
    StoreLE<uint16_t>(bytes.data() + older::kShortRecordOffsetAt, field.record_offset);
    StoreLE<uint16_t>(bytes.data() + older::kShortStoredSizeAt, field.stored_size);
    return bytes;
  }
  // A null row becomes a deleted slot: first byte 1, the rest zero. For a real row, the RecordID
  // in the prefix is the id, while the field named RecordID gets reserved. The test can therefore
  // tell the two apart after the upgrade.
  static std::vector<uint8_t> OlderRecord(const std::vector<TFieldDefinition>& fields,
                                          const TOlderRow* row, uint8_t version) {
    std::vector<uint8_t> record(OlderRecordSize(fields), 0);
    if (row == nullptr) {
      record[0] = 1;  // a deleted slot
      return record;
    }
    StoreLE<int32_t>(record.data() + older::kRecordIDAt, row->id);
    SetIntegerField(fields[0], record.data(), row->id);
    // Text left empty is never written, so the zeroed buffer leaves the field NULL.
    if (!row->name.empty()) SetStringField(fields[1], record.data(), row->name, 0);
    if (!row->amount.empty()) {
      // Older versions store a 1 at the field's offset followed by a double parsed from the text.
      // From kFirstCurrentValueVersion on, the text goes in as BCD.
      if (version >= older::kFirstCurrentValueVersion) {
        SetBcdField(fields[2], record.data(), row->amount);
      } else {
        record[fields[2].record_offset] = 1;
        StoreLE<double>(record.data() + fields[2].record_offset + 1, std::stod(row->amount));
      }
    }
    // Born is stored as the day number DayOf computes.
    if (!row->born.empty()) SetIntegerField(fields[3], record.data(), DayOf(row->born));
    if (row->memo) SetBlobLocation(fields[4], record.data(), 1, kOwner);
    SetIntegerField(fields[5], record.data(), row->reserved);
    return record;
  }
  // The text is split at fixed positions, so "2001-02-03" becomes {2001, 2, 3}. Anything other
  // than yyyy-mm-dd is misread or throws from std::stoi.
  static int32_t DayOf(const std::string& text) {
    return DayNumber(
        {std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), std::stoi(text.substr(8, 2))});
  }
  // The header is zero-filled up to kFieldsAt, then the field definitions and four record slots
  // follow. The header values match those slots: 3 records, first free slot 3, next record number
  // 5 and last RecordID 4.
  void WriteOlderData(uint8_t version) const {
    const std::vector<TFieldDefinition> fields = OlderFields(version);
    std::vector<uint8_t> file(older::kFieldsAt, 0);
    uint8_t* header = file.data();
    header[kFormatVersionAt] = version;
    StoreLE<uint32_t>(header + older::kFirstFreeRecordAt, 3);
    StoreLE<uint32_t>(header + older::kNextRecordNumberAt, 5);
    StoreLE<int32_t>(header + older::kLastRecordIDAt, 4);
    StoreLE<uint32_t>(header + older::kRecordCountAt, 3);
    StoreLE<uint16_t>(header + older::kRecordSizeAt, OlderRecordSize(fields));
    StoreLE<uint16_t>(header + older::kFieldCountAt, uint16_t(fields.size()));
    StoreLE<uint16_t>(header + older::kBlobFieldCountAt, 1);
    StoreLE<uint32_t>(header + older::kBlobBlockSizeAt, kBlockSize);
    StoreLE<uint32_t>(header + older::kLastBlobChangeAt, kOwner);
    StoreShortString(header + older::kDescriptionAt, older::kDescriptionWidth, "older");
    header[older::kUserMajorVersionAt] = 2;
    for (const TFieldDefinition& field : fields) {
      std::vector<uint8_t> definition(kFieldDefinitionSize);
      // Versions up to kLastShortFieldVersion get short definitions. Later versions get the
      // current encoding in kFieldDefinitionSize bytes.
      if (version <= older::kLastShortFieldVersion) {
        definition = ShortDefinition(field);
      } else {
        field.Encode(definition);
      }
      file.insert(file.end(), definition.begin(), definition.end());
    }
    // The deleted slot is the third, which is the slot the header names as its first free record.
    for (const TOlderRow* row :
         {&kOlderRows[0], &kOlderRows[1], (const TOlderRow*)nullptr, &kOlderRows[2]}) {
      const std::vector<uint8_t> record = OlderRecord(fields, row, version);
      file.insert(file.end(), record.begin(), record.end());
    }
    SetBytes(".dat", file);
  }
  // The index file is only a header with three definitions, placed by slot number: primary on Id,
  // ByName as the one secondary, and the full-text index on Notes. The BLOB file is a 512-byte
  // header followed by one block.
  void WriteOlderIndexAndBlobs(uint8_t version) const {
    std::vector<uint8_t> index(index_header::kIndexFileHeaderSize, 0);
    index[kFormatVersionAt] = version;
    index[index_header::kSecondaryIndexCountAt] = 1;
    TIndexDefinition full_text = MakeIndex(kFullTextIndexName, {5}, false, TKeyCompression::kFull);
    full_text.full_text = true;
    full_text.key_size = kFullTextKeySize;
    const std::vector<std::pair<uint8_t, TIndexDefinition>> definitions = {
        {kPrimaryIndex, MakeIndex("", {1}, true)},
        {1, MakeIndex("ByName", {2}, false)},
        {kFullTextIndex, full_text}};
    for (const auto& [slot, definition] : definitions)
      definition.Encode(std::span(index).subspan(
          index_header::kDefinitionsAt + size_t(slot) * kIndexDefinitionSize,
          kIndexDefinitionSize));
    SetBytes(".idx", index);
    std::vector<uint8_t> blobs(512 + kBlockSize, 0);
    blobs[kFormatVersionAt] = version;
    StoreLE<uint32_t>(blobs.data() + 29, 2);
    uint8_t* block = blobs.data() + 512;
    // The block holds the memo's length at offsets 8 and 14, kOwner at 10, and the text from
    // offset 18.
    StoreLE<uint16_t>(block + 8, uint16_t(kOlderMemo.size()));
    StoreLE<uint32_t>(block + 10, kOwner);
    StoreLE<uint32_t>(block + 14, uint32_t(kOlderMemo.size()));
    std::copy(kOlderMemo.begin(), kOlderMemo.end(), block + 18);
    SetBytes(".blb", blobs);
  }
  // The rows a current table with the same values shows, without RecordIDs.
  std::vector<std::string> CurrentRows() const {
    TTableDefinition definition;
    definition.fields = OlderFields(older::kFirstCurrentValueVersion);
    definition.fields[5].name = "_RecordID";
    Create(definition, "current");
    std::unique_ptr<TDataCursor> cursor = OpenCursor("current");
    std::vector<uint8_t> record(cursor->RecordSize());
    for (const TOlderRow& row : kOlderRows) {
      // No defaults: the older rows had none applied either.
      std::fill(record.begin(), record.end(), 0);
      SetIntegerField(cursor->Field(1), record.data(), row.id);
      if (!row.name.empty()) SetStringField(cursor->Field(2), record.data(), row.name, 0);
      if (!row.amount.empty()) SetBcdField(cursor->Field(3), record.data(), row.amount);
      if (!row.born.empty()) SetIntegerField(cursor->Field(4), record.data(), DayOf(row.born));
      if (row.memo) {
        cursor->OpenBlob(5, record.data(), false, TBlobOpenMode::kReadWrite, true);
        cursor->WriteBlob(5, record.data(), false, uint32_t(kOlderMemo.size()),
                          reinterpret_cast<const uint8_t*>(kOlderMemo.data()), 0);
      }
      SetIntegerField(cursor->Field(6), record.data(), row.reserved);
      cursor->InsertRecord(record.data());
      // FreeBlobs after each insert releases the BLOB opened for that row before the next row
      // reuses the buffer.
      cursor->FreeBlobs(true);
    }
    return WithoutRecordIDs(Rows(*cursor));
  }
  // Each row keeps everything from its first '|' on. A row with no '|' makes substr throw
  // std::out_of_range.
  static std::vector<std::string> WithoutRecordIDs(std::vector<std::string> rows) {
    for (std::string& row : rows)
      row = row.substr(row.find('|'));
    return rows;
  }
  // The cursor is never opened; every message line logged during the upgrade is collected in
  // order.
  std::vector<std::string> Upgrade() const {
    std::vector<std::string> lines;
    std::unique_ptr<TDataCursor> cursor = Cursor();
    cursor->SetCallbacks({.message = [&](const std::string& line) { lines.push_back(line); }});
    cursor->UpgradeTable();
    return lines;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(part) != std::string::npos;
    });
  }
};

// The expected rows are built once. Each round rewrites all three files, so every version starts
// again from its own older layout. The ids 1, 2 and 4 read back show that the prefix RecordIDs,
// and the gap left by the deleted slot, come through.
TEST_F(UpgradeTest, EveryOlderVersionComesThroughWhole) {
  const std::vector<std::string> expected = CurrentRows();
  for (uint8_t version = 0; version < kCurrentFormatVersion; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    WriteOlderData(version);
    WriteOlderIndexAndBlobs(version);
    const std::vector<std::string> lines = Upgrade();
    std::string text;
    for (const std::string& line : lines)
      text += line + "\n";
    EXPECT_TRUE(Has(lines, "Upgrade of table items to version 4.00 started at ")) << text;
    EXPECT_TRUE(Has(lines,
                    "Field name 'RecordID' is a reserved field name and has been "
                    "changed to '_RecordID'"))
        << text;
    EXPECT_TRUE(Has(lines, "Field definitions of items upgraded to latest table version 4.00"));
    EXPECT_TRUE(Has(lines, "3 records of items upgraded to latest table version 4.00")) << text;
    EXPECT_TRUE(Has(lines, "1 BLOB blocks of items upgraded to latest table version 4.00"));
    EXPECT_TRUE(Has(lines, "Upgrade of table items to version 4.00 completed at ")) << text;
    EXPECT_EQ(WithoutRecordIDs(Rows()), expected);
    std::unique_ptr<TDataCursor> cursor = OpenCursor();
    EXPECT_EQ(cursor->IndexDescription(1).name, "ByName");
    EXPECT_EQ(cursor->TableDescription(), "older");
    EXPECT_EQ(cursor->Field(4).default_value, "CURRENT_DATE");
    EXPECT_EQ(cursor->Field(4).minimum_value, "1900-01-02");
    std::vector<int32_t> ids;
    std::vector<uint8_t> record(cursor->RecordSize());
    while (cursor->GetNextRecord(record.data()) == 0)
      ids.push_back(RecordIDOf(record.data()));
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 4}));
    cursor.reset();
    ExpectSound();
  }
}

// A current table yields a single line, and its data file stays byte for byte the same. Flipping
// the low bit of the version byte puts the table above the current version.
TEST_F(UpgradeTest, ACurrentOrNewerTableIsLeftAlone) {
  CreateMaintained(10);
  const std::vector<uint8_t> data = Bytes(".dat");
  EXPECT_EQ(Upgrade(), std::vector<std::string>{
                           "items is already at the highest table version of 4.00, upgrade "
                           "aborted"});
  EXPECT_EQ(Bytes(".dat"), data);
  Flip(".dat", kFormatVersionAt, 0x01);  // version 7
  EXPECT_EQ(Upgrade(), std::vector<std::string>{
                           "items is already at a higher table version then the current engine "
                           "version, upgrade aborted"});
}

// Both cases reuse the same version-4 bytes. The encrypted flag alone gives TESSIL_OLDVERSION.
// With the flag cleared again, cutting the file 100 bytes after kFieldsAt gives
// TESSIL_HEADERCORRUPT.
TEST_F(UpgradeTest, AnEncryptedOrTruncatedOlderTableIsRefused) {
  WriteOlderData(4);
  WriteOlderIndexAndBlobs(4);
  std::vector<uint8_t> data = Bytes(".dat");
  data[older::kEncryptedAt] = 1;
  SetBytes(".dat", data);
  EXPECT_EQ(ErrorOf([&] { Upgrade(); }), TESSIL_OLDVERSION);
  data[older::kEncryptedAt] = 0;
  data.resize(older::kFieldsAt + 100);
  SetBytes(".dat", data);
  EXPECT_EQ(ErrorOf([&] { Upgrade(); }), TESSIL_HEADERCORRUPT);
}

}  // namespace
}  // namespace tessil
