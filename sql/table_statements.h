// The statements that carry no rows of their own (types 5 to 20: table
// definition, maintenance and transaction statements): each is handed to
// the executor of its family.
#pragma once

#include <cstdint>

#include "sql/data_query.h"
#include "sql/select_executor.h"

namespace tessil {

class TDataDirectory;

// Whether `type` is one of these statements.
bool IsTableStatement(TStatementType type);

// Runs `query`, one of these statements, on `directory`; returns the rows
// affected. Raises what its executor raises.
uint32_t ExecuteTableStatement(const TDataQuery& query, TDataDirectory& directory,
                               const TExecuteOptions& options);

}  // namespace tessil
