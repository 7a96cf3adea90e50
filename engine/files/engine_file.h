// TEngineFile: the engine's view of one named file. It remembers the name and
// the open options, holds one handle on the shared file object of its
// registry (disk or memory) and turns every failure into the engine error
// that names the file.
//
// States: closed -> (Open | CreateNew) -> open -> Close -> closed. Reads and
// writes use this object's own position on the shared file; a caller that
// needs a Seek and a Read to happen together brackets them with
// BeginAccess/EndAccess.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "engine/core/progress_reporter.h"
#include "engine/files/base_file.h"

namespace tessil {

class TEngineFile {
 public:
  TEngineFile() = default;
  virtual ~TEngineFile();
  TEngineFile(const TEngineFile&) = delete;
  TEngineFile& operator=(const TEngineFile&) = delete;

  // The name errors show; table files show their table's name.
  virtual std::string GetDisplayName() const { return file_name_; }

  // Opens the file with the options set. Raises 11010 when it does not exist
  // (and create_missing is off) and the registry's code when the open fails
  // (11013 on a sharing conflict).
  virtual void Open();
  // Closes this object's handle, when it holds one.
  virtual void Close();
  // Creates the file, exclusively; one that exists is emptied, or refused
  // with 11013 under SetExistingFile(kRefuse). Raises the registry's code.
  virtual void CreateNew();
  // Raises the registry's code (11013 while the file is open).
  virtual void Delete();
  // Renames the closed file and records the new name; raises on failure.
  virtual void Rename(const std::string& new_name);
  // True when the file exists in its registry or on disk.
  bool Exists() const;

  // Reads `count` bytes at this handle's position. A short read raises 9217
  // (TESSIL_READERR) unless `short_read_allowed`; returns the bytes read.
  int32_t ReadBytes(void* buffer, int32_t count, bool short_read_allowed = false);
  // Writes `count` bytes; a count of 0 truncates the file at the position.
  // A short write raises 9218 (TESSIL_WRITEERR).
  void WriteBytes(const void* buffer, int32_t count);
  // Moves this handle's position and returns it; raises 9217 when refused.
  int64_t Seek(TSeekOrigin origin, int64_t offset);
  // The length of the file; this handle's position is kept.
  int64_t Size();
  // Asks the system to write the file's buffers to the device.
  virtual void Flush();
  // Locks or unlocks a byte range without waiting; false when refused or when
  // the file is not open.
  bool SetRangeLock(bool lock, int64_t length, int64_t offset);
  // The shared file's AbsorbRangeLocks and UnlockRangeExcept; false when the
  // file is not open.
  bool AbsorbRangeLocks(int64_t length, int64_t offset, const std::vector<int64_t>& owned);
  bool UnlockRangeExcept(int64_t length, int64_t offset, const std::vector<int64_t>& kept);

  // The shared file's access guard, for a Seek and a Read or Write that must
  // happen together. Requires an open file.
  std::recursive_mutex& AccessGuard() const { return file_->AccessGuard(); }

  // --- copies (compressed when `level` is 1 to 9) -------------------------------
  // Copies the whole file into the newly created file `target_name` of the
  // same registry.
  void CopyToFile(const std::string& target_name, uint8_t level, int progress_step,
                  const TProgressCallback& progress);
  // Writes the whole file at the current position of the open `target`.
  void AppendToStream(TEngineFile& target, uint8_t level, int progress_step,
                      const TProgressCallback& progress);
  // Fills this open file from a copy written by CopyToFile, compressed or not.
  void CopyFromFile(const std::string& source_name, int progress_step,
                    const TProgressCallback& progress);
  // Fills this open file with `size` bytes of a copy stored at the position
  // of the open `source`, leaving the source after the copy. Raises 9217
  // (TESSIL_READERR) naming the source when the copy ends before `size`
  // bytes, and 15002 for a damaged compressed copy.
  void ExtractFromStream(TEngineFile& source, uint64_t size, int progress_step,
                         const TProgressCallback& progress);
  // Moves the open `source` past a copy of `size` bytes; raises as
  // ExtractFromStream does.
  void SkipInStream(TEngineFile& source, uint64_t size);

  // --- options and state ------------------------------------------------------
  const std::string& FileName() const { return file_name_; }
  void SetFileName(std::string name) { file_name_ = std::move(name); }
  bool InMemory() const { return in_memory_; }
  void SetInMemory(bool in_memory) { in_memory_ = in_memory; }
  // exclusive, read_only (in: requested, out: actual), read_only_forced,
  // temporary and hidden attributes.
  TFileOptions& Options() { return options_; }
  const TFileOptions& Options() const { return options_; }
  // What CreateNew does to a file that exists: kEmpty (the default) or kRefuse.
  void SetExistingFile(TExistingFile existing) { existing_ = existing; }
  bool IsOpen() const { return is_open_; }
  int32_t HandleNumber() const { return handle_; }

 protected:
  // Raises `code` naming this file.
  [[noreturn]] void Raise(uint16_t code) const;

 private:
  void Attach(TBaseFile* file, int32_t handle);
  void WriteCopy(TEngineFile& target, uint8_t level, int progress_step,
                 const TProgressCallback& progress);

  bool in_memory_ = false;
  TBaseFile* file_ = nullptr;
  std::string file_name_;
  int32_t handle_ = 0;
  TFileOptions options_;
  TExistingFile existing_ = TExistingFile::kEmpty;
  bool is_open_ = false;
};

}  // namespace tessil
