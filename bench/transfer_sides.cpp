/*
 * Builds, runs and cleans up the four sides of the CSV transfer benchmark, all inside one
 * temporary folder per row count. PrepareTransferTables must run first: it makes the folder, our
 * table "Topic" and SQLite's source.sqlite. TessilExport writes tessil.csv, which TessilImport
 * reads into a new table "Imported". SqliteExport writes sqlite.csv, which SqliteImport reads into
 * a newly created imported.sqlite, so each import needs its side's export to have run before it.
 * Each side returns the rows it handled, and RemoveTransferFiles deletes the whole folder with
 * everything the sides wrote.
 */
#include "bench/transfer_sides.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/topic_table.h"
#include "engine/core/data_session.h"
#include "engine/cursors/data_cursor.h"
#include "engine/tables/data_directory.h"

namespace tessil {
namespace {

// A file in the folder for `rows` rows: "source.sqlite" with 1000 rows gives
// "<temp>/tessil-transfer-bench-1000/source.sqlite".
std::string InFolder(uint32_t rows, const char* name) {
  return TransferFolder(rows) + "/" + name;
}

// The column names of the plain "Topic" definition, in definition order. Both our export and our
// import pass them, so the CSV columns follow the table's own order.
std::vector<std::string> TopicFieldNames() {
  std::vector<std::string> names;
  for (const TFieldDefinition& field : TopicDefinition(false).fields)
    names.push_back(field.name);
  return names;
}

sqlite3* OpenSqlite(const std::string& path) {
  sqlite3* db = nullptr;
  // A failed open aborts the run rather than handing a null handle to the SQLite calls that
  // follow.
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  return db;
}

// Appends `text` in double quotes, with doubled quotes inside.
void AppendQuoted(std::string& line, const char* text) {
  // Embedded quotes are doubled, so `say "hi"` is written as `"say ""hi"""`.
  line += '"';
  for (const char* c = text; *c != '\0'; ++c) {
    line += *c;
    if (*c == '"') line += '"';
  }
  line += '"';
}

// Splits one CSV line of `data` from `at` into `values`; false at the end.
bool ReadCsvLine(const std::string& data, size_t& at, std::vector<std::string>& values) {
  values.clear();
  if (at >= data.size()) return false;
  std::string value;
  for (;;) {
    value.clear();
    // A quoted value: two quotes in a row stand for one quote, and a lone quote (or a quote as the
    // last byte of the data) ends the value. For `"a""b",` the value is `a"b`, and the ++at after
    // the loop leaves `at` on the comma.
    if (data[at] == '"') {
      for (++at; at < data.size(); ++at) {
        if (data[at] == '"' && (at + 1 >= data.size() || data[at + 1] != '"')) break;
        if (data[at] == '"') ++at;
        value += data[at];
      }
      ++at;
    } else {
      // An unquoted value runs up to the next comma or CR. A NULL, which SqliteExport writes as
      // nothing, comes back as an empty string.
      while (at < data.size() && data[at] != ',' && data[at] != '\r')
        value += data[at++];
    }
    values.push_back(value);
    // A CR or the end of the data ends the line. Otherwise `at` is on a comma, and the loop steps
    // over it to read the next value.
    if (at >= data.size() || data[at] == '\r') break;
    ++at;  // the comma
  }
  // Steps over the CR and LF that end each written line, so `at` reaches the first byte of the
  // next line.
  at += 2;  // CR LF
  return true;
}

}  // namespace

// The row count is part of the folder name, so runs with different counts keep separate tables and
// files.
std::string TransferFolder(uint32_t rows) {
  return (std::filesystem::temp_directory_path() /
          ("tessil-transfer-bench-" + std::to_string(rows)))
      .string();
}

void PrepareTransferTables(uint32_t rows) {
  std::filesystem::create_directories(TransferFolder(rows));
  // Our source table is plain and has no ProductID index, like the SQLite source built with the
  // default by_product of false.
  BuildTessilTopic(TransferFolder(rows), rows, false);
  BuildSqliteTopic(InFolder(rows, "source.sqlite"), rows);
}

int64_t TessilExport(uint32_t rows) {
  TDataSession session;
  // The database "kb" is the shared folder. The session and cursor last only for this call, so
  // each timed run opens the table afresh.
  std::unique_ptr<TDataCursor> cursor =
      TDataCursor::Create(session.OpenDatabase("kb", TransferFolder(rows)));
  cursor->SetTableName("Topic");
  cursor->OpenCursor();
  return cursor->ExportToText(InFolder(rows, "tessil.csv"), {.fields = TopicFieldNames()});
}

int64_t TessilImport(uint32_t rows) {
  TDataSession session;
  TDataDirectory& folder = session.OpenDatabase("kb", TransferFolder(rows));
  std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(folder);
  cursor->SetTableName("Imported");
  // The table "Imported" is created with the exclusive option set. The options are then reset to
  // their defaults before the cursor is opened for the import.
  cursor->SetOptions({.exclusive = true});
  cursor->CreateTable(TopicDefinition(false), {}, true);
  cursor->SetOptions({});
  cursor->OpenCursor();
  return cursor->ImportFromText(InFolder(rows, "tessil.csv"), {.fields = TopicFieldNames()});
}

int64_t SqliteExport(uint32_t rows) {
  sqlite3* db = OpenSqlite(InFolder(rows, "source.sqlite"));
  sqlite3_stmt* select = nullptr;
  // Rows come out in ID order, the same order in which our side exports them.
  CheckSqlite(sqlite3_prepare_v2(db, "SELECT * FROM Topic ORDER BY ID", -1, &select, nullptr), db);
  std::FILE* out = std::fopen(InFolder(rows, "sqlite.csv").c_str(), "wb");
  std::string block;
  std::string line;
  int64_t written = 0;
  while (sqlite3_step(select) == SQLITE_ROW) {
    line.clear();
    for (int column = 0; column < sqlite3_column_count(select); ++column) {
      if (column > 0) line += ',';
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, column));
      // A NULL column writes nothing after its comma, which leaves an empty field.
      if (text == nullptr) continue;
      // Text columns are quoted. Numbers are written bare, in the form SQLite's text conversion
      // gives them.
      if (sqlite3_column_type(select, column) == SQLITE_TEXT) {
        AppendQuoted(line, text);
      } else {
        line += text;
      }
    }
    line += "\r\n";
    block += line;
    // Lines are gathered into a block of about 64 KB before each write. The write after the loop
    // flushes the remainder.
    if (block.size() > 65527) {
      std::fwrite(block.data(), 1, block.size(), out);
      block.clear();
    }
    ++written;
  }
  std::fwrite(block.data(), 1, block.size(), out);
  std::fclose(out);
  sqlite3_finalize(select);
  sqlite3_close(db);
  return written;
}

int64_t SqliteImport(uint32_t rows) {
  // Deleting any earlier file lets CREATE TABLE run on an empty database on every run.
  std::filesystem::remove(InFolder(rows, "imported.sqlite"));
  sqlite3* db = OpenSqlite(InFolder(rows, "imported.sqlite"));
  ExecSqlite(db,
             "CREATE TABLE Topic (ID INTEGER PRIMARY KEY, Categories TEXT, UID TEXT, Approve "
             "INTEGER, Title TEXT, Reference TEXT, ProductID INTEGER, InsertDate REAL, EditDate "
             "REAL, Keywords TEXT, Priority INTEGER, UserID INTEGER, RecycleBin INTEGER)");
  std::FILE* in = std::fopen(InFolder(rows, "sqlite.csv").c_str(), "rb");
  std::string data;
  // The whole CSV is read into memory first, so ReadCsvLine can parse it as one string.
  char chunk[65528];
  for (size_t read; (read = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
    data.append(chunk, read);
  std::fclose(in);
  ExecSqlite(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  CheckSqlite(sqlite3_prepare_v2(db, "INSERT INTO Topic VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)", -1,
                                 &insert, nullptr),
              db);
  std::vector<std::string> values;
  int64_t inserted = 0;
  for (size_t at = 0; ReadCsvLine(data, at, values); ++inserted) {
    for (size_t i = 0; i < values.size(); ++i) {
      // Every value is bound as text. SQLite's column affinity from the CREATE TABLE turns numeric
      // text into INTEGER or REAL values. SQLITE_TRANSIENT makes SQLite copy the bytes, because
      // `values` is overwritten by the next line.
      sqlite3_bind_text(insert, int(i + 1), values[i].data(), int(values[i].size()),
                        SQLITE_TRANSIENT);
    }
    CheckSqlite(sqlite3_step(insert), db);
    // Resetting lets the same prepared statement run for the next line. The next line's bindings
    // replace the old ones.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  // All inserts commit together, in the single transaction opened by BEGIN.
  ExecSqlite(db, "COMMIT");
  sqlite3_close(db);
  return inserted;
}

void RemoveTransferFiles(uint32_t rows) {
  std::filesystem::remove_all(TransferFolder(rows));
}

}  // namespace tessil
