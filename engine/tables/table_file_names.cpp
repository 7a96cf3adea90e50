/*
 * Maps table names to file names using extensions from the engine's settings. StripDataExtension
 * drops a trailing data extension, TableFileName joins the folder, the stripped name and the
 * extension for a kind, and ListTableNames keeps the shared files of a folder that end in the data
 * extension. Extension matching ignores letter case through CompareFileNames.
 */
#include "engine/tables/table_file_names.h"

#include "engine/core/data_engine.h"
#include "platform/file_name.h"

namespace tessil {
namespace {

// BLOB falls through to the shared return below; a journal file has one extension whatever
// `temporary` says.
const std::string& ExtensionOf(TTableFileKind kind, bool temporary) {
  const TEngineSettings& settings = TDataEngine::Instance().settings;
  switch (kind) {
    case TTableFileKind::kData:
      return temporary ? settings.table_data_temp_extension : settings.table_data_extension;
    case TTableFileKind::kIndex:
      return temporary ? settings.table_index_temp_extension : settings.table_index_extension;
    case TTableFileKind::kBlob:
      break;
    case TTableFileKind::kJournal:
      return settings.table_journal_extension;
  }
  return temporary ? settings.table_blob_temp_extension : settings.table_blob_extension;
}

// True when `name` ends with `extension`, letter case aside, and has more.
bool HasExtension(std::string_view name, std::string_view extension) {
  // The strict size test means a name that is the extension alone counts as not having it, so it
  // is neither stripped nor listed.
  return name.size() > extension.size() &&
         CompareFileNames(name.substr(name.size() - extension.size()), extension) == 0;
}

}  // namespace

std::string StripDataExtension(std::string_view table_name) {
  const std::string& data_extension = TDataEngine::Instance().settings.table_data_extension;
  if (!HasExtension(table_name, data_extension)) return std::string(table_name);
  // Only one trailing extension is removed; for example, with a data extension of ".d", "a.d.d"
  // becomes "a.d".
  return std::string(table_name.substr(0, table_name.size() - data_extension.size()));
}

std::string TableFileName(std::string_view folder, std::string_view table_name, TTableFileKind kind,
                          bool temporary) {
  return std::string(folder) + StripDataExtension(table_name) + ExtensionOf(kind, temporary);
}

std::vector<std::string> ListTableNames(const std::string& folder, bool in_memory) {
  const std::string& data_extension = TDataEngine::Instance().settings.table_data_extension;
  std::vector<std::string> tables;
  for (const std::string& name : TDataEngine::Instance().ListSharedFiles(folder, in_memory)) {
    if (HasExtension(name, data_extension)) {
      tables.push_back(name.substr(0, name.size() - data_extension.size()));
    }
  }
  return tables;
}

}  // namespace tessil
