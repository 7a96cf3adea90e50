#include "engine/files/physical_file.h"

#include <cerrno>
#include <mutex>

#include "engine/core/data_engine.h"
#include "platform/os_path.h"

namespace tessil {

int64_t TPhysicalFile::Size() {
  std::lock_guard guard(AccessGuard());
  const int64_t size = os_file_.Size();
  if (size < 0) engine().RecordOSError();
  return size;
}

int32_t TPhysicalFile::CreateStorage(TExistingFile existing) {
  const std::string path = ResolvePathCase(FileName());
  const TPathInfo info = QueryPath(path);
  if (info.exists && (info.read_only || info.is_directory)) return Fail(EACCES);
  const bool created =
      existing == TExistingFile::kRefuse ? os_file_.CreateNew(path) : os_file_.OpenOrCreate(path);
  if (!created) return FailWithErrno();
  // Truncate only once no other process can have the file open, and only a
  // file that holds something: ext4 takes a truncation to zero for a file
  // being replaced and writes the file out when it is closed (milliseconds
  // for every temporary table made and dropped).
  if (!os_file_.LockShare(TShareMode::kExclusive) ||
      (os_file_.Size() != 0 && !os_file_.Truncate(0))) {
    const int32_t code = FailWithErrno();
    os_file_.Close();
    return code;
  }
  return 0;
}

int32_t TPhysicalFile::OpenStorage() {
  // A rename checks for users by taking the share lock itself, so one that
  // falls between our open and our share lock moves the file away under us:
  // we would hold a file that goes by another name (and, for a table,
  // build or read its other files under the wrong one). Open again until
  // the name still leads to the file locked.
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string path = FileName();
    if (const int32_t code = OpenAndShare(path); code < 0) return code;
    if (os_file_.IsNamedBy(path)) return 0;
    os_file_.Close();
  }
  return Fail(EACCES);
}

int32_t TPhysicalFile::OpenAndShare(std::string& path) {
  TFileOptions& options = Options();
  bool opened = os_file_.OpenPreferWrite(path);
  if (!opened && errno == ENOENT) {
    // The entry on disk may differ from the name in letter case only.
    if (const std::string resolved = ResolvePathCase(path); resolved != path) {
      path = resolved;
      opened = os_file_.OpenPreferWrite(path);
    }
    // A file made by another process in the meantime is opened as it is.
    if (!opened && errno == ENOENT && options.create_missing) opened = os_file_.OpenOrCreate(path);
  }
  if (!opened) return errno == EISDIR ? Fail(EACCES) : FailWithErrno();
  if (os_file_.IsReadOnly()) {
    options.read_only = true;
    options.read_only_forced = true;
  }
  if (!os_file_.LockShare(options.exclusive ? TShareMode::kExclusive : TShareMode::kShared)) {
    const int32_t code = FailWithErrno();
    os_file_.Close();
    return code;
  }
  return 0;
}

int32_t TPhysicalFile::Rename(const std::string& new_name) {
  std::lock_guard guard(AccessGuard());
  if (OpenCount() > 0) return Fail(EACCES);
  const std::string from = ResolvePathCase(FileName());
  // A target that exists in another letter case resolves to it, and the
  // rename refuses to replace it; only the file itself may change its case.
  std::string to = ResolvePathCase(new_name);
  if (to == from) to = new_name;
  TOsFile probe;
  if (const int32_t code = ClaimUnshared(probe, from); code < 0) return code;
  if (!RenameNoReplace(from, to)) return FailWithErrno();
  SetFileName(new_name);
  return 0;
}

int32_t TPhysicalFile::Delete() {
  std::lock_guard guard(AccessGuard());
  if (OpenCount() > 0) return Fail(EACCES);
  const std::string path = ResolvePathCase(FileName());
  TOsFile probe;
  if (const int32_t code = ClaimUnshared(probe, path); code < 0) return code;
  if (!RemoveFile(path)) return FailWithErrno();
  return 0;
}

int32_t TPhysicalFile::ClaimUnshared(TOsFile& probe, const std::string& path) {
  const bool opened = probe.Open(path, TOsAccess::kReadWrite) || probe.Open(path, TOsAccess::kRead);
  if (!opened || !probe.LockShare(TShareMode::kExclusive)) return FailWithErrno();
  return 0;
}

bool TPhysicalFile::Flush() {
  std::lock_guard guard(AccessGuard());
  if (os_file_.Sync()) return true;
  engine().RecordOSError();
  return false;
}

bool TPhysicalFile::LockRange(int64_t length, int64_t offset) {
  std::lock_guard guard(range_guard());
  if (!os_file_.IsOpen() || !InsertRangeLock(length, offset)) return false;
  if (os_file_.LockRange(offset, length)) return true;
  int64_t inserted_length = 0;
  RemoveRangeLock(offset, inserted_length);
  return false;
}

bool TPhysicalFile::UnlockRange(int64_t /*length*/, int64_t offset) {
  std::lock_guard guard(range_guard());
  int64_t locked_length = 0;
  return RemoveRangeLock(offset, locked_length) && os_file_.UnlockRange(offset, locked_length);
}

bool TPhysicalFile::AbsorbRangeLocks(int64_t length, int64_t offset,
                                     const std::vector<int64_t>& owned) {
  std::lock_guard guard(range_guard());
  if (!os_file_.IsOpen() || !CanAbsorbRangeLocks(length, offset, owned)) return false;
  // The OS merges a description's own locks into the range it takes.
  if (!os_file_.LockRange(offset, length)) return false;
  AbsorbEntries(length, offset, owned);
  return true;
}

bool TPhysicalFile::UnlockRangeExcept(int64_t length, int64_t offset,
                                      const std::vector<int64_t>& kept) {
  std::lock_guard guard(range_guard());
  if (!SplitEntry(length, offset, kept)) return false;
  // Only what lies between the kept bytes is given back: they are never free.
  bool released = true;
  for (const auto& [from, count] : RangesBetween(length, offset, kept))
    released = os_file_.UnlockRange(from, count) && released;
  return released;
}

int32_t TPhysicalFile::ReadAt(int64_t position, void* buffer, int32_t count) {
  const int32_t done = os_file_.ReadAt(position, buffer, count);
  if (done < 0) engine().RecordOSError();
  return done;
}

int32_t TPhysicalFile::WriteAt(int64_t position, const void* buffer, int32_t count) {
  const int32_t done = os_file_.WriteAt(position, buffer, count);
  if (done < 0) engine().RecordOSError();
  return done;
}

bool TPhysicalFile::Truncate(int64_t size) {
  if (os_file_.Truncate(size)) return true;
  engine().RecordOSError();
  return false;
}

}  // namespace tessil
