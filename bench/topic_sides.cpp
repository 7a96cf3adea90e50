/*
 * Runs both sides of the cursor benchmark on the table Topic and returns, from each run, a sum of
 * every field read. Each TTessilSide call goes through WithCursor, which opens the database "kb"
 * in the side's folder and a cursor on Topic, passes the cursor to a lambda, and closes both
 * afterwards. Each SQLite function opens its own read-only connection and runs its statements
 * through TSqliteConnection::Select. ReadFields folds a record into the sum and ReadColumns folds
 * a statement row into it.
 */
#include "bench/topic_sides.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "bench/topic_table.h"
#include "consts/data_types.h"
#include "engine/cursors/data_cursor.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"

namespace tessil {
namespace {

// Rows per read bracket of a scan, as a filter scan releases its read lock.
constexpr uint32_t kScanBatch = 10'000;

// Null fields add nothing. A string adds its length up to the first zero byte within the field's
// bytes, so "abc" in a 10-byte field adds 3. A timestamp adds its float value cut to an integer,
// and any other type is read as an integer.
uint64_t ReadFields(const std::vector<TFieldDefinition>& fields, const uint8_t* record) {
  uint64_t sum = 0;
  for (const TFieldDefinition& field : fields) {
    if (IsFieldNull(field, record)) continue;
    if (field.data_type == kTypeString) {
      const std::span<const uint8_t> bytes = FieldBytes(field, record);
      sum += strnlen(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    } else if (field.data_type == kTypeTimestamp) {
      sum += uint64_t(*GetFloatField(field, record));
    } else {
      sum += uint64_t(*GetIntegerField(field, record));
    }
  }
  return sum;
}

uint64_t ReadColumns(sqlite3_stmt* statement) {
  uint64_t sum = 0;
  for (int column = 0; column < kTopicColumns; ++column) {
    switch (sqlite3_column_type(statement, column)) {
      // Fetching the text before sqlite3_column_bytes makes the count that of the text form. A
      // NULL column falls to the default branch, where sqlite3_column_int64 gives 0.
      case SQLITE_TEXT:
        sqlite3_column_text(statement, column);
        sum += uint64_t(sqlite3_column_bytes(statement, column));
        break;
      case SQLITE_FLOAT:
        sum += uint64_t(sqlite3_column_double(statement, column));
        break;
      default:
        sum += uint64_t(sqlite3_column_int64(statement, column));
    }
  }
  return sum;
}

class TSqliteConnection {
 public:
  // A failed open aborts the run. The default opens the database at SqlitePath().
  explicit TSqliteConnection(const std::string& path = SqlitePath()) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      std::abort();
    }
  }
  ~TSqliteConnection() { sqlite3_close(db_); }
  TSqliteConnection(const TSqliteConnection&) = delete;
  TSqliteConnection& operator=(const TSqliteConnection&) = delete;

  // Runs `sql` (with `offset` bound when not negative), reading up to `rows`
  // rows, all of them when negative.
  uint64_t Select(const char* sql, int rows, int64_t offset = -1) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
    // Binds parameter 1, so `sql` must have a placeholder whenever `offset` is given.
    if (offset >= 0) sqlite3_bind_int64(statement, 1, offset);
    uint64_t sum = 0;
    // Stops after `rows` rows, or at the first step that does not return SQLITE_ROW.
    for (int i = 0; (rows < 0 || i < rows) && sqlite3_step(statement) == SQLITE_ROW; ++i)
      sum += ReadColumns(statement);
    sqlite3_finalize(statement);
    return sum;
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace

// Plain tables get a "-plain" suffix. For example, 1000 plain rows gives
// "tessil-cursor-bench-1000-plain" in the temp directory.
std::string TessilFolder(uint32_t rows, bool encrypted) {
  const std::string name =
      "tessil-cursor-bench-" + std::to_string(rows) + (encrypted ? "" : "-plain");
  return (std::filesystem::temp_directory_path() / name).string();
}

std::string SqlitePath() {
  return (std::filesystem::temp_directory_path() / "tessil-cursor-bench.sqlite").string();
}

TTessilSide::TTessilSide(uint32_t rows, bool encrypted) : folder_(TessilFolder(rows, encrypted)) {
  // The password is known to the session before any open in WithCursor.
  session_.AddPassword(kTopicPassword);
}

template <typename Work>
uint64_t TTessilSide::WithCursor(Work work) {
  TDataDirectory& database = session_.OpenDatabase("kb", folder_);
  uint64_t sum = 0;
  {
    // The cursor lives only in this block, so it is destroyed before CloseDatabase runs.
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(database);
    cursor->SetTableName("Topic");
    cursor->OpenCursor();
    sum = work(*cursor);
  }
  session_.CloseDatabase(&database);
  return sum;
}

uint64_t TTessilSide::OpenAndRead(int rows) {
  return WithCursor([rows](TDataCursor& cursor) {
    std::vector<uint8_t> record(cursor.RecordSize());
    uint64_t sum = 0;
    // Reads from the cursor's position just after opening, with no MoveToBeginning. It stops early
    // once GetNextRecord returns nonzero.
    for (int i = 0; i < rows && cursor.GetNextRecord(record.data()) == 0; ++i)
      sum += ReadFields(cursor.Fields(), record.data());
    return sum;
  });
}

uint64_t TTessilSide::FullScan() {
  return WithCursor([](TDataCursor& cursor) {
    uint64_t sum = 0;
    cursor.MoveToBeginning();
    uint16_t result = 0;
    // ReadRecords is called again with batches of kScanBatch rows for as long as it returns 0. The
    // callback returns true for every record.
    while (result == 0) {
      result = cursor.ReadRecords(true, kScanBatch, [&](const uint8_t* record) {
        sum += ReadFields(cursor.Fields(), record);
        return true;
      });
    }
    return sum;
  });
}

uint64_t TTessilSide::Jumps(uint32_t seed, int jumps) {
  return WithCursor([seed, jumps](TDataCursor& cursor) {
    std::mt19937 random(seed);
    const uint32_t rows = uint32_t(cursor.GetRecordCount());
    std::vector<uint8_t> record(cursor.RecordSize());
    uint64_t sum = 0;
    for (int i = 0; i < jumps; ++i) {
      // Draws a sequence number from 1 to the table's row count, and aborts if the cursor cannot
      // go there.
      if (!cursor.GotoSequenceNumber(int32_t(random() % rows + 1))) std::abort();
      cursor.GetCurrentRecord(record.data());
      sum += ReadFields(cursor.Fields(), record.data());
    }
    return sum;
  });
}

uint64_t SqliteOpenAndRead(int rows, const std::string& path) {
  return TSqliteConnection(path).Select("SELECT * FROM Topic", rows);
}

uint64_t SqliteFullScan() {
  return TSqliteConnection().Select("SELECT * FROM Topic", -1);
}

uint64_t SqliteJumps(uint32_t seed, int jumps) {
  TSqliteConnection connection;
  std::mt19937 random(seed);
  uint64_t sum = 0;
  for (int i = 0; i < jumps; ++i) {
    sum +=
        connection.Select("SELECT * FROM Topic LIMIT 1 OFFSET ?", 1, int64_t(random() % kBigRows));
  }
  return sum;
}

}  // namespace tessil
