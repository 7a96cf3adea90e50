/*
 * Makes the demo table Topic, with rows computed from their number alone, for the engine and for
 * SQLite. TopicRow derives each field of row i from i and from i times an odd constant.
 * SearchableTopicRow replaces the keywords with four words drawn from a fixed vocabulary and
 * spaces the insert dates 60,000 apart. BuildTessilTopic writes data records and primary keys
 * straight into the table's files, while BuildSqliteTopic recreates the SQLite file and inserts
 * every row in one transaction through one prepared statement. CheckSqlite and ExecSqlite abort
 * the process on any result other than OK, DONE or ROW.
 */
#include "bench/topic_table.h"

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "consts/data_types.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
#include "expr/text_forms.h"
#include "tests/engine/index/test_definitions.h"

namespace tessil {
namespace {

// Multiplying by an odd constant scatters the values of neighbouring rows.
constexpr uint32_t kScatter = 2'654'435'761u;
constexpr double kFirstDay = 40'000.0;
constexpr const char* kFirstSearchableDate = "2020-01-01";
constexpr double kMillisecondsPerMinute = 60'000.0;
constexpr uint32_t kKeywordsPerRow = 4;
// Keywords picks one of these 40 words per draw, and a row may repeat a word.
constexpr std::array<const char*, 40> kVocabulary = {
    "printer", "network", "password", "login",    "email",   "backup",  "install",  "update",
    "driver",  "license", "server",   "database", "report",  "invoice", "export",   "import",
    "crash",   "timeout", "screen",   "keyboard", "mouse",   "scanner", "firewall", "proxy",
    "browser", "upgrade", "setup",    "config",   "account", "profile", "sync",     "cloud",
    "mobile",  "tablet",  "laptop",   "monitor",  "storage", "memory",  "battery",  "wireless"};

// Writes the stem and the decimal value, pads with " lorem ipsum", then cuts to exactly `length`.
// For example, ("REF-", 42, 12) gives "REF-42 lorem". A stem and value longer than `length` are
// cut too.
std::string Text(const char* stem, uint32_t value, size_t length) {
  std::string text = stem + std::to_string(value);
  while (text.size() < length)
    text += " lorem ipsum";
  text.resize(length);
  return text;
}

// Scatters `value` over all 32 bits, so that the words of a row are
// unrelated to each other and to the row's other values.
uint32_t Mix(uint32_t value) {
  // Each xor-shift and each multiplication by an odd constant is invertible on 32 bits, so
  // distinct inputs give distinct outputs.
  value ^= value >> 16;
  value *= 0x7feb352du;
  value ^= value >> 15;
  value *= 0x846ca68bu;
  return value ^ (value >> 16);
}

std::string Keywords(uint32_t i) {
  std::string text;
  for (uint32_t word = 0; word < kKeywordsPerRow; ++word) {
    if (word > 0) text += ' ';
    // Row i uses inputs 4i to 4i+3, so no two rows share a draw: row 0 uses 0..3 and row 1 uses
    // 4..7.
    text += kVocabulary[Mix(i * kKeywordsPerRow + word) % kVocabulary.size()];
  }
  return text;
}

}  // namespace

TTopicRow TopicRow(uint32_t i) {
  // The product wraps modulo 2^32. Titles run from 20 to 59 characters, approve is false when the
  // scattered value is divisible by 3, and recycle_bin is true when it is divisible by 50. Insert
  // dates advance by 1 every 500 rows and edit dates by 1 every 400. Row 0, for example, has id 1,
  // categories "0,0", approve false and recycle_bin true.
  const uint32_t scattered = i * kScatter;
  return {.id = int32_t(i + 1),
          .categories = std::to_string(scattered % 50) + "," + std::to_string(scattered % 7),
          .uid = Text("{", scattered, 38),
          .approve = scattered % 3 != 0,
          .title = Text("Topic ", i, 20 + scattered % 40),
          .reference = Text("REF-", scattered % 100'000, 12),
          .product = int16_t(scattered % 200),
          .insert_date = kFirstDay + i / 500.0,
          .edit_date = kFirstDay + i / 400.0,
          .keywords = Text("kw", scattered % 1000, 10 + scattered % 30),
          .priority = int16_t(scattered % 5),
          .user = int16_t(scattered % 300),
          .recycle_bin = scattered % 50 == 0};
}

TTopicRow SearchableTopicRow(uint32_t i) {
  // The static is computed on the first call only. Row i's insert date is that timestamp plus i *
  // 60,000.
  static const double first_date = TextToTimestamp(kFirstSearchableDate);
  TTopicRow row = TopicRow(i);
  row.keywords = Keywords(i);
  row.insert_date = first_date + i * kMillisecondsPerMinute;
  return row;
}

TTableDefinition TopicDefinition(bool encrypted, bool by_product) {
  TTableDefinition definition;
  definition.fields = TopicFields(false);
  // Field 1 is the unique primary key. ByProduct on field 7 allows duplicates. The password is set
  // even when the table is not encrypted.
  definition.indexes = {MakeIndex("", {1}, true)};
  if (by_product) definition.indexes.push_back(MakeIndex("ByProduct", {7}, false));
  definition.attributes.encrypted = encrypted;
  definition.attributes.password = kTopicPassword;
  return definition;
}

void SetTopicCacheBudget() {
  TEngineSettings& settings = TDataEngine::Instance().settings;
  // The data and index buffers get the same budget.
  settings.max_table_data_buffer_size = kTopicCacheBytes;
  settings.max_table_index_buffer_size = kTopicCacheBytes;
}

void BuildTessilTopic(const std::string& folder, uint32_t rows, bool encrypted) {
  TDataSession session;
  TDataDirectory& database = session.OpenDatabase("kb", folder);
  TDataTable& table = database.CreateTableObject("Topic", TopicDefinition(encrypted), true);
  TDataFile& data = table.DataFile();
  const std::vector<TFieldDefinition>& f = data.Fields();
  std::vector<uint8_t> record(data.RecordSize());
  std::vector<uint8_t> key(table.IndexFile().Definition(0).key_size);
  for (uint32_t i = 0; i < rows; ++i) {
    // Zeroing each record keeps bytes of the previous row out of fields that FillTopicRecord
    // leaves unset.
    std::fill(record.begin(), record.end(), 0);
    FillTopicRecord(f, TopicRow(i), record.data());
    const uint32_t slot = data.InsertRecord(record.data());
    // Only index 0 receives keys here, under the slot that InsertRecord returned.
    table.IndexFile().BuildKey(0, record.data(), key.data());
    table.IndexFile().InsertKey(0, key.data(), slot);
  }
  database.CloseTableObject(table);
}

void CheckSqlite(int result, sqlite3* db) {
  // On any other result, prints sqlite3_errmsg for `db` and aborts.
  if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

void ExecSqlite(sqlite3* db, const char* sql) {
  CheckSqlite(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
}

void BuildSqliteTopic(const std::string& path, uint32_t rows, bool by_product,
                      TTopicRowMaker make_row) {
  // Removing the old file lets CREATE TABLE succeed; otherwise it would fail and abort.
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  CheckSqlite(sqlite3_open(path.c_str(), &db), db);
  ExecSqlite(db, "PRAGMA synchronous=OFF");
  ExecSqlite(
      db,
      "CREATE TABLE Topic(ID INTEGER PRIMARY KEY, CategoriesID TEXT, UID TEXT, Approve INTEGER, "
      "Title TEXT, Reference TEXT, ProductID INTEGER, InsertDate REAL, EditDate REAL, "
      "Keywords TEXT, PriorityID INTEGER, UserID INTEGER, RecycleBin INTEGER)");
  // Made before the inserts, so the index is filled as the rows go in.
  if (by_product) ExecSqlite(db, "CREATE INDEX ByProduct ON Topic(ProductID)");
  sqlite3_stmt* insert = nullptr;
  CheckSqlite(sqlite3_prepare_v2(db, "INSERT INTO Topic VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)", -1,
                                 &insert, nullptr),
              db);
  ExecSqlite(db, "BEGIN");
  for (uint32_t i = 0; i < rows; ++i) {
    const TTopicRow row = make_row(i);
    sqlite3_bind_int(insert, 1, row.id);
    for (const auto& [column, text] :
         {std::pair{2, &row.categories}, std::pair{3, &row.uid}, std::pair{5, &row.title},
          std::pair{6, &row.reference}, std::pair{10, &row.keywords}}) {
      // With SQLITE_STATIC the strings are not copied, so `row` must outlive the step below, which
      // it does within this iteration. Column numbers follow the order of CREATE TABLE, starting
      // at 1.
      sqlite3_bind_text(insert, column, text->c_str(), int(text->size()), SQLITE_STATIC);
    }
    sqlite3_bind_int(insert, 4, row.approve);
    sqlite3_bind_int(insert, 7, row.product);
    sqlite3_bind_double(insert, 8, row.insert_date);
    // A missing edit date is stored as NULL.
    if (row.edit_date) {
      sqlite3_bind_double(insert, 9, *row.edit_date);
    } else {
      sqlite3_bind_null(insert, 9);
    }
    sqlite3_bind_int(insert, 11, row.priority);
    sqlite3_bind_int(insert, 12, row.user);
    sqlite3_bind_int(insert, 13, row.recycle_bin);
    // A successful step returns SQLITE_DONE, which CheckSqlite accepts. Reset lets the statement
    // be rebound for the next row.
    CheckSqlite(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  // Every row goes in under the single BEGIN above.
  ExecSqlite(db, "COMMIT");
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

}  // namespace tessil
