// The two sides of the editing benchmark on the demo's table "Topic" with a
// secondary index on ProductID: ours through a cursor, plain or encrypted,
// and SQLite's through prepared statements. Each run of inserts, updates or
// deletes is one transaction, and neither side forces its writes to the
// device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessil {

enum class TEditingSide { kTessil, kTessilEncrypted, kSqlite };

inline constexpr TEditingSide kEditingSides[] = {
    TEditingSide::kTessil, TEditingSide::kTessilEncrypted, TEditingSide::kSqlite};

// "tessil", "tessil-encrypted" or "sqlite"; SideNamed answers false for
// another name.
std::string SideName(TEditingSide side);
bool SideNamed(const std::string& name, TEditingSide& side);

// Creates the side's table anew with the rows 0 to `rows` - 1.
void InsertRows(TEditingSide side, uint32_t rows);
// Finds each row by its ID and gives it a new EditDate.
void UpdateRows(TEditingSide side, const std::vector<int32_t>& ids);
// Finds each row by its ID and deletes it.
void DeleteRows(TEditingSide side, const std::vector<int32_t>& ids);
// Removes every side's table.
void RemoveEditingTables();

}  // namespace tessil
