// TLocalCursor: opening and closing, the current index, the read bracket and
// synchronising with changes made by others.
#include "engine/cursors/local_cursor.h"

#include <algorithm>
#include <utility>

#include "consts/error_codes.h"
#include "engine/core/data_session.h"
#include "engine/cursors/table_definition_of.h"
#include "engine/tables/data_directory.h"

namespace tessil {

TLocalCursor::TLocalCursor(TDataDirectory& directory) : TDataCursor(directory) {}

TLocalCursor::~TLocalCursor() {
  try {
    CloseCursor();
  } catch (const std::exception&) {
    // The cursor goes away either way; the folder closes what stays open.
  }
}

void TLocalCursor::OpenCursor() {
  if (IsOpen()) return;
  OpenTable();
  try {
    LoadFields();
    range_ = {};
    SetFlags(true, true);
    if (Options().open_only) return;
    SelectIndex(Options().natural_order_on_open ? kNaturalOrder : kPrimaryIndex);
    MoveToBeginning();
  } catch (...) {
    CloseCursor();
    throw;
  }
}

void TLocalCursor::OpenTable() {
  const TCursorOptions& options = Options();
  TDataTable& table = Directory().OpenTableByName(TableName(),
                                                  {.exclusive = options.exclusive,
                                                   .read_only = options.read_only,
                                                   .temporary = options.temporary},
                                                  DisplayName());
  table_ = &table;
  // The folder stays while the cursor is open, whoever else closes it.
  Directory().AddUse();
  // A shared table without a lock slot could only be opened for reading.
  const bool read_only_on_disk = !table.Exclusive() && table.LockSlot() == nullptr;
  SetOpen(true, read_only_on_disk);
  // Open from here on: closing the cursor removes the watcher.
  table.AddRollbackWatcher(this);
  if (table.ReadOnly() || read_only_on_disk) MutableOptions().read_only = true;
  RememberChangeCounts();
}

void TLocalCursor::LoadFields() {
  TDataFile& data = table_->DataFile();
  SetFields(data.Fields(), data.RecordSize());
  current_.assign(data.RecordSize(), 0);
}

void TLocalCursor::CloseCursor() {
  if (!IsOpen()) return;
  // The shared table may stay open for others: an open edit's lock goes now.
  if (edit_lock_ != 0) UnlockQuietly(std::exchange(edit_lock_, 0));
  edit_slot_ = 0;
  lock_copy_.clear();
  blobs_.Clear();
  TDataTable* table = std::exchange(table_, nullptr);
  table->RemoveRollbackWatcher(this);
  walker_.reset();
  spot_ = {};
  between_ = false;
  physical_ = 0;
  range_ = {};
  filters_.clear();
  LeaveVisibleSetMode();
  current_.clear();
  bracket_depth_ = 0;
  table_bracket_ = false;
  SetOpen(false);
  TDataDirectory& folder = Directory();
  try {
    folder.CloseTableObject(*table);
  } catch (...) {
    folder.Session().CloseDatabase(&folder);
    throw;
  }
  folder.Session().CloseDatabase(&folder);
}

void TLocalCursor::SelectIndex(uint8_t number) {
  spot_ = {};
  between_ = false;
  physical_ = 0;
  range_ = {};
  if (number == kNaturalOrder) {
    walker_.reset();
    SetIndex(kNaturalOrder, {}, nullptr);
    return;
  }
  TIndexFile& index = table_->IndexFile();
  const TIndexDefinition& description = index.Definition(number);
  auto keys = std::make_unique<TCursorKeys>(description, table_->DataFile());
  walker_ = std::make_unique<TIndexWalker>(index, number, *keys);
  SetIndex(number, description, std::move(keys));
}

uint32_t TLocalCursor::SecondaryIndexCount() const {
  return table_->IndexFile().SecondaryIndexCount();
}

const TIndexDefinition& TLocalCursor::IndexDescription(uint8_t number) const {
  if (!table_->IndexFile().IsDefined(number))
    RaiseError(TESSIL_OUTOFRANGE, {}, std::to_string(number));
  return table_->IndexFile().Definition(number);
}

std::string TLocalCursor::TableDescription() const {
  return table_->DataFile().Description();
}

uint32_t TLocalCursor::LocaleID() const {
  return table_->DataFile().LocaleID();
}

TTableDefinition TLocalCursor::TableDefinition() const {
  return TableDefinitionOf(*table_, Directory().Session());
}

bool TLocalCursor::NeedsBracket() const {
  // Nobody else can change an exclusive table or one only readable on disk.
  return table_ != nullptr && !table_->Exclusive() && !ReadOnlyOnDisk();
}

TLocalCursor::TChangeCounts TLocalCursor::TableChangeCounts() const {
  return {table_->DataFile().ChangeCounter(), table_->IndexFile().ChangeCounter(),
          table_->BlobFile() != nullptr ? table_->BlobFile()->ChangeCounter() : 0};
}

void TLocalCursor::RememberChangeCounts() {
  seen_changes_ = TableChangeCounts();
}

bool TLocalCursor::ChangeCountsMoved() const {
  return seen_changes_ != TableChangeCounts();
}

void TLocalCursor::BeginRead() {
  if (bracket_depth_++ > 0 || !NeedsBracket()) return;
  try {
    bool changed = false;
    if (table_->SessionSettings().strict_change_detection) {
      // A table bracket that fails to begin has ended itself already.
      changed = table_->BeginRead();
      table_bracket_ = true;
    }
    if (changed || ChangeCountsMoved()) SyncWithTable();
  } catch (...) {
    EndRead();
    throw;
  }
}

void TLocalCursor::EndRead() {
  if (--bracket_depth_ > 0 || !NeedsBracket()) return;
  // What the bracket began, whatever the session's setting says by now.
  if (std::exchange(table_bracket_, false)) {
    table_->EndRead();
  } else {
    // The read lock that a cache miss of this operation took.
    table_->ReleaseMissReadLock();
  }
}

void TLocalCursor::RefreshCursor() {
  if (!NeedsBracket()) return;
  TReadBracket bracket(*this);
  // As the strict check does, whatever the session's setting.
  const bool changed = table_->BeginRead();
  try {
    if (changed || ChangeCountsMoved()) SyncWithTable();
  } catch (...) {
    table_->EndRead();
    throw;
  }
  table_->EndRead();
}

void TLocalCursor::SyncWithTable() {
  for (int attempt = 0;; ++attempt) {
    try {
      // The counts as they are before the bitmaps are built: a change that
      // comes in while they are built (a long scan lets writers in) makes
      // the next operation build them again.
      const TChangeCounts counts = TableChangeCounts();
      ComputeRangeOrdinals();
      // Others changed the table: every bitmap may be out of date.
      if (visible_mode_ && counts != seen_changes_) RebuildVisibleSet();
      Reposition();
      // Only now: after a failure the counters still differ, and the next
      // operation synchronises again.
      seen_changes_ = counts;
      return;
    } catch (const TIndexFile::TTableChanged&) {
      // The caches went while finding the place; the read lock now held
      // keeps them from going again.
      if (attempt == kMaxRestarts) table_->IndexFile().RaiseIndexCorrupt();
    }
  }
}

void TLocalCursor::Reposition() {
  ++repositions_;
  if (AtBeginning() && AtEnd()) {
    // Nowhere stays nowhere: the next move starts from an end.
    spot_ = {};
    return;
  }
  if (AtBeginning() || AtEnd()) {
    if (visible_mode_) {
      // Finding the first visible entry can mean a long walk, which a
      // cursor that only counts never needs: the next move finds it.
      spot_ = {};
      between_ = false;
      return;
    }
    const bool at_end = AtEnd();
    at_end ? GoLast() : GoFirst();
    if (!(AtBeginning() && AtEnd())) SetFlags(!at_end, at_end);
    return;
  }
  if (InNaturalOrder()) {
    const uint32_t last = table_->DataFile().NextRecordNumber() - 1;
    if (last == 0) return SetNowhere();
    physical_ = std::min(physical_, last);
    // A record the filters now leave out keeps its place: the next move
    // goes on from it, and reading it skips to the next one.
    if (visible_mode_ && visible_count_ == 0) SetNowhere();
    return;
  }
  if (!spot_.Valid()) return SetNowhere();
  const bool was_between = between_;
  TIndexSpot found;
  bool exact = false;
  const bool inside = SeekInRange(spot_.key.data(), found, exact);
  if (!found.Valid()) return SetNowhere();
  StandOn(std::move(found));
  // The record stood on went away, or had gone before: the cursor is in the
  // gap before the next.
  between_ = inside && (!exact || was_between);
  if (!inside) SetFlags(false, true);
}

}  // namespace tessil
