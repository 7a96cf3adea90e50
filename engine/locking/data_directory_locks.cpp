#include "engine/locking/data_directory_locks.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/utf8.h"
#include "engine/locking/lock_file_list.h"
#include "platform/file_name.h"

namespace tessil {
namespace {

// An existing lock file may be held exclusively for a moment by the process
// that creates it.
constexpr int kOpenAttempts = 11;
constexpr std::chrono::milliseconds kOpenRetryPause{100};

// How the list stores a name: blanks trimmed, at most a short string.
std::string ListName(std::string_view name) {
  return ShortString(TrimFileName(name));
}

}  // namespace

TDataDirectoryLocks::TDataDirectoryLocks(const std::string& folder, bool in_memory,
                                         std::string display_name)
    : display_name_(std::move(display_name)),
      layout_(TLockLayout::OfEngine()),
      transactions_{layout_.DatabaseTransactionStart(), TLockLayout::kReservedSlots,
                    TLockFlag::kTrans},
      regions_{layout_.DatabaseRegionStart(), TLockLayout::kDatabaseRegionSize, TLockFlag::kWrite} {
  lock_file_.SetFileName(folder + TDataEngine::Instance().settings.lock_file_name);
  lock_file_.SetInMemory(in_memory);
}

TDataDirectoryLocks::~TDataDirectoryLocks() {
  for (TDatabaseLock* lock : {&transactions_, &regions_}) {
    if (lock->held) DropDatabaseLock(*lock);
  }
  for (const auto& entry : entries_)
    entry->ReleaseAll();
}

void TDataDirectoryLocks::OpenLockFile(const TTableLister& list_tables) {
  if (!lock_file_.Exists()) CreateLockFile(list_tables);
  // Also when the creation failed: another process may have won the race.
  if (lock_file_.Exists()) OpenExistingLockFile();
  locking_disabled_ = !lock_file_.IsOpen() || lock_file_.Options().read_only_forced;
  if (!lock_file_.IsOpen() || list_counter_) return;
  TRangeLockGuard read = LockListForReading();
  ReadTableList();
  ReleaseListLock(read, TESSIL_LOCKREADUNLOCK);
}

void TDataDirectoryLocks::CreateLockFile(const TTableLister& list_tables) {
  bool created = false;
  try {
    std::vector<std::string> names;
    for (const std::string& name : list_tables()) {
      // Tables beyond the last slot are refused when they are first used.
      if (names.size() < TLockLayout::kMaxTables) names.push_back(ListName(name));
    }
    lock_file_.Options() = {.hidden_attribute = true};
    lock_file_.CreateNew();
    created = true;
    lock_file_list::Write(lock_file_, 0, names);
    lock_file_.Close();
  } catch (const ETESSILEngineError&) {
    lock_file_.Close();
    // A half-written file would read as damaged; the next opener rebuilds it.
    if (created)
      TDataEngine::Instance().DeleteSharedFile(lock_file_.FileName(), lock_file_.InMemory());
  }
}

void TDataDirectoryLocks::OpenExistingLockFile() {
  for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
    try {
      lock_file_.Options() = {.hidden_attribute = true};
      lock_file_.Open();
      return;
    } catch (const ETESSILEngineError&) {
      if (attempt < kOpenAttempts) std::this_thread::sleep_for(kOpenRetryPause);
    }
  }
}

TRangeLockGuard TDataDirectoryLocks::LockListForReading() {
  if (locking_disabled_) return {};
  const int64_t region = layout_.LockFileRegion();
  const uint32_t slot = TLockRetry::ForLockFile().LockRandomByte(lock_file_, region);
  if (slot == 0) Raise(TESSIL_LOCKREADLOCK);
  return TRangeLockGuard(lock_file_, TLockLayout::ReadByte(region, slot), 1);
}

TRangeLockGuard TDataDirectoryLocks::LockListForWriting() {
  if (locking_disabled_) return {};
  const int64_t region = layout_.LockFileRegion();
  if (!TLockRetry::ForLockFile().LockRegion(lock_file_, region, TLockLayout::kRegionSize)) {
    Raise(TESSIL_LOCKWRITELOCK);
  }
  return TRangeLockGuard(lock_file_, region, TLockLayout::kRegionSize);
}

void TDataDirectoryLocks::ReleaseListLock(TRangeLockGuard& lock, uint16_t code) {
  if (!lock.Release()) Raise(code);
}

void TDataDirectoryLocks::ReadTableList() {
  std::lock_guard access(lock_file_.AccessGuard());
  const int32_t counter = lock_file_list::ReadCounter(lock_file_, display_name_);
  if (list_counter_ == counter) return;
  std::vector<std::string> names = lock_file_list::ReadNames(lock_file_, display_name_);
  // Slots already known keep their tables; only the names beyond them are new.
  for (size_t i = entries_.size(); i < names.size(); ++i)
    AppendEntry(std::move(names[i]));
  list_counter_ = counter;
}

void TDataDirectoryLocks::WriteTableList() {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const auto& entry : entries_)
    names.push_back(entry->TableName());
  const int32_t counter = lock_file_list::NextCounter(list_counter_.value_or(0));
  lock_file_list::Write(lock_file_, counter, names);
  lock_file_.Flush();
  list_counter_ = counter;
}

TDataTableLocks& TDataDirectoryLocks::FindTableSlot(std::string_view name) {
  std::string key = ListName(name);
  TRangeLockGuard write = LockListForWriting();
  if (!locking_disabled_) ReadTableList();
  TDataTableLocks* entry = FindEntry(key);
  if (entry == nullptr) entry = &AddTable(std::move(key));
  ReleaseListLock(write, TESSIL_LOCKWRITEUNLOCK);
  return *entry;
}

TDataTableLocks* TDataDirectoryLocks::FindEntry(std::string_view name) const {
  for (const auto& entry : entries_) {
    if (CompareFileNames(TrimFileName(entry->TableName()), name) == 0) return entry.get();
  }
  return nullptr;
}

TDataTableLocks& TDataDirectoryLocks::AppendEntry(std::string name) {
  const auto slot = static_cast<int32_t>(entries_.size() + 1);
  entries_.push_back(std::make_unique<TDataTableLocks>(*this, slot, std::move(name)));
  TDataTableLocks& entry = *entries_.back();
  for (const TDatabaseLock* lock : {&transactions_, &regions_}) {
    if (lock->held) entry.SetFlag(lock->flag, true);
  }
  return entry;
}

TDataTableLocks& TDataDirectoryLocks::AddTable(std::string name) {
  if (entries_.size() >= TLockLayout::kMaxTables) Raise(TESSIL_DATABASEFULL);
  TDataTableLocks& entry = AppendEntry(std::move(name));
  if (locking_disabled_) return entry;
  try {
    WriteTableList();
  } catch (const ETESSILEngineError&) {
    entries_.pop_back();
    throw;
  }
  return entry;
}

void TDataDirectoryLocks::LockDatabaseTransactions() {
  LockDatabase(transactions_, TLockRetry::ForTransactions());
}

void TDataDirectoryLocks::UnlockDatabaseTransactions() {
  UnlockDatabase(transactions_);
}

void TDataDirectoryLocks::WriteLockDatabase() {
  LockDatabase(regions_, TLockRetry::ForTableWrites());
}

void TDataDirectoryLocks::UnwriteLockDatabase() {
  UnlockDatabase(regions_);
}

void TDataDirectoryLocks::LockDatabase(TDatabaseLock& lock, const TLockRetry& retry) {
  if (locking_disabled_ || lock.held) return;
  if (!retry.LockRegion(lock_file_, lock.offset, lock.length)) Raise(TESSIL_TRANSLOCK);
  lock.held = true;
  for (const auto& entry : entries_)
    entry->SetFlag(lock.flag, true);
}

void TDataDirectoryLocks::UnlockDatabase(TDatabaseLock& lock) {
  if (lock.held && !DropDatabaseLock(lock)) Raise(TESSIL_TRANSUNLOCK);
}

bool TDataDirectoryLocks::DropDatabaseLock(TDatabaseLock& lock) {
  lock.held = false;
  for (const auto& entry : entries_)
    entry->SetFlag(lock.flag, false);
  return lock_file_.SetRangeLock(false, lock.length, lock.offset);
}

void TDataDirectoryLocks::Raise(uint16_t code) const {
  TDataEngine::Instance().RaiseError(code, {.database = display_name_});
}

}  // namespace tessil
