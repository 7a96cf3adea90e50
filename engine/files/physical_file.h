// TPhysicalFile: a TBaseFile kept in an operating-system file.
//
// What it owns: one OS descriptor, open while the object has handles; every
// handle reads and writes through it at its own position. States: closed ->
// open (first Open or Recreate) -> closed (last Close).
//
// Invariants:
//  1. The descriptor is open exactly while OpenCount() > 0, and holds the
//     share lock of the open: exclusive for Recreate and exclusive opens.
//  2. Every range lock is held twice: in the emulated list, which keeps the
//     handles and threads of this process apart (they share the descriptor,
//     and the OS never lets a description conflict with itself), and as an
//     OS lock, which keeps other processes out.
//
// The descriptor is opened for reading and writing whenever the file allows
// it, also for a read-only request; the request makes that handle read-only,
// so that a later writer in this process can still open the file. The hidden
// attribute and the sequential-scan hint have no counterpart on this system;
// the temporary attribute is honoured by the registry, which deletes the file
// with its last handle.
#pragma once

#include <string>

#include "engine/files/base_file.h"
#include "platform/os_file.h"

namespace tessil {

class TPhysicalFile : public TBaseFile {
 public:
  explicit TPhysicalFile(TDataEngine& engine) : TBaseFile(engine) {}

  // The length the OS reports; -1 while closed.
  int64_t Size() override;
  // Both refuse with -11013 while this or another process has the file open;
  // Rename never replaces an existing file (-11013).
  int32_t Rename(const std::string& new_name) override;
  int32_t Delete() override;
  bool Flush() override;
  bool LockRange(int64_t length, int64_t offset) override;
  bool UnlockRange(int64_t length, int64_t offset) override;
  bool AbsorbRangeLocks(int64_t length, int64_t offset, const std::vector<int64_t>& owned) override;
  bool UnlockRangeExcept(int64_t length, int64_t offset, const std::vector<int64_t>& kept) override;

 protected:
  // Creates or empties the file: -11013 while another process has it open,
  // when it carries the read-only attribute, or when it exists and
  // `existing` refuses it (the check and the creation are one step).
  int32_t CreateStorage(TExistingFile existing) override;
  // Opens the file: -11010 when missing (unless create_missing, which creates
  // it), -11013 on a share conflict; falls back to reading only when writing
  // is refused.
  int32_t OpenStorage() override;
  bool StorageIsReadOnly() const override { return os_file_.IsReadOnly(); }
  int32_t ReadAt(int64_t position, void* buffer, int32_t count) override;
  int32_t WriteAt(int64_t position, const void* buffer, int32_t count) override;
  bool Truncate(int64_t size) override;
  void CloseStorage() override { os_file_.Close(); }

 private:
  // Opens `path` on `probe` and holds it exclusively, so that no process can
  // open it during a rename or delete; 0 or a negative code.
  int32_t ClaimUnshared(TOsFile& probe, const std::string& path);
  // One attempt of OpenStorage: opens the file (`path` becomes the name it
  // was found under) and takes its share lock.
  int32_t OpenAndShare(std::string& path);

  TOsFile os_file_;
};

}  // namespace tessil
