/*
 * Builds the demo database in a folder. Build creates the encrypted table from Definition;
 * InsertRecords stores each generated row and adds its title and keyword words to the full-text
 * index; FillSecondaryIndexes has an index builder fill the primary, title and insert-date indexes
 * from the stored records. One WriteChanges call then writes everything before the SQL file is
 * written. Report folds both phases into one percentage, with insertion taking 0 to 60 and the
 * index build 60 to 100. An exception during the table steps closes and deletes the new table
 * before it is rethrown.
 */
#include "tools/sample/sample_builder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursors/index_builder.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
#include "tools/sample/demo_settings.h"
#include "tools/sample/sample_rows.h"

namespace tessil {
namespace {

constexpr uint16_t kIdField = 1;
constexpr uint16_t kTitleField = 5;
constexpr uint16_t kInsertDateField = 8;
constexpr uint16_t kKeywordsField = 10;
// Index slots follow the order of the list in Definition: 1 is ByTitle and 2 is ByInsertDate.
constexpr uint8_t kTitleIndex = 1;
constexpr uint8_t kInsertDateIndex = 2;
// Progress: inserting the records is the first part of the work, filling
// the indexes from them the rest.
constexpr int kInsertShare = 60;
constexpr int kFullPercent = 100;
constexpr uint32_t kReportEvery = 4096;
// 256 << 20 is 268,435,456 bytes, used for both the data and the index buffers.
constexpr int32_t kBuildCacheBytes = 256 << 20;

TIndexDefinition Index(const char* name, uint16_t field, bool unique, bool case_insensitive,
                       TKeyCompression compression) {
  TIndexDefinition index;
  index.name = name;
  index.fields = {field};
  index.unique = unique;
  index.case_insensitive = case_insensitive;
  index.compression = compression;
  return index;
}

}  // namespace

TSampleBuilder::TSampleBuilder(TSampleOptions options) : options_(std::move(options)) {
  // A trailing slash is added once, so "out" becomes "out/"; an empty folder stays empty.
  if (!options_.folder.empty() && options_.folder.back() != '/') options_.folder += '/';
}

void TSampleBuilder::SetBuildCaches() {
  TEngineSettings& settings = TDataEngine::Instance().settings;
  settings.max_table_data_buffer_size = kBuildCacheBytes;
  settings.max_table_index_buffer_size = kBuildCacheBytes;
}

TTableDefinition TSampleBuilder::Definition(const std::string& password) {
  TTableDefinition definition;
  definition.fields = TopicFields(true);
  definition.indexes = {
      Index("", kIdField, true, false, TKeyCompression::kNone),
      Index("ByTitle", kTitleField, false, true, TKeyCompression::kFull),
      Index("ByInsertDate", kInsertDateField, false, false, TKeyCompression::kNone)};
  definition.full_text.fields = {kTitleField, kKeywordsField};
  definition.attributes.encrypted = true;
  definition.attributes.password = password;
  definition.attributes.description = "Help-desk topics of the demo";
  return definition;
}

void TSampleBuilder::Build() {
  TDataSession session;
  TDataDirectory& database = session.OpenDatabase("sample", options_.folder);
  TDataTable& table =
      database.CreateTableObject(kDemoTableName, Definition(options_.password), false);
  try {
    InsertRecords(table);
    FillSecondaryIndexes(table);
    table.WriteChanges({.force_data_header = true, .force_index_header = true});
  } catch (...) {
    table.AbandonWrite();
    database.CloseTableObject(table, true);
    database.DeleteTable(kDemoTableName);
    throw;
  }
  database.CloseTableObject(table, true);
  WriteSqlFile();
  Report(1, 1, kFullPercent, kFullPercent);
}

void TSampleBuilder::InsertRecords(TDataTable& table) {
  TDataFile& data = table.DataFile();
  TIndexFile& index = table.IndexFile();
  const std::vector<TFieldDefinition>& fields = data.Fields();
  const TTextIndexParameters text_parameters = index.ReadTextIndexParameters();
  const TSampleRows rows(options_.seed);
  std::vector<uint8_t> record(data.RecordSize());
  for (uint32_t i = 0; i < options_.rows; ++i) {
    const TTopicRow row = rows.Row(i, options_.rows);
    // The buffer is cleared for each row so that bytes the fill does not set are zero rather than
    // left over from the previous row.
    std::fill(record.begin(), record.end(), 0);
    FillTopicRecord(fields, row, record.data());
    const uint32_t slot = data.InsertRecord(record.data());
    // The record ID is read from the buffer after the insert and goes into each full-text key.
    const int32_t record_id = LoadLE<int32_t>(record.data() + kRecordIDOffset);
    for (const auto& [number, text] :
         {std::pair{kTitleField, &row.title}, std::pair{kKeywordsField, &row.keywords}}) {
      for (const TKeyBytes& key : index.TextIndexKeys(number, *text, record_id, text_parameters))
        index.InsertKey(kFullTextIndex, key.data(), slot);
    }
    // Progress is reported at rows 0, 4096, 8192 and so on; with 1,000,000 rows, row 499,712
    // reports 60 × 499,712 / 1,000,000 = 29.
    if (i % kReportEvery == 0) Report(i, options_.rows, 0, kInsertShare);
  }
  // Rows carry IDs 1 to rows, so the AutoInc counter is left at the last of them.
  data.SetLastAutoIncValue(int32_t(options_.rows));
}

void TSampleBuilder::FillSecondaryIndexes(TDataTable& table) {
  const TCursorCallbacks callbacks{.progress = [this](int percent) {
    Report(uint32_t(percent), kFullPercent, kInsertShare, kFullPercent);
  }};
  TIndexBuilder builder(table, kDemoTableName, callbacks, 1);
  // The full-text index is not in this list because its keys were inserted along with each record.
  builder.Fill({kPrimaryIndex, kTitleIndex, kInsertDateIndex}, false);
}

void TSampleBuilder::WriteSqlFile() const {
  const std::filesystem::path path = std::filesystem::path(options_.folder) / kDemoSqlFileName;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << kDemoSql << '\n';
  if (!file.flush()) {
    TDataEngine::Instance().RaiseError(TESSIL_WRITEERR, {.detail = path.string()});
  }
}

void TSampleBuilder::Report(uint32_t done, uint32_t total, int from, int to) const {
  if (!options_.progress || total == 0) return;
  // The product is taken in 64 bits because 60 × 4,000,000,000 would overflow 32 bits; e.g. the
  // builder's 50 % maps to 60 + 40 × 50 / 100 = 80.
  options_.progress(from + int(uint64_t(to - from) * done / total));
}

}  // namespace tessil
