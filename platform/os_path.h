// Paths on disk. Linux names are case-sensitive while the engine's are not:
// ResolvePathCase finds the file meant by a name whose letter case differs.
// Failures return false and leave `errno` set for RecordOSError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessil {

struct TPathInfo {
  bool exists = false;
  bool is_directory = false;
  // No write permission for this process, or no write bit at all (the
  // read-only attribute, which also holds for a process that may ignore it).
  bool read_only = false;
};

// What the OS knows about `path`; `exists` is false with `errno` set when it
// cannot be found.
TPathInfo QueryPath(const std::string& path);

// True when a file of permission bits `mode` carries no write bit: the
// read-only attribute, which holds even for a process that may ignore it.
bool LacksWriteBits(uint32_t mode);

// `path` itself when it exists. Otherwise the entry of its folder whose name
// differs from it only in letter case (the smallest in byte order when there
// are several), the folder being resolved the same way; otherwise `path`.
std::string ResolvePathCase(const std::string& path);

// Renames `from` to `to`; never replaces an existing `to` (errno EEXIST).
bool RenameNoReplace(const std::string& from, const std::string& to);

// The names of the files (not folders) in `folder`, in the order the folder
// lists them; empty when it cannot be read.
std::vector<std::string> ListFolderFiles(const std::string& folder);

// Removes the directory entry `path`.
bool RemoveFile(const std::string& path);

}  // namespace tessil
