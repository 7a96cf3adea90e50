/*
 * Carries out the two SELECT forms that give no ordinary query rows. WriteIntoTable copies the
 * rows under a finished result's cursor into a new table, and refuses a name that already exists.
 * IdentityResult builds a result table with one row and one Integer column that holds the
 * session's last identity value. Both leave the result's cursor at its first row, ready to be
 * read.
 */
#include "sql/select_into.h"

#include <vector>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursors/data_cursor.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
#include "sql/query_result.h"
#include "sql/result_table.h"

namespace tessil {

void WriteIntoTable(TQueryResult& result, TDataDirectory& directory, const std::string& table) {
  // The existence check comes before any copying starts.
  if (directory.TableExists(table)) {
    TDataEngine::Instance().RaiseError(TESSIL_TABLEEXISTS,
                                       {.database = directory.DatabaseName(), .table = table});
  }
  // The copy is made under a name of its own and takes the table's name only
  // when whole.
  const std::string target = TDataDirectory::IsMemoryName(directory.DatabaseName())
                                 ? directory.DatabaseName()
                                 : directory.Folder();
  // The target is the database name itself for a memory database, and the directory's folder
  // otherwise.
  result.Cursor().CopyTableTo(target, table, false);
  // The copy moves the result's cursor, so it is rewound to let the result still be read from its
  // start.
  result.Cursor().MoveToBeginning();
}

std::unique_ptr<TQueryResult> IdentityResult(TDataSession& session) {
  TFieldDefinition field;
  field.field_number = 1;
  field.name = "IDENTITY";
  field.data_type = kTypeInteger;
  auto table = std::make_unique<TResultTable>(session, std::vector<TFieldDefinition>{field},
                                              TTableAttributes{});
  std::vector<uint8_t> record = table->NewRecord();
  // NewRecord gives an empty record buffer. Field 1 of that buffer gets the identity value before
  // the buffer is appended as the only row.
  SetIntegerField(table->RowCursor().Field(1), record.data(), session.LastIdentity());
  table->Append(record.data());
  TDataCursor& cursor = table->Cursor();
  // The cursor is put on the primary index and rewound, so reading begins at the single row.
  cursor.SwitchIndexNumber(kPrimaryIndex);
  cursor.MoveToBeginning();
  return std::make_unique<TQueryResult>(std::move(table),
                                        std::vector<TResultColumn>{{"IDENTITY", 1}});
}

}  // namespace tessil
