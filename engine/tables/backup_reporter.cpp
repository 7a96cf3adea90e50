/*
 * Turns table file names into step texts by their extension, and passes log messages and per-file
 * progress to the caller's callbacks, skipping any callback that is unset.
 */
#include "engine/tables/backup_reporter.h"

#include <strings.h>

#include "engine/core/data_engine.h"
#include "engine/core/utf8.h"

namespace tessil {
namespace {

bool EndsWithExtension(const std::string& name, const std::string& extension) {
  // Case-insensitive; an empty extension never matches, and a name that is only the extension does
  // not match either.
  return !extension.empty() && name.size() > extension.size() &&
         strcasecmp(name.c_str() + name.size() - extension.size(), extension.c_str()) == 0;
}

}  // namespace

void TBackupReporter::Log(const std::string& message) const {
  constexpr size_t kMaxMessage = 255;
  if (callbacks_.log) callbacks_.log(std::string(Utf8Prefix(message, kMaxMessage)));
}

std::string TBackupReporter::StepText(const std::string& file_name) {
  // With no slash, find_last_of gives npos, and npos + 1 is 0, which keeps the whole name.
  const std::string name = file_name.substr(file_name.find_last_of('/') + 1);
  const TEngineSettings& settings = TDataEngine::Instance().settings;
  const std::pair<const std::string*, const char*> kinds[] = {
      {&settings.table_data_extension, " (data)"},
      {&settings.table_index_extension, " (indexes)"},
      {&settings.table_blob_extension, " (BLOBs)"},
  };
  for (const auto& [extension, suffix] : kinds) {
    // The first matching kind wins, in the order data, indexes, BLOBs.
    if (EndsWithExtension(name, *extension))
      return name.substr(0, name.size() - extension->size()) + suffix;
  }
  return {};
}

TProgressCallback TBackupReporter::ProgressOf(const std::string& file_name) const {
  const std::string step = StepText(file_name);
  if (step.empty() || !callbacks_.progress) return {};
  // The callback holds this reporter, which must outlive it, and ignores the step text it is
  // given.
  return [this, step](const std::string&, int percent) { callbacks_.progress(step, percent); };
}

}  // namespace tessil
