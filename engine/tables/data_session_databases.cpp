// The databases of a TDataSession. They live beside the tables rather than
// with the rest of the session, since a session is the one engine-core class
// that owns objects of the table layer.
#include <algorithm>
#include <filesystem>

#include "engine/core/data_session.h"
#include "engine/tables/data_directory.h"
#include "platform/file_name.h"

namespace tessil {
namespace {

constexpr char kPathSeparator = '/';

// Trims blanks and adds '/' unless the result is empty, so " data " becomes "data/" and an empty
// folder stays empty.
std::string FolderWithSeparator(std::string_view folder) {
  std::string result(TrimBlanks(folder));
  if (!result.empty() && !result.ends_with(kPathSeparator)) result += kPathSeparator;
  return result;
}

// Falls back to "./" when the current folder cannot be read.
std::string CurrentFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string("./") : FolderWithSeparator(folder.string());
}

}  // namespace

void TDataSession::TDirectoryDeleter::operator()(TDataDirectory* directory) const {
  delete directory;
}

TDataSession::~TDataSession() {
  // The directories are destroyed here, while the rest of the session they hold a reference to
  // still exists.
  databases_.clear();
}

TDataDirectory& TDataSession::OpenDatabase(std::string_view database_name, std::string_view folder,
                                           bool keep_tables_open, bool match_name) {
  const bool in_memory = TDataDirectory::IsMemoryName(database_name);
  std::string path = FolderWithSeparator(folder);
  // Only a folder database falls back to the current folder; the in-memory database keeps an empty
  // path.
  if (path.empty() && !in_memory) path = CurrentFolder();
  // A directory is reused when it matches in memory-ness and folder, and also in name with
  // match_name. For example, databases A and B opened on one folder without match_name share one
  // directory, which then has a use count of 2.
  auto it = std::find_if(databases_.begin(), databases_.end(), [&](const auto& directory) {
    return directory->InMemory() == in_memory && CompareFileNames(directory->Folder(), path) == 0 &&
           (!match_name || CompareFileNames(directory->DatabaseName(), database_name) == 0);
  });
  if (it != databases_.end()) {
    (*it)->AddUse();
    return **it;
  }
  databases_.emplace_back(
      new TDataDirectory(*this, std::string(database_name), path, keep_tables_open));
  return *databases_.back();
}

void TDataSession::CloseDatabase(TDataDirectory* directory) {
  auto it = std::find_if(databases_.begin(), databases_.end(),
                         [directory](const auto& owned) { return owned.get() == directory; });
  // A pointer that is not in the list is ignored. The directory is erased, and so destroyed, only
  // when its last use is taken back.
  if (it == databases_.end() || !(*it)->ReleaseUse()) return;
  databases_.erase(it);
}

}  // namespace tessil
