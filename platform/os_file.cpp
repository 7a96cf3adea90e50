/*
 * Implements TOsFile on POSIX descriptors. Each open sets `fd_`, `read_only_` and whether the
 * file's identity is cached. ReadAt and WriteAt loop over pread and pwrite until the count is met.
 * Every lock goes through SetLock as a non-blocking open-file-description lock, with the share
 * mode held on the single byte at kShareLockOffset.
 */
#include "platform/os_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_path.h"

namespace tessil {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the process's umask
// The share mode lock covers a single byte.
constexpr int64_t kShareLockLength = 1;

}  // namespace

// Overwrites `fd_` without closing it, so the object must already be closed; `read_only_` is set
// even when the open fails.
bool TOsFile::Open(const std::string& path, TOsAccess access) {
  const int flags = (access == TOsAccess::kRead ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  fd_ = open(path.c_str(), flags);
  read_only_ = access == TOsAccess::kRead;
  identity_known_ = false;
  return fd_ >= 0;
}

// Tries read-write first; a permission error, or a writable open of a file with no write bits,
// falls back to a read-only open. Any other error, such as a missing file, returns false at once
// with errno from open.
bool TOsFile::OpenPreferWrite(const std::string& path) {
  if (Open(path, TOsAccess::kReadWrite)) {
    struct stat status;
    // The identity is cached only on this path, so IsNamedBy can skip fstat later.
    if (fstat(fd_, &status) == 0 && !LacksWriteBits(status.st_mode)) {
      identity_known_ = true;
      device_ = status.st_dev;
      inode_ = status.st_ino;
      return true;
    }
    Close();
  } else if (errno != EACCES && errno != EROFS && errno != EPERM) {
    return false;
  }
  return Open(path, TOsAccess::kRead);
}

bool TOsFile::OpenOrCreate(const std::string& path) {
  // No O_TRUNC: existing contents stay until the caller truncates them while holding the share
  // lock.
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kNewFileMode);
  read_only_ = false;
  identity_known_ = false;
  return fd_ >= 0;
}

bool TOsFile::CreateNew(const std::string& path) {
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
  read_only_ = false;
  identity_known_ = false;
  return fd_ >= 0;
}

void TOsFile::Close() {
  if (fd_ < 0) return;
  // Saved so that a failing close cannot overwrite the errno of the error the caller is about to
  // report.
  const int saved = errno;
  close(fd_);
  fd_ = -1;
  identity_known_ = false;
  errno = saved;
}

int32_t TOsFile::ReadAt(int64_t offset, void* buffer, int32_t count) const {
  auto* bytes = static_cast<char*>(buffer);
  int32_t done = 0;
  while (done < count) {
    // Short reads continue from where they stopped; 0 means end of file. For example, 100 bytes
    // asked at offset 950 of a 1000-byte file return 50.
    const ssize_t n = pread(fd_, bytes + done, count - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t TOsFile::WriteAt(int64_t offset, const void* buffer, int32_t count) const {
  const auto* bytes = static_cast<const char*>(buffer);
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = pwrite(fd_, bytes + done, count - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // A pwrite that writes nothing would make the loop spin, so it is reported as ENOSPC.
    if (n == 0) {
      errno = ENOSPC;
      return -1;
    }
    done += static_cast<int32_t>(n);
  }
  return done;
}

bool TOsFile::Truncate(int64_t size) const {
  return ftruncate(fd_, size) == 0;
}

int64_t TOsFile::Size() const {
  struct stat status;
  if (fstat(fd_, &status) != 0) return -1;
  return status.st_size;
}

bool TOsFile::Sync() const {
  return fdatasync(fd_) == 0;
}

bool TOsFile::LockRange(int64_t offset, int64_t length) const {
  // Written as a subtraction so that offset + length cannot overflow. For example, offset max-1
  // with length 1 passes and covers only that byte, while length 2 is refused because it would
  // reach the share byte.
  if (offset < 0 || length <= 0 || offset > kShareLockOffset - length) {
    errno = EINVAL;
    return false;
  }
  // A descriptor opened read-only cannot take write locks, so a read lock stands in.
  return SetLock(read_only_ ? F_RDLCK : F_WRLCK, offset, length);
}

bool TOsFile::UnlockRange(int64_t offset, int64_t length) const {
  return SetLock(F_UNLCK, offset, length);
}

bool TOsFile::IsNamedBy(const std::string& path) const {
  struct stat named {};
  if (stat(path.c_str(), &named) != 0) return false;
  // Compares device and inode, so a path renamed over the file or replaced by another file gives
  // false.
  if (identity_known_) return device_ == named.st_dev && inode_ == named.st_ino;
  struct stat open_file {};
  if (fstat(fd_, &open_file) != 0) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool TOsFile::LockShare(TShareMode mode) const {
  // Shared mode, or exclusive mode on a writable descriptor, needs just the one lock.
  if (mode == TShareMode::kShared || !read_only_) {
    const short type = mode == TShareMode::kShared ? F_RDLCK : F_WRLCK;
    return SetLock(type, kShareLockOffset, kShareLockLength);
  }
  // Reading only: hold the read lock and make sure no one else is in.
  if (!SetLock(F_RDLCK, kShareLockOffset, kShareLockLength)) return false;
  // A read lock does not keep other readers out, so this asks whether anyone else holds the byte.
  if (!OthersHoldLock(kShareLockOffset, kShareLockLength)) return true;
  SetLock(F_UNLCK, kShareLockOffset, kShareLockLength);
  // Set after the unlock so the caller sees the conflict, not a result of the unlock call.
  errno = EAGAIN;
  return false;
}

bool TOsFile::SetLock(short type, int64_t offset, int64_t length) const {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = length;
  // F_OFD_SETLK never waits; a conflicting lock makes it fail at once with EAGAIN or EACCES.
  return fcntl(fd_, F_OFD_SETLK, &lock) == 0;
}

bool TOsFile::OthersHoldLock(int64_t offset, int64_t length) const {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = length;
  // A failed query counts as held. Otherwise the kernel sets l_type to F_UNLCK only when no other
  // description's lock conflicts, since this description's own locks never conflict with it.
  return fcntl(fd_, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

}  // namespace tessil
