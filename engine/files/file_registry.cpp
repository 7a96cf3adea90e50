/*
 * Keeps the shared file objects of one kind, memory or disk, in a vector sorted by
 * CompareFileNames on trimmed names, so that every engine file opening the same name gets the same
 * TBaseFile. Each public call holds lock_ for its whole run and then works through the TBaseFile
 * calls. Refusals record an OS error and return the negated engine code. When the last handle
 * closes, disk files and temporary files leave the registry, while other memory files stay
 * registered so that their contents survive.
 */
#include "engine/files/file_registry.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "engine/core/data_engine.h"
#include "engine/files/memory_file.h"
#include "engine/files/physical_file.h"
#include "platform/file_name.h"
#include "platform/os_path.h"

namespace tessil {

TFileRegistry::TFileRegistry(TDataEngine& engine, bool in_memory)
    : engine_(engine), in_memory_(in_memory) {}

TFileRegistry::~TFileRegistry() = default;

bool TFileRegistry::Exists(std::string_view name) {
  const std::string_view key = TrimFileName(name);
  std::lock_guard guard(lock_);
  if (Find(key) != files_.end()) return true;
  if (in_memory_) return false;
  // A memory registry knows only its entries. A disk name is checked on disk, and a directory does
  // not count as a file.
  const TPathInfo info = QueryPath(ResolvePathCase(std::string(key)));
  return info.exists && !info.is_directory;
}

TSharedHandle TFileRegistry::Create(std::string_view name, bool temporary, bool hidden,
                                    TExistingFile existing) {
  const std::string_view key = TrimFileName(name);
  std::lock_guard guard(lock_);
  const auto it = Find(key);
  // A file that has any handle open cannot be recreated.
  if (it != files_.end() && (*it)->OpenCount() > 0) return {nullptr, Refuse(EACCES)};
  // A registered memory file exists; a disk file is checked by the OS.
  if (it != files_.end() && in_memory_ && existing == TExistingFile::kRefuse) {
    return {nullptr, Refuse(EEXIST)};
  }
  std::unique_ptr<TBaseFile> created;
  TBaseFile* file = it != files_.end() ? it->get() : (created = NewFile(key)).get();
  // The options are replaced as a whole: exclusive, with read_only and create_missing left false.
  file->Options() = {
      .exclusive = true, .temporary_attribute = temporary, .hidden_attribute = hidden};
  const int32_t handle = file->Recreate(existing);
  if (handle < 0) return {nullptr, handle};
  // Registered only after Recreate succeeds, so a failed create adds no entry.
  if (created) Insert(std::move(created));
  return {file, handle};
}

TSharedHandle TFileRegistry::Open(std::string_view name, TFileOptions& options) {
  const std::string_view key = TrimFileName(name);
  std::lock_guard guard(lock_);
  const auto it = Find(key);
  if (it == files_.end()) {
    // A disk file that is not registered may still exist on disk, so only a memory registry
    // refuses here.
    if (in_memory_ && !options.create_missing) return {nullptr, Refuse(ENOENT)};
    std::unique_ptr<TBaseFile> created = NewFile(key);
    created->Options() = options;
    const TSharedHandle result = OpenHandle(*created, options);
    // Handle numbers start at 1, so a positive result means the open succeeded and the new object
    // is kept.
    if (result.handle > 0) Insert(std::move(created));
    return result;
  }
  TBaseFile& file = **it;
  if (file.OpenCount() == 0) {
    // A closed file takes the caller's options whole. Once the file is open, only read_only is
    // taken from later openers.
    file.Options() = options;
  } else if (file.Options().exclusive || options.exclusive) {
    return {nullptr, Refuse(EACCES)};
  } else {
    file.Options().read_only = options.read_only;
  }
  return OpenHandle(file, options);
}

TSharedHandle TFileRegistry::OpenHandle(TBaseFile& file, TFileOptions& options) {
  const int32_t handle = file.Open();
  if (handle < 0) return {nullptr, handle};
  // Writes the access actually granted back into the caller's options.
  options.read_only = file.Options().read_only;
  options.read_only_forced = file.Options().read_only_forced;
  return {&file, handle};
}

int32_t TFileRegistry::Close(TBaseFile* file, int32_t handle) {
  std::lock_guard guard(lock_);
  const auto it = std::find_if(files_.begin(), files_.end(),
                               [file](const auto& owned) { return owned.get() == file; });
  // Matched by pointer, not by name. An unknown file or handle gives ENOENT.
  if (it == files_.end() || !file->Close(handle)) return Refuse(ENOENT);
  if (file->OpenCount() > 0) return 0;
  const bool temporary = file->Options().temporary_attribute;
  // A temporary file that cannot be deleted is only left behind on disk.
  if (temporary) file->Delete();
  // Erasing destroys the TBaseFile, so a caller must drop its pointer after Close.
  if (temporary || !in_memory_) files_.erase(it);
  return 0;
}

int32_t TFileRegistry::Rename(std::string_view old_name, std::string_view new_name) {
  const std::string_view old_key = TrimFileName(old_name);
  // A std::string because TBaseFile::Rename takes one.
  const std::string new_key(TrimFileName(new_name));
  std::lock_guard guard(lock_);
  const auto it = Find(old_key);
  const auto target = Find(new_key);
  // Renaming onto another registered name is refused. Renaming onto the file's own entry is
  // allowed.
  if (target != files_.end() && target != it) return Refuse(EACCES);
  // An unregistered disk file is renamed through a throwaway object that is destroyed right after
  // the call.
  if (it == files_.end()) return in_memory_ ? Refuse(ENOENT) : NewFile(old_key)->Rename(new_key);
  if ((*it)->OpenCount() > 0) return Refuse(EACCES);
  if (const int32_t code = (*it)->Rename(new_key); code < 0) return code;
  std::unique_ptr<TBaseFile> renamed = std::move(*it);
  files_.erase(it);
  // Reinserted because the new name can belong at another place in the sorted order.
  Insert(std::move(renamed));
  return 0;
}

int32_t TFileRegistry::Delete(std::string_view name) {
  const std::string_view key = TrimFileName(name);
  std::lock_guard guard(lock_);
  const auto it = Find(key);
  // As in Rename, an unregistered disk file is deleted through a throwaway object.
  if (it == files_.end()) return in_memory_ ? Refuse(ENOENT) : NewFile(key)->Delete();
  if ((*it)->OpenCount() > 0) return Refuse(EACCES);
  if (const int32_t code = (*it)->Delete(); code < 0) return code;
  files_.erase(it);
  return 0;
}

std::vector<std::string> TFileRegistry::Names() {
  std::lock_guard guard(lock_);
  std::vector<std::string> names;
  for (const auto& file : files_)
    names.push_back(file->FileName());
  return names;
}

void TFileRegistry::CloseAll() {
  std::lock_guard guard(lock_);
  for (const auto& file : files_) {
    file->CloseAllHandles();
    if (file->Options().temporary_attribute) file->Delete();
  }
  // Unlike Close, this removes memory files too, so their contents are lost.
  files_.clear();
}

// The new object is not registered yet. Callers insert it only after it has succeeded.
std::unique_ptr<TBaseFile> TFileRegistry::NewFile(std::string_view name) const {
  std::unique_ptr<TBaseFile> file;
  if (in_memory_) {
    file = std::make_unique<TMemoryFile>(engine_);
  } else {
    file = std::make_unique<TPhysicalFile>(engine_);
  }
  file->SetFileName(name);
  return file;
}

// The binary search relies on files_ staying sorted by CompareFileNames, which Insert keeps.
TFileRegistry::TFiles::iterator TFileRegistry::LowerBound(std::string_view name) {
  return std::lower_bound(files_.begin(), files_.end(), name,
                          [](const auto& file, std::string_view key) {
                            return CompareFileNames(file->FileName(), key) < 0;
                          });
}

TFileRegistry::TFiles::iterator TFileRegistry::Find(std::string_view name) {
  const auto it = LowerBound(name);
  if (it == files_.end() || CompareFileNames((*it)->FileName(), name) != 0) return files_.end();
  return it;
}

// RecordOSError turns the OS error into an engine code, and the code is returned negated.
int32_t TFileRegistry::Refuse(int os_error) {
  return -engine_.RecordOSError(os_error);
}

void TFileRegistry::Insert(std::unique_ptr<TBaseFile> file) {
  const auto at = LowerBound(file->FileName());
  files_.insert(at, std::move(file));
}

}  // namespace tessil
