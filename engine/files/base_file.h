// TBaseFile: one file of the process, shared by every engine file that opens
// its name. TPhysicalFile keeps the bytes on disk, TMemoryFile in memory.
//
// What it owns: the open handles, each with its own position, and the list
// of range locks held through it. States: closed (no handle) -> open (one or
// more handles) -> closed; a memory file keeps its contents while closed.
//
// Locks, always taken in this order: the file registry (TFileRegistry), the
// access guard (recursive, so callers may bracket a Seek and a Read with
// BeginAccess/EndAccess), the range-lock guard. The access guard covers the
// handles, positions and all I/O; the range-lock guard covers the lock list.
//
// Invariants:
//  1. Handle numbers are 1, 2, 3 ... in opening order, never reused within
//     one object; `handles_` is sorted by number.
//  2. Positions are never negative.
//  3. `range_locks_` is keyed by start (a transaction may hold a lock on
//     every record it touched, so taking and dropping one stays logarithmic)
//     and its ranges never overlap; it is emptied when the last handle closes.
//
// Nothing here raises: a failure records the OS error in the engine and
// returns a negative engine code (or -1 / false where the contract says so).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/files/file_options.h"

namespace tessil {

class TDataEngine;

enum class TSeekOrigin : uint8_t { kBegin = 0, kCurrent = 1, kEnd = 2 };

class TBaseFile {
 public:
  explicit TBaseFile(TDataEngine& engine) : engine_(engine) {}
  virtual ~TBaseFile() = default;
  TBaseFile(const TBaseFile&) = delete;
  TBaseFile& operator=(const TBaseFile&) = delete;

  // The length of the file; -1 when it cannot be learned.
  virtual int64_t Size() = 0;
  // Creates (or empties, unless `existing` refuses it: -11013) the closed
  // file and opens the first handle with the options set; returns the handle
  // number or a negative engine code.
  int32_t Recreate(TExistingFile existing = TExistingFile::kEmpty);
  // Opens a handle with the options set (the file itself on the first one);
  // returns the handle number or a negative engine code (-11010 when missing).
  int32_t Open();
  // Closes `handle`; the last one closes the file and drops its range locks.
  // False when there is no such handle.
  bool Close(int32_t handle);
  // Closes every handle.
  void CloseAllHandles();
  // Renames the closed file (and records the new name); 0 or a negative code.
  virtual int32_t Rename(const std::string& new_name) = 0;
  // Deletes the closed file; 0 or a negative code.
  virtual int32_t Delete() = 0;
  // Reads up to `count` bytes at the handle's position and advances it by the
  // bytes read (fewer at the end, 0 beyond it); -1 on failure.
  int32_t Read(int32_t handle, void* buffer, int32_t count);
  // Writes `count` bytes at the handle's position and advances it; a count of
  // 0 makes the position the end of the file. Returns the bytes written or -1.
  int32_t Write(int32_t handle, const void* buffer, int32_t count);
  virtual bool Flush() = 0;
  // Moves the handle's position; returns the new position, or -1 (position
  // unchanged) for an unknown handle or a position that would be negative.
  int64_t Seek(int32_t handle, TSeekOrigin origin, int64_t offset);
  // Takes the range without waiting; false when any byte of it is taken.
  virtual bool LockRange(int64_t length, int64_t offset);
  // Releases the range that starts at `offset`; false when there is none.
  virtual bool UnlockRange(int64_t length, int64_t offset);
  // Takes the range as one lock that takes in the caller's own locks inside
  // it, which start at `owned`: afterwards the range is a single lock. False,
  // with nothing changed, when any other lock of this process overlaps the
  // range or the OS refuses it.
  virtual bool AbsorbRangeLocks(int64_t length, int64_t offset, const std::vector<int64_t>& owned);
  // Releases the range locked at `offset` but for the single bytes `kept`
  // inside it, which stay held without a moment free, each a lock of its
  // own. False when no such range is held (nothing changes), or when the OS
  // refused to release some of it.
  virtual bool UnlockRangeExcept(int64_t length, int64_t offset, const std::vector<int64_t>& kept);

  // The access guard, for a caller's multi-step sequence (a Seek followed by
  // a Read or Write): BeginAccess/EndAccess, or a lock_guard on AccessGuard().
  void BeginAccess() { access_guard_.lock(); }
  void EndAccess() { access_guard_.unlock(); }
  std::recursive_mutex& AccessGuard() { return access_guard_; }

  const std::string& FileName() const { return file_name_; }
  void SetFileName(std::string_view name) { file_name_ = name; }
  TFileOptions& Options() { return options_; }
  int OpenCount();

 protected:
  // Records `os_error` (or errno) and returns the engine code negated.
  int32_t Fail(int os_error);
  int32_t FailWithErrno();

  // Storage of the descendants; the access guard is held.
  //
  // Creates or empties the storage for Recreate; 0 or a negative code.
  virtual int32_t CreateStorage(TExistingFile existing) = 0;
  // Opens the storage for the first handle with the options set, creating it
  // when missing and asked to (and sets read_only and read_only_forced when
  // writing is impossible); 0 or a negative code.
  virtual int32_t OpenStorage() = 0;
  // Whether the open storage can only be read, whatever the request.
  virtual bool StorageIsReadOnly() const { return false; }
  // Positions and counts are valid. Results as in Read and Write.
  virtual int32_t ReadAt(int64_t position, void* buffer, int32_t count) = 0;
  virtual int32_t WriteAt(int64_t position, const void* buffer, int32_t count) = 0;
  // Makes `size` the length of the file; false with the OS error recorded.
  virtual bool Truncate(int64_t size) = 0;
  // Called when the last handle closes, under both guards.
  virtual void CloseStorage() {}

  // The emulated lock list; both require the range-lock guard.
  bool InsertRangeLock(int64_t length, int64_t offset);
  // Removes the entry starting at `offset`; false when there is none.
  bool RemoveRangeLock(int64_t offset, int64_t& length);
  // Whether the entries overlapping the range are exactly those at `owned`.
  bool CanAbsorbRangeLocks(int64_t length, int64_t offset, const std::vector<int64_t>& owned) const;
  // Replaces the entries at `owned` by one entry of the range.
  void AbsorbEntries(int64_t length, int64_t offset, const std::vector<int64_t>& owned);
  // Replaces the entry of the range by one-byte entries at `kept` (all
  // inside it); false, with nothing changed, when the entry or a byte is not.
  bool SplitEntry(int64_t length, int64_t offset, const std::vector<int64_t>& kept);
  // The parts of the range left between the ascending bytes `kept`, as
  // (offset, length) pairs.
  static std::vector<std::pair<int64_t, int64_t>> RangesBetween(int64_t length, int64_t offset,
                                                                std::vector<int64_t> kept);

  TDataEngine& engine() { return engine_; }
  std::mutex& range_guard() { return range_guard_; }

 private:
  struct THandle {
    int32_t number;
    int64_t position;
    bool read_only;
  };
  struct TRangeLock {
    int64_t end;  // inclusive
    int64_t length;
  };

  std::vector<THandle>::iterator FindHandle(int32_t number);
  // 0 when another handle may be opened, else the negative code (too many).
  int32_t CheckHandleRoom();
  // Appends the next handle. Requires the access guard and CheckHandleRoom().
  int32_t AddHandle(bool read_only);
  // Records `os_error` and returns -1.
  int32_t IoFailure(int os_error);
  void ReleaseStorage();

  TDataEngine& engine_;
  std::mutex range_guard_;
  std::recursive_mutex access_guard_;
  TFileOptions options_;
  std::string file_name_;
  std::map<int64_t, TRangeLock> range_locks_;  // by start
  std::vector<THandle> handles_;
  int32_t last_handle_ = 0;
};

}  // namespace tessil
