// SELECT INTO: the rows of a finished result written into a new table of
// the statement's database, and SELECT @@IDENTITY: a one-row result
// holding the session's last auto-increment value.
#pragma once

#include <memory>
#include <string>

namespace tessil {

class TDataDirectory;
class TDataSession;
class TQueryResult;

// Writes the rows of `result` in its order into table `table` of
// `directory`, made with the result's columns. Raises 13060
// (TESSIL_TABLEEXISTS) when the table exists (it is never replaced), and
// what creating and writing the table raise; a failure leaves no table.
void WriteIntoTable(TQueryResult& result, TDataDirectory& directory, const std::string& table);

// A result of one row and one Integer column, "IDENTITY": the value of the
// session's last INSERT that gave one (0 before any). Raises what making a
// result table raises.
std::unique_ptr<TQueryResult> IdentityResult(TDataSession& session);

}  // namespace tessil
