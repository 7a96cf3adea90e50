// TFileRegistry: the shared file objects of one kind (disk or memory) of the
// process; the engine object keeps one of each.
//
// What it owns: every TBaseFile of its kind that has an open handle, and, in
// the memory registry, memory files kept after their last close. Life of an
// object: registered by the first successful Create or Open of its name; a
// disk file is freed at its last Close, a memory file stays (with its
// contents) until Delete or CloseAll, unless it is temporary: a temporary
// file is deleted and freed at its last Close.
//
// Lock: one mutex, held for each whole operation including the OS open or
// create; it is taken before any file's access guard.
//
// Invariants:
//  1. `files_` is sorted by CompareFileNames of the names, and no two names
//     compare equal: one object per name, blanks and letter case aside.
//  2. Every registered disk file has at least one open handle.
//  3. A file opened exclusively (or created) has exactly one handle.
//
// Results are handle numbers or negative engine codes; nothing here raises.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/base_file.h"

namespace tessil {

// A handle on a shared file; `handle` < 0 is the engine code of a failure
// (and `file` is then null).
struct TSharedHandle {
  TBaseFile* file = nullptr;
  int32_t handle = 0;
};

class TFileRegistry {
 public:
  TFileRegistry(TDataEngine& engine, bool in_memory);
  ~TFileRegistry();
  TFileRegistry(const TFileRegistry&) = delete;
  TFileRegistry& operator=(const TFileRegistry&) = delete;

  // Memory: the name is registered. Disk: registered, or an entry of that
  // name (letter case aside) exists and is not a folder.
  bool Exists(std::string_view name);
  // Creates or empties the file, always exclusively; -11013 while it is open,
  // or when it exists and `existing` refuses it.
  TSharedHandle Create(std::string_view name, bool temporary, bool hidden,
                       TExistingFile existing = TExistingFile::kEmpty);
  // Opens a handle; `options` in: exclusive, read_only, temporary, hidden,
  // create_missing; out: read_only, read_only_forced. -11010 for a missing
  // file (unless created), -11013 when it is open exclusively or this open
  // asks for exclusive access while it is open at all. A further handle
  // shares the first opener's OS access.
  TSharedHandle Open(std::string_view name, TFileOptions& options);
  // Closes `handle` of `file` (never dereferenced unless registered);
  // -11010 when the object is not registered or has no such handle.
  int32_t Close(TBaseFile* file, int32_t handle);
  // -11013 when `new_name` is registered or `old_name` is open; a memory
  // name that is not registered gives -11010.
  int32_t Rename(std::string_view old_name, std::string_view new_name);
  // -11013 while open; a memory name that is not registered gives -11010.
  int32_t Delete(std::string_view name);
  // The names of the registered files in sorted order.
  std::vector<std::string> Names();
  // Closes every handle of every file (deleting temporary ones) and frees
  // all objects.
  void CloseAll();

 private:
  using TFiles = std::vector<std::unique_ptr<TBaseFile>>;

  std::unique_ptr<TBaseFile> NewFile(std::string_view name) const;
  TFiles::iterator LowerBound(std::string_view name);
  TFiles::iterator Find(std::string_view name);
  void Insert(std::unique_ptr<TBaseFile> file);
  // Opens a handle on `file` and passes its access back into `options`.
  TSharedHandle OpenHandle(TBaseFile& file, TFileOptions& options);
  // Records `os_error` and returns its engine code negated.
  int32_t Refuse(int os_error);

  TDataEngine& engine_;
  const bool in_memory_;
  std::mutex lock_;
  TFiles files_;
};

}  // namespace tessil
