// The codes of SQL statement types and of set operations, which the statement
// object reports to its callers, and their names.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessil {

enum class TStatementType : uint8_t {
  Unknown = 0,
  Select = 1,
  Insert = 2,
  Update = 3,
  Delete = 4,
  CreateTable = 5,
  AlterTable = 6,
  EmptyTable = 7,
  OptimizeTable = 8,
  ExportTable = 9,
  ImportTable = 10,
  VerifyTable = 11,
  RepairTable = 12,
  UpgradeTable = 13,
  DropTable = 14,
  RenameTable = 15,
  CreateIndex = 16,
  DropIndex = 17,
  StartTransaction = 18,
  Rollback = 19,
  Commit = 20,
  Backup = 21,
  Restore = 22,
};

// "SELECT", "CREATE TABLE" ...; "UNKNOWN" for any other code.
std::string_view StatementTypeName(uint8_t code);

// How a branch joins the rows of the query before it.
enum class TSetOperation : uint8_t {
  None = 0,
  Union = 1,
  UnionAll = 2,
  Intersect = 3,
  IntersectAll = 4,
  Except = 5,
  ExceptAll = 6,
};

// "UNION", "UNION ALL" ...; empty for None.
std::string_view SetOperationText(TSetOperation operation);

}  // namespace tessil
