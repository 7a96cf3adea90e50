// TDataTableLocks: one table's slot in its folder's lock file, and the locks
// this process holds on it: the read lock (one random byte of the slot's
// region), the write lock (the whole region) and the transaction lock (the
// slot's transaction byte).
//
// What it owns: the slot number, the table name as the lock file lists it,
// LockFlags (which of the three locks this object holds) and the byte of its
// read lock. The lock file itself belongs to the TDataDirectoryLocks that
// made the slot; the slot lives as long as it. A slot whose table is gone may
// be given to another table, and takes its name.
//
// Unlisted (slot 0): a table that a process which may only read the lock file
// found missing from the list. Its read lock is a lock-file read lock, which
// keeps anyone from listing the table, and so from writing it; once a writer
// has listed it, it takes that slot. Write and transaction locks are never
// taken in a read-only folder.
//
// Lock protocol: readers hold different single bytes of the region, so they
// never block each other; a writer needs all of it, so it waits until the
// readers are gone and then keeps new readers out. The transaction byte keeps
// writers outside a transaction away from a table inside another process's
// transaction. Every request retries with the engine's wait and count for its
// kind; with locking disabled nothing is taken and nothing is raised.
//
// Invariants:
//  1. A flag is set exactly while this object holds the bytes it names (the
//     database-wide locks of the owner set and clear them for every slot).
//  2. The read flag is never set together with the write or transaction flag.
#pragma once

#include <cstdint>
#include <string>

namespace tessil {

class TDataDirectoryLocks;
class TEngineFile;

enum class TLockFlag : uint8_t { kRead = 1, kWrite = 2, kTrans = 4 };

class TDataTableLocks {
 public:
  TDataTableLocks(TDataDirectoryLocks& owner, int32_t slot, std::string table_name);
  TDataTableLocks(const TDataTableLocks&) = delete;
  TDataTableLocks& operator=(const TDataTableLocks&) = delete;

  int32_t Slot() const { return slot_; }
  const std::string& TableName() const { return table_name_; }
  uint8_t LockFlags() const { return flags_; }
  bool Holds(TLockFlag flag) const { return (flags_ & static_cast<uint8_t>(flag)) != 0; }
  // Whether this process holds the table's read, write or transaction lock.
  bool HoldsAny() const { return flags_ != 0; }

  // Takes the read lock; false (nothing taken) when any of the three locks is
  // already held here or locking is disabled. Raises 10225 (TESSIL_READLOCK)
  // when the retries run out, and for an unlisted table what reading the
  // list raises (10221, 8961).
  bool ReadLock();
  // Releases the read lock when held; 10226 (TESSIL_READUNLOCK) when refused.
  void ReadUnlock();
  // Takes the write lock, first the transaction byte too when `with_trans`
  // (callers outside a transaction). False when already write-locked or the
  // folder is read-only. Raises 10227 (TESSIL_WRITELOCK), releasing what this
  // call took.
  bool WriteLock(bool with_trans);
  // Releases the write lock and, when `with_trans`, the transaction byte
  // unless the database-wide transaction lock holds it; 10228
  // (TESSIL_WRITEUNLOCK) when either unlock is refused.
  void WriteUnlock(bool with_trans);
  // Takes the transaction byte; false when already held or the folder is
  // read-only. Raises 10229 (TESSIL_TRANSLOCK).
  bool TransLock();
  // Releases the transaction byte when held by this slot alone; 10230
  // (TESSIL_TRANSUNLOCK).
  void TransUnlock();

 private:
  friend class TDataDirectoryLocks;

  void SetFlag(TLockFlag flag, bool set);
  // Clears `flag` and unlocks its range; false when the unlock is refused.
  bool Release(TLockFlag flag, int64_t offset, int64_t length);
  bool ReleaseWrite();
  bool ReleaseTrans();
  // Whether this slot holds its transaction byte by itself, not as part of
  // the owner's database-wide transaction lock, which only the owner gives
  // back.
  bool HoldsOwnTrans() const;
  // Gives back every lock still held, ignoring refusals (the owner closes).
  void ReleaseAll();
  // Whether the write and transaction locks are not taken: the folder is
  // read-only (an unlisted table is only found in one).
  bool WritesRefused() const;
  TEngineFile& LockFile() const;
  [[noreturn]] void Raise(uint16_t code) const;

  TDataDirectoryLocks& owner_;
  int32_t slot_;
  std::string table_name_;
  uint8_t flags_ = 0;
  int64_t read_byte_ = 0;
};

}  // namespace tessil
