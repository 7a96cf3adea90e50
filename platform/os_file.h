// TOsFile: one open file description of the OS, with positionless I/O and
// non-blocking byte-range locks.
//
// Design: the object owns at most one descriptor (closed -> open -> closed).
// All locks are open-file-description locks (F_OFD_SETLK): they belong to this
// descriptor, conflict with every other description (in this process or any
// other) and are dropped only when the descriptor is closed. Classic F_SETLK
// locks are never used: they do not conflict within one process, and closing
// any descriptor of the file would silently drop them.
//
// Share modes have no POSIX equivalent; they are emulated with a lock on the
// single byte at kShareLockOffset (2^63 - 1, the last byte the kernel lets a
// lock cover): a shared open holds a read lock on it, an exclusive open a
// write lock, so an exclusive open fails while anyone else has the file open
// and a shared open fails while someone holds it exclusively. No lock region
// of the engine reaches that byte; LockRange refuses ranges that would.
//
// A descriptor open for reading only cannot hold write locks: its exclusive
// locks are read locks, which still keep every writer out; an exclusive share
// lock on it also fails while anyone else holds the share byte, but cannot
// keep later readers out.
//
// Failures return false or -1 and leave `errno` set for RecordOSError; on a
// closed object every call fails with EBADF.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <limits>
#include <string>

namespace tessil {

// The byte that carries the emulated share mode of every file.
inline constexpr int64_t kShareLockOffset = std::numeric_limits<int64_t>::max();

enum class TOsAccess { kRead, kReadWrite };
enum class TShareMode { kShared, kExclusive };

class TOsFile {
 public:
  TOsFile() = default;
  ~TOsFile() { Close(); }
  TOsFile(const TOsFile&) = delete;
  TOsFile& operator=(const TOsFile&) = delete;

  // Opens the existing file `path`. Requires a closed object.
  bool Open(const std::string& path, TOsAccess access);
  // Opens the existing file `path` for reading and writing when this process
  // may write it and it carries a write bit, for reading otherwise.
  bool OpenPreferWrite(const std::string& path);
  // Opens `path` for reading and writing, creating it when missing; the
  // contents are kept (truncate only once the share lock is held).
  bool OpenOrCreate(const std::string& path);
  // Creates `path` and opens it for reading and writing; fails with errno
  // EEXIST when it exists, whoever made it.
  bool CreateNew(const std::string& path);
  // Closes the descriptor, dropping its locks; keeps `errno`.
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  bool IsReadOnly() const { return read_only_; }

  // Reads up to `count` bytes at `offset`; fewer only at the end of the file.
  // Returns the bytes read or -1.
  int32_t ReadAt(int64_t offset, void* buffer, int32_t count) const;
  // Writes `count` bytes at `offset`; returns `count` or -1.
  int32_t WriteAt(int64_t offset, const void* buffer, int32_t count) const;
  bool Truncate(int64_t size) const;
  // The length of the file, or -1.
  int64_t Size() const;
  // Forces written data (and the length) to the device.
  bool Sync() const;

  // Takes the exclusive lock on `length` bytes from `offset` without waiting;
  // errno EINVAL for an empty range or one that reaches kShareLockOffset.
  bool LockRange(int64_t offset, int64_t length) const;
  bool UnlockRange(int64_t offset, int64_t length) const;
  // Takes the share-mode lock; errno EAGAIN or EACCES when another
  // description's share lock conflicts.
  bool LockShare(TShareMode mode) const;
  // Whether `path` still leads to the open file (it may have been renamed
  // or replaced since it was opened).
  bool IsNamedBy(const std::string& path) const;

 private:
  bool SetLock(short type, int64_t offset, int64_t length) const;
  // Whether another description holds a lock that would conflict with a
  // write lock on the range.
  bool OthersHoldLock(int64_t offset, int64_t length) const;

  int fd_ = -1;
  bool read_only_ = false;
  // The open file's identity when an open has already asked for it, so
  // that IsNamedBy only needs to look the path up.
  bool identity_known_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace tessil
