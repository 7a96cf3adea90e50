/*
 * Forwards each operation to the engine's shared-file calls or to the TBaseFile that is held, and
 * turns every negative code or short transfer into Raise with the display name. Open and CreateNew
 * get a file pointer and a handle through Attach, and Close and the destructor give them back, so
 * each object holds at most one handle.
 */
#include "engine/files/engine_file.h"

#include <cerrno>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/files/file_registry.h"

namespace tessil {

TEngineFile::~TEngineFile() {
  // Gives back a handle the caller never closed, so the shared file's open count can reach zero.
  if (file_ != nullptr) TDataEngine::Instance().CloseSharedFile(file_, in_memory_, handle_);
}

void TEngineFile::Raise(uint16_t code) const {
  TDataEngine::Instance().RaiseError(code, {.table = GetDisplayName()});
}

void TEngineFile::Attach(TBaseFile* file, int32_t handle) {
  // The registry returns a failure as a negated engine code. Raise does not return, so a failed
  // open leaves file_, handle_ and is_open_ as they were.
  if (handle < 0) Raise(static_cast<uint16_t>(-handle));
  file_ = file;
  handle_ = handle;
  is_open_ = true;
}

void TEngineFile::Open() {
  // Cleared first because the registry copies these options into a closed shared file and writes
  // the actual access back into them.
  options_.read_only_forced = false;
  const TSharedHandle shared =
      TDataEngine::Instance().OpenSharedFile(file_name_, in_memory_, options_);
  Attach(shared.file, shared.handle);
}

void TEngineFile::Close() {
  if (file_ != nullptr) TDataEngine::Instance().CloseSharedFile(file_, in_memory_, handle_);
  file_ = nullptr;
  handle_ = 0;
  is_open_ = false;
}

void TEngineFile::CreateNew() {
  const TSharedHandle shared = TDataEngine::Instance().CreateSharedFile(
      file_name_, in_memory_, options_.temporary_attribute, options_.hidden_attribute, existing_);
  // The shared Create writes nothing back into options_, so the access of the new, exclusively
  // opened file is set here.
  options_.read_only = false;
  options_.read_only_forced = false;
  Attach(shared.file, shared.handle);
}

void TEngineFile::Delete() {
  const int32_t result = TDataEngine::Instance().DeleteSharedFile(file_name_, in_memory_);
  if (result < 0) Raise(static_cast<uint16_t>(-result));
}

void TEngineFile::Rename(const std::string& new_name) {
  const int32_t result = TDataEngine::Instance().RenameSharedFile(file_name_, in_memory_, new_name);
  if (result < 0) Raise(static_cast<uint16_t>(-result));
  file_name_ = new_name;
}

bool TEngineFile::Exists() const {
  return TDataEngine::Instance().SharedFileExists(file_name_, in_memory_);
}

int32_t TEngineFile::ReadBytes(void* buffer, int32_t count, bool short_read_allowed) {
  if (file_ == nullptr) Raise(TESSIL_READERR);
  const int32_t read = file_->Read(handle_, buffer, count);
  // A negative count is a failure, and so is a count below the request unless the caller allows
  // it, as at the end of the file.
  if (read < 0 || (read < count && !short_read_allowed)) Raise(TESSIL_READERR);
  return read;
}

void TEngineFile::WriteBytes(const void* buffer, int32_t count) {
  if (file_ == nullptr) Raise(TESSIL_WRITEERR);
  if (file_->Write(handle_, buffer, count) != count) Raise(TESSIL_WRITEERR);
}

int64_t TEngineFile::Seek(TSeekOrigin origin, int64_t offset) {
  if (file_ == nullptr) Raise(TESSIL_READERR);
  const int64_t position = file_->Seek(handle_, origin, offset);
  if (position < 0) Raise(TESSIL_READERR);
  return position;
}

int64_t TEngineFile::Size() {
  if (file_ == nullptr) Raise(TESSIL_READERR);
  const int64_t size = file_->Size();
  if (size < 0) Raise(TESSIL_READERR);
  return size;
}

void TEngineFile::Flush() {
  if (file_ != nullptr && !file_->Flush()) Raise(TESSIL_WRITEERR);
}

bool TEngineFile::SetRangeLock(bool lock, int64_t length, int64_t offset) {
  if (file_ == nullptr) return false;
  // Lock refusals return false and do not raise, so a caller can try again.
  return lock ? file_->LockRange(length, offset) : file_->UnlockRange(length, offset);
}

bool TEngineFile::AbsorbRangeLocks(int64_t length, int64_t offset,
                                   const std::vector<int64_t>& owned) {
  return file_ != nullptr && file_->AbsorbRangeLocks(length, offset, owned);
}

bool TEngineFile::UnlockRangeExcept(int64_t length, int64_t offset,
                                    const std::vector<int64_t>& kept) {
  return file_ != nullptr && file_->UnlockRangeExcept(length, offset, kept);
}

}  // namespace tessil
