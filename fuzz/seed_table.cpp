/*
 * Builds a small table in the in-memory registry that covers every field type, several kinds of
 * index and a full-text index. It runs inserts, updates and deletes through TFuzzTable, then
 * returns the bytes of the data, index and BLOB files. StoreTable writes such images back under
 * any name, and DeleteTable removes them. All three walk kKinds, so image i always belongs to file
 * kind kKinds[i].
 */
#include "fuzz/seed_table.h"

#include "consts/data_types.h"
#include "engine/files/engine_file.h"
#include "engine/tables/table_file_names.h"
#include "fuzz/fuzz_table.h"
#include "tests/engine/index/test_definitions.h"

namespace tessil {
namespace {

constexpr const char* kSeedName = "seed";
constexpr int kSeedRows = 80;
// Updates run before deletes and no slot is in both lists, leaving 73 of the 80 rows.
constexpr uint32_t kDeletedRows[] = {5, 12, 20, 33, 47, 61, 70};
constexpr uint32_t kUpdatedRows[] = {7, 8, 21, 55};
constexpr TTableFileKind kKinds[] = {TTableFileKind::kData, TTableFileKind::kIndex,
                                     TTableFileKind::kBlob};

TFieldDefinition Blob(uint16_t number, std::string name, uint8_t sub_type, uint8_t compression) {
  TFieldDefinition field = MakeField(number, std::move(name), kTypeBlob, 0, sub_type);
  field.compression_level = compression;
  return field;
}

TTableDefinition SeedDefinition(bool encrypted) {
  TTableDefinition definition;
  TFieldDefinition amount = MakeField(10, "Amount", kTypeBcd);
  amount.declared_scale = 2;
  definition.fields = {
      MakeField(1, "Id", kTypeInteger),
      MakeField(2, "Name", kTypeString, 24),
      MakeField(3, "Code", kTypeString, 6, kSubTypeFixedChar),
      MakeField(4, "Wide", kTypeString, 8, kSubTypeWideChar),
      MakeField(5, "Guid", kTypeString, 38, kSubTypeGuid),
      MakeField(6, "Born", kTypeDate),
      Blob(7, "Notes", kSubTypeMemo, 6),
      MakeField(8, "Flag", kTypeBoolean),
      MakeField(9, "Small", kTypeSmallInt),
      amount,
      MakeField(11, "Counter", kTypeInteger, 0, kSubTypeAutoInc),
      MakeField(12, "Ratio", kTypeFloat),
      MakeField(13, "Price", kTypeFloat, 0, kSubTypeCurrency),
      MakeField(14, "Tag", kTypeBytes, 4),
      MakeField(15, "At", kTypeTime),
      MakeField(16, "Stamp", kTypeTimestamp),
      MakeField(17, "Count", kTypeWord),
      MakeField(18, "Extra", kTypeVarBytes, 6),
      MakeField(19, "Big", kTypeLargeInt),
      Blob(20, "Data", 0, 0),
      Blob(21, "Picture", kSubTypeGraphic, 1),
  };
  definition.indexes = {
      MakeIndex("", {1}, true),
      MakeIndex("ByName", {2, 6}, false, TKeyCompression::kDuplicate, {false, true}),
      MakeIndex("ByStamp", {16, 15}, false, TKeyCompression::kTrailing, {true, false}),
      MakeIndex("ByAmount", {10, 19, 13}, false, TKeyCompression::kFull),
      MakeIndex("ByTag", {14, 17, 65534}, true),
  };
  // indexes[1] is ByName, which is thereby also compared case-insensitively.
  definition.indexes[1].case_insensitive = true;
  // The full-text index covers Name and the Notes memo, so its keys come from both string text and
  // BLOB text.
  definition.full_text.fields = {2, 7};
  definition.attributes.index_page_size = 1024;
  // BLOB blocks of 128 bytes mean that longer memo and BLOB values need more than one block.
  definition.attributes.blob_block_size = 128;
  definition.attributes.encrypted = encrypted;
  definition.attributes.password = encrypted ? kSeedPassword : "";
  return definition;
}

// Stop words enough for a parameter chain of a few pages.
TTextIndexParameters StopWords(uint32_t locale, int count) {
  TTextIndexParameters parameters(locale);
  // The words run STOP0, STOP7, STOP14 and so on, in steps of seven.
  for (int i = 0; i < count; ++i)
    parameters.stop_words.Add("STOP" + std::to_string(i * 7));
  return parameters;
}

std::string ReadWhole(TEngineFile& file) {
  file.Open();
  std::string bytes(size_t(file.Size()), '\0');
  file.Seek(TSeekOrigin::kBegin, 0);
  file.ReadBytes(bytes.data(), int32_t(bytes.size()));
  file.Close();
  return bytes;
}

}  // namespace

TTableImages BuildSeedTable(bool encrypted) {
  {
    TFuzzTable table(kSeedName, encrypted ? kSeedPassword : "");
    table.Create(SeedDefinition(encrypted));
    // The 200 stop words are written before any row, so every row's full-text keys are built
    // against them.
    table.Index().WriteTextIndexParameters(StopWords(0, 200));
    for (int seed = 1; seed <= kSeedRows; ++seed)
      table.InsertRow(seed);
    for (uint32_t slot : kUpdatedRows)
      table.UpdateRow(slot, int(slot) + 100);
    for (uint32_t slot : kDeletedRows)
      table.DeleteRow(slot);
    // A shorter list frees pages of the chain; no row holds a stop word of
    // either list, so the full-text keys stay those of the stored words.
    table.Index().WriteTextIndexParameters(StopWords(0, 60));
    table.Flush();
  }
  TTableImages images;
  for (size_t i = 0; i < images.size(); ++i) {
    TEngineFile file;
    file.SetInMemory(true);
    file.SetFileName(TableFileName("", kSeedName, kKinds[i]));
    images[i] = ReadWhole(file);
  }
  // The registry is left without the seed table; only the returned images remain.
  DeleteTable(kSeedName);
  return images;
}

void StoreTable(const std::string& name, const TTableImages& images) {
  for (size_t i = 0; i < images.size(); ++i) {
    TEngineFile file;
    file.SetInMemory(true);
    file.SetFileName(TableFileName("", name, kKinds[i]));
    // CreateNew starts each file empty, and the image is then written in one call.
    file.CreateNew();
    file.WriteBytes(images[i].data(), int32_t(images[i].size()));
    file.Close();
  }
}

void DeleteTable(const std::string& name) {
  for (TTableFileKind kind : kKinds) {
    TEngineFile file;
    file.SetInMemory(true);
    file.SetFileName(TableFileName("", name, kind));
    // Absent files, such as the BLOB file of a table without BLOB fields, are skipped.
    if (file.Exists()) file.Delete();
  }
}

}  // namespace tessil
