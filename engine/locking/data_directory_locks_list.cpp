// TDataDirectoryLocks: the table list of the lock file, and the slots it gives.
#include <mutex>
#include <utility>

#include "consts/error_codes.h"
#include "engine/core/utf8.h"
#include "engine/locking/data_directory_locks.h"
#include "engine/locking/lock_file_list.h"
#include "platform/file_name.h"

namespace tessil {
namespace {

// How the list stores a name: blanks trimmed, at most a short string.
std::string ListName(std::string_view name) {
  return ShortString(TrimFileName(name));
}

}  // namespace

bool TDataDirectoryLocks::ReadTableList() {
  std::lock_guard access(lock_file_.AccessGuard());
  lock_file_list::TListImage list(lock_file_, display_name_);
  if (!list.IsWritten()) return false;
  const int32_t counter = list.Counter();
  if (list_counter_ == counter) return true;
  std::vector<std::string> names = list.Names();
  for (size_t i = 0; i < names.size(); ++i) {
    if (i == entries_.size()) {
      AppendEntry(std::move(names[i]));
    } else if (entries_[i]->TableName() != names[i]) {
      // The slot's table was gone and another one took it.
      entries_[i]->table_name_ = std::move(names[i]);
    }
  }
  list_counter_ = counter;
  return true;
}

void TDataDirectoryLocks::WriteTableList(int32_t counter, bool flush) {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const auto& entry : entries_)
    names.push_back(entry->TableName());
  lock_file_list::Write(lock_file_, counter, names);
  if (flush) lock_file_.Flush();
  list_counter_ = counter;
}

void TDataDirectoryLocks::BuildTableList() {
  for (const std::string& name : tables_.list()) {
    // Tables beyond the last slot get one when they are first used.
    if (entries_.size() < TLockLayout::kMaxTables) AppendEntry(ListName(name));
  }
  // No need to wait for the device: should the machine stop first, nobody
  // holds a slot afterwards, and the list is built again.
  WriteTableList(0, false);
}

TDataTableLocks& TDataDirectoryLocks::FindTableSlot(std::string_view name) {
  std::string key = ListName(name);
  if (locking_disabled_) {
    TDataTableLocks* entry = FindEntry(key);
    return entry != nullptr ? *entry : AddTable(std::move(key));
  }
  // The list is read again even for a name known here: its slot may have
  // gone to another table since.
  TListLock read = LockListForReading();
  ReadTableList();
  TDataTableLocks* entry = FindEntry(key);
  read.Release();
  if (entry != nullptr) return *entry;
  if (read_only_) return UnlistedEntry(std::move(key));
  TListLock write = LockListForWriting();
  ReadTableList();
  entry = FindEntry(key);
  if (entry == nullptr) entry = &AddTable(std::move(key));
  write.Release();
  return *entry;
}

TDataTableLocks& TDataDirectoryLocks::UnlistedEntry(std::string name) {
  for (const auto& unlisted : unlisted_) {
    if (unlisted->Slot() == 0 && CompareFileNames(unlisted->TableName(), name) == 0) {
      return *unlisted;
    }
  }
  unlisted_.push_back(std::make_unique<TDataTableLocks>(*this, 0, std::move(name)));
  return *unlisted_.back();
}

int64_t TDataDirectoryLocks::LockListWhileUnlisted(TDataTableLocks& entry) {
  TListLock read = LockListForReading();
  ReadTableList();
  if (const TDataTableLocks* listed = FindEntry(entry.TableName())) {
    entry.slot_ = listed->Slot();
    read.Release();
    return 0;
  }
  // Nobody can list the name, and so write the table, while it is held.
  return read.Keep();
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
  const bool appended = entries_.size() < TLockLayout::kMaxTables;
  TDataTableLocks* entry = nullptr;
  if (appended) {
    entry = &AppendEntry(std::move(name));
  } else if (!locking_disabled_) {
    entry = FindReusableSlot();
  }
  if (entry == nullptr) Raise(TESSIL_DATABASEFULL);
  if (locking_disabled_) return *entry;
  std::string replaced = appended ? std::string() : std::exchange(entry->table_name_, name);
  try {
    WriteTableList(lock_file_list::NextCounter(list_counter_.value_or(0)), true);
  } catch (const ETESSILEngineError&) {
    if (appended) {
      entries_.pop_back();
    } else {
      entry->table_name_ = std::move(replaced);
    }
    throw;
  }
  return *entry;
}

TDataTableLocks* TDataDirectoryLocks::FindReusableSlot() {
  for (const auto& entry : entries_) {
    if (!tables_.exists(entry->TableName()) && NobodyLocks(*entry)) return entry.get();
  }
  return nullptr;
}

bool TDataDirectoryLocks::NobodyLocks(const TDataTableLocks& entry) {
  // One try each, without waiting: any lock in the slot, by this process or
  // another, keeps it. No new one can come: a table whose files are gone
  // cannot be opened, and a new table gets its slot under the list's write
  // lock, held here.
  const int64_t region = layout_.TableRegion(entry.Slot());
  if (!lock_file_.SetRangeLock(true, TLockLayout::kRegionSize, region)) return false;
  TRangeLockGuard region_lock(lock_file_, region, TLockLayout::kRegionSize);
  const int64_t trans = layout_.TransactionByte(entry.Slot());
  if (!lock_file_.SetRangeLock(true, 1, trans)) return false;
  TRangeLockGuard trans_lock(lock_file_, trans, 1);
  return true;
}

}  // namespace tessil
