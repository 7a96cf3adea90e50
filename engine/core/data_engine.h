// TDataEngine: the one engine object of the process.
//
// Every engine class reaches it through TDataEngine::Instance() for its
// settings, its locks, the error facility and the callback slots through
// which the component layer takes part (ciphers, compression, triggers ...).
//
// Life cycle: inactive -> Start() -> active -> Stop() -> inactive, any number
// of times. Settings are written by the engine component, and only while the
// engine is inactive; readers may therefore use them without a lock while it
// is active.
//
// Locks: `engine_lock` serializes engine-wide operations of other layers;
// the error lock guards the error context (RaiseError); the session-list lock
// guards the list of sessions; each of the two file registries (disk and
// in-memory files) has its own lock. The pending OS and socket codes are kept per
// thread, so that a failure on one thread never shows in another's error.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine_callbacks.h"
#include "engine/core/engine_error.h"
#include "engine/core/engine_settings.h"
#include "engine/files/file_options.h"

namespace tessil {

class TBaseFile;
class TDataSession;
class TFileRegistry;
class TLocaleList;
struct TSharedHandle;

using TDigest = std::array<uint8_t, 16>;

// The signature every engine knows; a file or message carrying its digest is
// accepted even when EngineSignature was changed.
inline constexpr const char* kDefaultEngineSignature = "TESSIL-ENG";

class TDataEngine {
 public:
  static TDataEngine& Instance();

  TDataEngine(const TDataEngine&) = delete;
  TDataEngine& operator=(const TDataEngine&) = delete;

  // --- state ---------------------------------------------------------------
  bool Active() const { return active_; }
  bool IsServerEngine() const { return settings.engine_type == TEngineType::etServer; }

  // Starts the engine with the current settings: seeds the random generator,
  // fixes the file size limits. Raises EDatabaseError for a server engine,
  // which this build does not contain.
  void Start();
  // Stops the engine: closes every registered disk file and frees every
  // in-memory file (each under its registry's lock), clears the active flag.
  void Stop();

  // The settings; written only while inactive (see the design note above).
  TEngineSettings settings;
  TEngineCallbacks callbacks;

  // --- signature -----------------------------------------------------------
  const std::string& Signature() const { return signature_; }
  void SetSignature(std::string_view signature);
  const TDigest& SignatureDigest() const { return signature_digest_; }
  // True for the digest of the current or of the default signature.
  bool IsKnownSignatureDigest(const uint8_t* digest) const;

  // --- limits fixed at start ------------------------------------------------
  uint64_t MaxTableFileSize() const { return max_table_file_size_; }
  uint32_t MaxRecordCount() const { return max_record_count_; }

  // A pseudo-random number in [0, range); thread-safe. Seeded at start.
  uint32_t Random(uint32_t range);

  // --- locales ----------------------------------------------------------------
  // The locale list, built with the engine object and unchanged afterwards.
  const TLocaleList& Locales() const { return *locales_; }

  // --- errors ----------------------------------------------------------------
  // Raises ETESSILEngineError with `code` and `args`, taking the pending OS
  // and socket codes of this thread. Never returns.
  [[noreturn]] void RaiseError(uint16_t code, const TErrorArgs& args = {});
  // Maps `errno` (or `os_error` when given) to an engine code, remembers it as
  // this thread's pending OS code and returns it.
  int32_t RecordOSError();
  int32_t RecordOSError(int os_error);
  // Remembers a socket error number for the next raise on this thread.
  void RecordSocketError(int32_t socket_error);

  // --- sessions --------------------------------------------------------------
  TDataSession* CreateSession();
  // Frees `session`; one that is not in the list is ignored.
  void FreeSession(TDataSession* session);
  void FreeAllSessions();
  size_t SessionCount() const;

  // --- shared files -----------------------------------------------------------
  // The registries of disk and in-memory files; `in_memory` picks one. Names
  // compare without blanks at either end and without regard to letter case.
  // None of these raises: failures are negative engine codes.
  //
  // Memory: `name` is registered. Disk: registered, or a file of that name
  // exists (letter case aside) that is not a folder.
  bool SharedFileExists(std::string_view name, bool in_memory);
  // Creates or empties the file, exclusively; -11013 while it is open, or
  // when it exists and `existing` refuses it.
  TSharedHandle CreateSharedFile(std::string_view name, bool in_memory, bool temporary, bool hidden,
                                 TExistingFile existing = TExistingFile::kEmpty);
  // Opens a handle; `options` in: exclusive, read_only, temporary, hidden,
  // create_missing; out: read_only, read_only_forced. -11010 when missing
  // (and not created), -11013 on an exclusive conflict.
  TSharedHandle OpenSharedFile(std::string_view name, bool in_memory, TFileOptions& options);
  // -11010 when `file` is not registered or has no such handle.
  int32_t CloseSharedFile(TBaseFile* file, bool in_memory, int32_t handle);
  // -11013 when `new_name` is registered or `old_name` is open.
  int32_t RenameSharedFile(std::string_view old_name, bool in_memory, std::string_view new_name);
  // -11013 while the file is open.
  int32_t DeleteSharedFile(std::string_view name, bool in_memory);
  // The names (without their folder) of the files in `folder`: the files on
  // disk, or the in-memory files registered under that folder.
  std::vector<std::string> ListSharedFiles(const std::string& folder, bool in_memory);

  // Serializes engine-wide operations of the other layers.
  std::recursive_mutex engine_lock;

 private:
  TDataEngine();
  ~TDataEngine();
  // Fixes the file size and record limits from LargeFileSupport.
  void ApplyFileLimits();

  bool active_ = false;
  std::string signature_;
  TDigest signature_digest_{};
  TDigest default_signature_digest_{};
  uint64_t max_table_file_size_ = 0;
  uint32_t max_record_count_ = 0;
  std::unique_ptr<TLocaleList> locales_;

  std::mutex random_lock_;
  std::mt19937 random_;

  std::mutex error_lock_;
  TErrorContext error_context_;

  // The registries outlive the sessions (declared first, destroyed last): a
  // session still alive when the process ends closes its tables' files.
  TFileRegistry& Files(bool in_memory) { return in_memory ? *memory_files_ : *disk_files_; }
  std::unique_ptr<TFileRegistry> disk_files_;
  std::unique_ptr<TFileRegistry> memory_files_;

  mutable std::mutex session_list_lock_;
  std::vector<std::unique_ptr<TDataSession>> sessions_;
};

}  // namespace tessil
