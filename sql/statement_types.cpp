/*
 * Maps statement-type codes and set operations to their display text through two tables indexed by
 * the enum values, so each table's order must match its enum's numbering.
 */
#include "sql/statement_types.h"

#include <array>

namespace tessil {

namespace {

constexpr std::array<std::string_view, 23> kStatementNames{
    "UNKNOWN",
    "SELECT",
    "INSERT",
    "UPDATE",
    "DELETE",
    "CREATE TABLE",
    "ALTER TABLE",
    "EMPTY TABLE",
    "OPTIMIZE TABLE",
    "EXPORT TABLE",
    "IMPORT TABLE",
    "VERIFY TABLE",
    "REPAIR TABLE",
    "UPGRADE TABLE",
    "DROP TABLE",
    "RENAME TABLE",
    "CREATE INDEX",
    "DROP INDEX",
    "START TRANSACTION",
    "ROLLBACK",
    "COMMIT",
    "BACKUP",
    "RESTORE",
};

constexpr std::array<std::string_view, 7> kSetOperationTexts{
    "", "UNION", "UNION ALL", "INTERSECT", "INTERSECT ALL", "EXCEPT", "EXCEPT ALL",
};

}  // namespace

std::string_view StatementTypeName(uint8_t code) {
  // The code is a raw byte, so any value can arrive; 23 or more falls back to entry 0, e.g. 200
  // gives "UNKNOWN".
  return code < kStatementNames.size() ? kStatementNames[code] : kStatementNames[0];
}

std::string_view SetOperationText(TSetOperation operation) {
  const auto index = static_cast<size_t>(operation);
  return index < kSetOperationTexts.size() ? kSetOperationTexts[index] : kSetOperationTexts[0];
}

}  // namespace tessil
