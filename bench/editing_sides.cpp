/*
 * Carries out the inserts, updates and deletes of the editing benchmark, with InsertRows,
 * UpdateRows and DeleteRows choosing the path by side. The two tessil sides go through a cursor on
 * "Topic" in a folder under the temporary directory, and the SQLite side goes through statements
 * on a file beside it. Every run of edits opens its own session or connection and puts all its
 * rows in one transaction, so the other two calls need the tables InsertRows made. A missing ID,
 * or a SQLite step that changes other than one row, aborts the process.
 */
#include "bench/editing_sides.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/topic_table.h"
#include "engine/core/data_session.h"
#include "engine/cursors/data_cursor.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"

namespace tessil {
namespace {

// These are positions in the list cursor.Fields() gives: the ID, used to build lookup keys, and
// the EditDate that updates overwrite.
constexpr int kIdField = 0;
constexpr int kEditDateField = 8;
// The EditDate the `i`th update gives its row.
constexpr double kFirstNewEditDate = 50'000.0;

// Both SideName and SideNamed search this table. A side not listed here gets an empty name, and a
// name not listed here is refused.
constexpr struct {
  TEditingSide side;
  const char* name;
} kSideNames[] = {{TEditingSide::kTessil, "tessil"},
                  {TEditingSide::kTessilEncrypted, "tessil-encrypted"},
                  {TEditingSide::kSqlite, "sqlite"}};

// The plain and encrypted tables get separate folders because InsertTessil wipes the whole folder,
// so rebuilding one side leaves the other alone.
std::string TessilFolder(bool encrypted) {
  const char* name = encrypted ? "tessil-editing-bench-encrypted" : "tessil-editing-bench";
  return (std::filesystem::temp_directory_path() / name).string();
}

std::string SqlitePath() {
  return (std::filesystem::temp_directory_path() / "tessil-editing-bench.sqlite").string();
}

// Runs `work` on a cursor on "Topic" in one transaction of a session of its
// own, which knows the table's password.
template <typename Work>
void InTransaction(bool encrypted, Work work) {
  // The password is added before the database is opened, and it is added on both tessil sides.
  TDataSession session;
  session.AddPassword(kTopicPassword);
  TDataDirectory& database = session.OpenDatabase("kb", TessilFolder(encrypted));
  {
    // The inner scope destroys the cursor before CloseDatabase runs, so the directory is not
    // closed under an open cursor.
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(database);
    cursor->SetTableName("Topic");
    cursor->OpenCursor();
    // The transaction starts only after the cursor is open, and Commit is reached only when `work`
    // returns.
    database.StartTransaction();
    work(*cursor);
    database.Commit();
  }
  session.CloseDatabase(&database);
}

void InsertTessil(bool encrypted, uint32_t rows) {
  const std::string folder = TessilFolder(encrypted);
  // The folder is emptied and recreated, so each InsertRows starts from an empty table whatever an
  // earlier run left there.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  {
    TDataSession session;
    TDataDirectory& database = session.OpenDatabase("kb", folder);
    // The table is created and closed in a session of its own, and is then filled in a second
    // session that opens it by name through a cursor.
    database.CloseTableObject(
        database.CreateTableObject("Topic", TopicDefinition(encrypted, true), true));
    session.CloseDatabase(&database);
  }
  InTransaction(encrypted, [rows](TDataCursor& cursor) {
    // One buffer serves every row, and InitRecord is called on it before each row is filled.
    std::vector<uint8_t> record(cursor.RecordSize());
    for (uint32_t i = 0; i < rows; ++i) {
      cursor.InitRecord(record.data());
      FillTopicRecord(cursor.Fields(), TopicRow(i), record.data());
      cursor.InsertRecord(record.data());
    }
  });
}

// Stands `cursor` on the row with `id`, found by a key built from `probe`,
// and copies it to `result`.
void FindById(TDataCursor& cursor, int32_t id, std::vector<uint8_t>& probe, uint8_t* result) {
  // The probe is set by InitRecord and then gets only the ID. A missing ID aborts the process
  // instead of being skipped.
  cursor.InitRecord(probe.data());
  SetIntegerField(cursor.Fields()[kIdField], probe.data(), id);
  if (!cursor.FindKey({.record = probe.data()}, result)) std::abort();
}

void UpdateTessil(bool encrypted, const std::vector<int32_t>& ids) {
  InTransaction(encrypted, [&ids](TDataCursor& cursor) {
    std::vector<uint8_t> probe(cursor.RecordSize());
    std::vector<uint8_t> record(cursor.RecordSize());
    for (size_t i = 0; i < ids.size(); ++i) {
      // The lock checks that the copy read here is still the stored record.
      FindById(cursor, ids[i], probe, record.data());
      cursor.GetCurrentRecord(record.data(), true);
      // For example, the third ID in the list (i = 2) gets EditDate 50,002, so every updated row
      // ends up with a distinct value.
      SetFloatField(cursor.Fields()[kEditDateField], record.data(), kFirstNewEditDate + i);
      cursor.ModifyRecord(record.data());
    }
  });
}

void DeleteTessil(bool encrypted, const std::vector<int32_t>& ids) {
  InTransaction(encrypted, [&ids](TDataCursor& cursor) {
    std::vector<uint8_t> probe(cursor.RecordSize());
    std::vector<uint8_t> record(cursor.RecordSize());
    // Each ID is looked up before it is deleted, so an ID that is listed twice or is not present
    // aborts in FindById.
    for (const int32_t id : ids) {
      FindById(cursor, id, probe, record.data());
      cursor.DeleteRecord(record.data());
    }
  });
}

// Runs `sql` once for each ID, bound to ?1, with ?2 (where the statement has
// it) the new EditDate; each run must change one row.
void RunSqliteById(const char* sql, const std::vector<int32_t>& ids) {
  sqlite3* db = nullptr;
  CheckSqlite(sqlite3_open(SqlitePath().c_str(), &db), db);
  // This setting is per connection, so it is set again on every call.
  ExecSqlite(db, "PRAGMA synchronous=OFF");
  sqlite3_stmt* statement = nullptr;
  CheckSqlite(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db);
  // For example, the UPDATE has ?1 and ?2, giving a count of 2, so the date is bound. The DELETE
  // has only ?1, so only the ID is bound.
  const bool with_date = sqlite3_bind_parameter_count(statement) == 2;
  ExecSqlite(db, "BEGIN");
  for (size_t i = 0; i < ids.size(); ++i) {
    sqlite3_bind_int(statement, 1, ids[i]);
    // The i-th date is the same as on the tessil side, which keeps both sides writing the same
    // values.
    if (with_date) sqlite3_bind_double(statement, 2, kFirstNewEditDate + double(i));
    CheckSqlite(sqlite3_step(statement), db);
    // sqlite3_changes counts the rows the last step changed, so zero means the ID was absent.
    if (sqlite3_changes(db) != 1) std::abort();
    // Reset lets the same prepared statement run for the next ID. Bindings stay until they are
    // bound again.
    sqlite3_reset(statement);
  }
  ExecSqlite(db, "COMMIT");
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

}  // namespace

// This is a linear search, and a side not in the table gives an empty string.
std::string SideName(TEditingSide side) {
  for (const auto& [named, name] : kSideNames) {
    if (named == side) return name;
  }
  return {};
}

// `side` is written only on a match, so the caller's value is left as it was when the name is
// unknown.
bool SideNamed(const std::string& name, TEditingSide& side) {
  for (const auto& [named, text] : kSideNames) {
    if (text != name) continue;
    side = named;
    return true;
  }
  return false;
}

void InsertRows(TEditingSide side, uint32_t rows) {
  // The SQLite build is left to BuildSqliteTopic with the file path. The two tessil sides differ
  // only in the encrypted flag.
  if (side == TEditingSide::kSqlite) return BuildSqliteTopic(SqlitePath(), rows, true);
  InsertTessil(side == TEditingSide::kTessilEncrypted, rows);
}

void UpdateRows(TEditingSide side, const std::vector<int32_t>& ids) {
  if (side == TEditingSide::kSqlite)
    return RunSqliteById("UPDATE Topic SET EditDate=?2 WHERE ID=?1", ids);
  UpdateTessil(side == TEditingSide::kTessilEncrypted, ids);
}

void DeleteRows(TEditingSide side, const std::vector<int32_t>& ids) {
  if (side == TEditingSide::kSqlite) return RunSqliteById("DELETE FROM Topic WHERE ID=?1", ids);
  DeleteTessil(side == TEditingSide::kTessilEncrypted, ids);
}

// Paths that do not exist are passed over by remove and remove_all, so this works even before any
// insert.
void RemoveEditingTables() {
  std::filesystem::remove_all(TessilFolder(false));
  std::filesystem::remove_all(TessilFolder(true));
  std::filesystem::remove(SqlitePath());
}

}  // namespace tessil
