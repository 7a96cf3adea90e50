// The two sides of the cursor benchmark on the demo's table "Topic": ours
// through a cursor and SQLite's through a statement, each opening and
// reading its first rows, scanning every row and jumping to rows by their
// place in key order. Every row read has each of its fields looked at.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "engine/core/data_session.h"

namespace tessil {

inline constexpr uint32_t kBigRows = 1'000'000;
inline constexpr uint32_t kSmallRows = 1'000;

// The folder of our table of `rows` rows (encrypted or plain), and SQLite's
// database.
std::string TessilFolder(uint32_t rows, bool encrypted = true);
std::string SqlitePath();

class TDataCursor;

// Our side: a session that knows the table's password, as the demo's does
// after its first open.
class TTessilSide {
 public:
  explicit TTessilSide(uint32_t rows, bool encrypted = true);

  // Opens the database and the table, reads `rows` rows, closes both.
  uint64_t OpenAndRead(int rows);
  uint64_t FullScan();
  // Goes to `jumps` rows at random places (from `seed`) and reads each.
  uint64_t Jumps(uint32_t seed, int jumps);

 private:
  template <typename Work>
  uint64_t WithCursor(Work work);

  std::string folder_;
  TDataSession session_;
};

// SQLite's side, each call on a connection of its own (to the database at
// `path` for an open).
uint64_t SqliteOpenAndRead(int rows, const std::string& path = SqlitePath());
uint64_t SqliteFullScan();
uint64_t SqliteJumps(uint32_t seed, int jumps);

}  // namespace tessil
