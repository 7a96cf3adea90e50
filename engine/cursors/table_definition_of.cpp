/*
 * Builds a TTableDefinition from the open table's two files. Fields and attributes come from the
 * data file, and indexes come from the index file only when `with_indexes` is set. An encrypted
 * table's password is looked up in `session` by the data file's password check.
 */
#include "engine/cursors/table_definition_of.h"

#include "engine/core/data_session.h"
#include "engine/tables/data_table.h"

namespace tessil {

TTableDefinition TableDefinitionOf(TDataTable& table, const TDataSession& session,
                                   bool with_indexes) {
  TDataFile& data = table.DataFile();
  TIndexFile& index = table.IndexFile();
  TTableDefinition definition;
  definition.fields = data.Fields();
  if (with_indexes) {
    // Clears whatever the default-constructed definition holds, so the list is exactly what the
    // index file gives.
    definition.indexes.clear();
    // Numbers run from 0 up to and including the secondary count, so two secondary indexes give
    // three entries, 0, 1 and 2. The full-text definition is fetched on its own below.
    for (uint8_t number = 0; number <= index.SecondaryIndexCount(); ++number)
      definition.indexes.push_back(index.Definition(number));
    definition.full_text = index.Definition(kFullTextIndex);
  }
  TTableAttributes& attributes = definition.attributes;
  attributes.locale_id = data.LocaleID();
  attributes.user_major_version = data.UserMajorVersion();
  attributes.user_minor_version = data.UserMinorVersion();
  attributes.encrypted = data.Encrypted();
  // `known_password` is filled only for an encrypted table; otherwise it keeps its default.
  if (attributes.encrypted) attributes.known_password = session.FindPassword(data.PasswordCheck());
  attributes.description = data.Description();
  attributes.index_page_size = data.IndexPageSize();
  attributes.blob_block_size = data.BlobBlockSize();
  attributes.last_autoinc_value = data.LastAutoIncValue();
  return definition;
}

}  // namespace tessil
