/*
 * Wraps POSIX path calls for the engine. ResolvePathCase is recursive: it resolves the folder part
 * first, then scans that folder with CompareFileNames for the file name. Callers see the errno of
 * the failing step, not errno changed by later lookups.
 */
#include "platform/os_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/file_name.h"

namespace tessil {
namespace {

// Lets TDirHandle close the folder on every return path.
struct TDirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using TDirHandle = std::unique_ptr<DIR, TDirCloser>;

bool Exists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

// The entry of `folder` equal to `name` without regard to case, or "".
std::string FindCaseVariant(const std::string& folder, const std::string& name) {
  TDirHandle dir(opendir(folder.c_str()));
  // An unreadable folder yields "", so the caller keeps the name as given.
  if (!dir) return {};
  std::string best;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view candidate = entry->d_name;
    if (CompareFileNames(candidate, name) != 0) continue;
    // The smallest match in byte order is kept, so the result does not depend on readdir order:
    // entries "foo" and "Foo" give "Foo".
    if (best.empty() || candidate < best) best = candidate;
  }
  return best;
}

}  // namespace

TPathInfo QueryPath(const std::string& path) {
  TPathInfo info;
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return info;
  info.exists = true;
  info.is_directory = S_ISDIR(status.st_mode);
  const int saved = errno;
  // Read-only when there is no write bit, or when the effective user may not write the path.
  info.read_only =
      LacksWriteBits(status.st_mode) || faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
  errno = saved;
  return info;
}

bool LacksWriteBits(uint32_t mode) {
  return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::string ResolvePathCase(const std::string& path) {
  // An existing or empty path is returned untouched, with no folder scan.
  if (path.empty() || Exists(path)) return path;
  const int saved = errno;
  const size_t slash = path.find_last_of('/');
  std::string folder;
  std::string name = path;
  if (slash != std::string::npos) {
    // A path such as "/x" has its slash at 0, so its folder is the root itself and is not
    // resolved.
    folder = slash == 0 ? "/" : ResolvePathCase(path.substr(0, slash));
    name = path.substr(slash + 1);
  }
  const std::string variant = FindCaseVariant(folder.empty() ? "." : folder, name);
  // Restores errno from the first stat, which the folder scans may have changed.
  errno = saved;
  if (slash == std::string::npos) return variant.empty() ? path : variant;
  // Avoids a doubled slash after the root.
  const std::string prefix = folder == "/" ? folder : folder + "/";
  return prefix + (variant.empty() ? name : variant);
}

std::vector<std::string> ListFolderFiles(const std::string& folder) {
  std::vector<std::string> names;
  TDirHandle dir(opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return names;
  const std::string prefix = folder.empty() || folder.ends_with('/') ? folder : folder + "/";
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    // Only regular files count when the type is known. When the type is unknown, stat decides; an
    // entry stat cannot find also counts, and "." and ".." are dropped.
    const bool file = entry->d_type == DT_REG ||
                      (entry->d_type == DT_UNKNOWN && !QueryPath(prefix + name).is_directory &&
                       name != "." && name != "..");
    if (file) names.push_back(name);
  }
  return names;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL or ENOSYS mean the flag is not supported here; any other error is a real failure.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot refuse a replacement by itself: check first.
  if (Exists(to)) {
    errno = EEXIST;
    return false;
  }
  return rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) {
  return unlink(path.c_str()) == 0;
}

}  // namespace tessil
