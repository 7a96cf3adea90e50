/*
 * Implements the process-wide engine object: its construction with two file registries and the
 * default signature digest, Start and Stop, the signature check, the random generator, error
 * raising and the session list. RecordOSError and RecordSocketError leave thread-local codes that
 * the next RaiseError on the same thread takes and resets to zero. The shared-file methods pick
 * the disk or memory registry and forward the call to it. ListSharedFiles is the exception: it
 * lists disk folders directly and filters the memory registry's names itself. The session methods
 * work under the session-list lock, and freed sessions are destroyed only after that lock is
 * released.
 */
#include "engine/core/data_engine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "crypto/key_schedule_pool.h"
#include "crypto/md5.h"
#include "engine/core/data_session.h"
#include "engine/core/utf8.h"
#include "engine/files/file_registry.h"
#include "engine/locale/locale_list.h"
#include "platform/file_name.h"
#include "platform/os_error.h"
#include "platform/os_path.h"

namespace tessil {
namespace {

// Pending codes of the last OS and socket failure of this thread, consumed by
// the next raise on the same thread.
thread_local int32_t pending_os_code = 0;
// These are thread_local, so a code recorded on one thread is never taken by a raise on another.
thread_local int32_t pending_socket_code = 0;

// LargeFileSupport picks between the large pair of limits and the pair below it.
constexpr uint64_t kLargeMaxTableFileSize = 128'000'000'000ULL;
constexpr uint32_t kLargeMaxRecordCount = 1'000'000'000;
constexpr uint64_t kMaxTableFileSize = 4'000'000'000ULL;
constexpr uint32_t kMaxRecordCount = 200'000'000;

// Each text argument is passed through ShortString, and the line and column are copied unchanged.
TErrorContext ContextOf(uint16_t code, const TErrorArgs& args) {
  TErrorContext context;
  context.code = code;
  context.server = ShortString(args.server);
  context.user = ShortString(args.user);
  context.database = ShortString(args.database);
  context.table = ShortString(args.table);
  context.field = ShortString(args.field);
  context.index = ShortString(args.index);
  context.detail = ShortString(args.detail);
  context.procedure = ShortString(args.procedure);
  context.event = ShortString(args.event);
  context.line = args.line;
  context.column = args.column;
  return context;
}

}  // namespace

TDataEngine& TDataEngine::Instance() {
  // A function-local static is built on the first call, and C++ makes that first construction
  // thread-safe.
  static TDataEngine engine;
  return engine;
}

TDataEngine::TDataEngine()
    : disk_files_(std::make_unique<TFileRegistry>(*this, false)),
      memory_files_(std::make_unique<TFileRegistry>(*this, true)) {
  // The default digest is computed once. SetSignature then gives the current digest the same
  // value, so both start equal.
  default_signature_digest_ = MD5(kDefaultEngineSignature);
  SetSignature(kDefaultEngineSignature);
  // Applying the limits here means MaxTableFileSize and MaxRecordCount hold values even before the
  // first Start.
  ApplyFileLimits();
  locales_ = std::make_unique<TLocaleList>();
}

TDataEngine::~TDataEngine() = default;

void TDataEngine::ApplyFileLimits() {
  const bool large = settings.large_file_support;
  max_table_file_size_ = large ? kLargeMaxTableFileSize : kMaxTableFileSize;
  max_record_count_ = large ? kLargeMaxRecordCount : kMaxRecordCount;
}

void TDataEngine::Start() {
  // A second Start while active changes nothing: no reseeding and no new limits.
  if (active_) return;
  if (IsServerEngine()) {
    // A server engine is refused before any state changes, so active_ stays false.
    throw EDatabaseError("This build of the engine contains no database server");
  }
  {
    std::lock_guard guard(random_lock_);
    // The generator is reseeded at every start under the same lock Random uses.
    random_.seed(std::random_device{}());
  }
  // The limits are applied again because the settings may have changed while the engine was
  // inactive.
  ApplyFileLimits();
  active_ = true;
}

void TDataEngine::Stop() {
  if (!active_) return;
  disk_files_->CloseAll();
  memory_files_->CloseAll();
  // Key schedules and deciphered table bytes outlive no engine run.
  TKeySchedulePool::Instance().Clear();
  active_ = false;
}

void TDataEngine::SetSignature(std::string_view signature) {
  signature_ = ShortString(signature);
  signature_digest_ = MD5(signature_);
}

// `digest` must point to at least 16 bytes, since each comparison reads a full digest.
bool TDataEngine::IsKnownSignatureDigest(const uint8_t* digest) const {
  return std::equal(signature_digest_.begin(), signature_digest_.end(), digest) ||
         std::equal(default_signature_digest_.begin(), default_signature_digest_.end(), digest);
}

uint32_t TDataEngine::Random(uint32_t range) {
  // A range of 0 returns 0, which also keeps range - 1 from wrapping to the largest uint32_t. A
  // range of 6 gives 0 to 5.
  if (range == 0) return 0;
  std::lock_guard guard(random_lock_);
  return std::uniform_int_distribution<uint32_t>(0, range - 1)(random_);
}

void TDataEngine::RaiseError(uint16_t code, const TErrorArgs& args) {
  TErrorContext context = ContextOf(code, args);
  // exchange both takes each code and clears it, so a code is attached to one error only.
  context.os_code = std::exchange(pending_os_code, 0);
  context.socket_code = std::exchange(pending_socket_code, 0);
  // The context is stored and thrown under the error lock, so two threads raising at once cannot
  // mix their contexts.
  std::lock_guard guard(error_lock_);
  error_context_ = std::move(context);
  throw ETESSILEngineError(error_context_);
}

int32_t TDataEngine::RecordOSError() {
  return RecordOSError(errno);
}

int32_t TDataEngine::RecordOSError(int os_error) {
  // The pending code is the mapped engine code, not the raw errno.
  pending_os_code = EngineCodeOfErrno(os_error);
  return pending_os_code;
}

void TDataEngine::RecordSocketError(int32_t socket_error) {
  pending_socket_code = socket_error;
}

bool TDataEngine::SharedFileExists(std::string_view name, bool in_memory) {
  return Files(in_memory).Exists(name);
}

TSharedHandle TDataEngine::CreateSharedFile(std::string_view name, bool in_memory, bool temporary,
                                            bool hidden, TExistingFile existing) {
  return Files(in_memory).Create(name, temporary, hidden, existing);
}

TSharedHandle TDataEngine::OpenSharedFile(std::string_view name, bool in_memory,
                                          TFileOptions& options) {
  return Files(in_memory).Open(name, options);
}

int32_t TDataEngine::CloseSharedFile(TBaseFile* file, bool in_memory, int32_t handle) {
  return Files(in_memory).Close(file, handle);
}

int32_t TDataEngine::RenameSharedFile(std::string_view old_name, bool in_memory,
                                      std::string_view new_name) {
  return Files(in_memory).Rename(old_name, new_name);
}

int32_t TDataEngine::DeleteSharedFile(std::string_view name, bool in_memory) {
  return Files(in_memory).Delete(name);
}

std::vector<std::string> TDataEngine::ListSharedFiles(const std::string& folder, bool in_memory) {
  if (!in_memory) return ListFolderFiles(folder);
  std::vector<std::string> names;
  for (const std::string& name : memory_files_->Names()) {
    // Taking the min keeps substr in range when a name is shorter than the folder.
    const std::string_view rest =
        std::string_view(name).substr(std::min(folder.size(), name.size()));
    const bool in_folder = CompareFileNames(name.substr(0, folder.size()), folder) == 0;
    // Only direct children are listed: with folder "data/", "data/a.tbl" gives "a.tbl", while
    // "data/sub/b.tbl" is skipped for its '/'.
    if (in_folder && rest.find('/') == std::string_view::npos) names.emplace_back(rest);
  }
  return names;
}

TDataSession* TDataEngine::CreateSession() {
  std::lock_guard guard(session_list_lock_);
  sessions_.push_back(std::make_unique<TDataSession>());
  // The list owns the session, and the returned pointer stays valid until FreeSession or
  // FreeAllSessions.
  return sessions_.back().get();
}

void TDataEngine::FreeSession(TDataSession* session) {
  std::unique_ptr<TDataSession> freed;  // destroyed after the lock is left
  std::lock_guard guard(session_list_lock_);
  auto it = std::find_if(sessions_.begin(), sessions_.end(),
                         [session](const auto& owned) { return owned.get() == session; });
  // A pointer not in the list is ignored.
  if (it == sessions_.end()) return;
  freed = std::move(*it);
  sessions_.erase(it);
}

void TDataEngine::FreeAllSessions() {
  std::vector<std::unique_ptr<TDataSession>> freed;
  std::lock_guard guard(session_list_lock_);
  // The swap empties the list under the lock. The sessions are destroyed when `freed` goes out of
  // scope, after the guard has released the lock.
  freed.swap(sessions_);
}

size_t TDataEngine::SessionCount() const {
  std::lock_guard guard(session_list_lock_);
  return sessions_.size();
}

}  // namespace tessil
