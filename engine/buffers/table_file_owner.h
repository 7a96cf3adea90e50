// TTableFileOwner: what a buffered table file needs to know of the table that
// owns it. The shared open table implements it; tests use a small fake.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/core/data_password.h"

namespace tessil {

class TBufferedFile;
class TCipherContext;
class TDataCursor;

// `length` bytes of a file from `offset`.
struct TByteRange {
  uint64_t offset = 0;
  uint64_t length = 0;
};

class TTableFileOwner {
 public:
  virtual ~TTableFileOwner() = default;

  // The table's name, shown in the errors of its files.
  virtual std::string DisplayName() const = 0;
  // The table's cipher; nullptr when the table is not encrypted.
  virtual TCipherContext* Cipher() = 0;
  // Finds the password whose cipher turns `check` back into its digest, asking
  // the session for more while none fits, and makes it the table's cipher.
  // Raises 10498 (TESSIL_NOTSUFFTABLERIGHTS) when no password is given.
  virtual void FindTablePassword(const TPasswordCheck& check) = 0;
  // True inside a transaction: dirty buffers must then stay in memory.
  virtual bool InTransaction() const = 0;
  // True while appended buffers may exist only in memory (the table is open
  // exclusively or in a transaction, and was written since the last flush):
  // a short read past the end of the file is then expected.
  virtual bool HoldsUnwrittenAppends() const = 0;
  // Notes that a buffer or a header was written since the last device flush.
  virtual void SetModifiedSinceFlush() = 0;
  // The session's request to flush to the device after every write.
  virtual bool ForceBufferFlush() const = 0;
  // Called on a cache miss before the disk is read: makes sure `cursor` reads
  // under the table's read lock, which re-checks the change counters. False
  // when the table had changed and its caches were discarded.
  virtual bool PrepareDiskRead(TDataCursor* cursor) = 0;
  // Called before `file` overwrites or cuts off the bytes of `ranges` (a range
  // may reach past the end of the file): the table keeps their original
  // images first, so that a write cut short can be undone. Nothing by default.
  virtual void BeforeOverwrite(TBufferedFile& /*file*/, std::span<const TByteRange> /*ranges*/) {}
};

}  // namespace tessil
