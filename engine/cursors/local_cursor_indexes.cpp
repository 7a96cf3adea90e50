// TLocalCursor: adding and deleting indexes of the open, exclusive table.
// Every change happens in the caches and reaches the files in one journaled
// write at its end, so a build that stops, fails or dies part-way leaves
// the table with the indexes and records it had.
#include <algorithm>

#include "consts/error_codes.h"
#include "engine/core/data_session.h"
#include "engine/core/names.h"
#include "engine/core/utf8.h"
#include "engine/cursors/index_builder.h"
#include "engine/cursors/local_cursor.h"
#include "engine/storage/field_definition.h"
#include "engine/tables/data_directory.h"

namespace tessil {

void TLocalCursor::AddPrimaryIndex(TIndexDefinition definition, bool drop_duplicates) {
  CommitBeforeTableOperation();
  RequireExclusiveWritable(true);
  TIndexFile& file = table_->IndexFile();
  if (file.Definition(kPrimaryIndex) != RecordIDIndex()) {
    RaiseError(TESSIL_PRIMARYKEYREDEFINE, {}, kPrimaryIndexDisplayName);
  }
  if (definition.fields.size() > kMaxIndexFields) RaiseError(TESSIL_INDEXLIMIT);
  definition.name.clear();
  definition.unique = true;
  definition.full_text = false;
  definition.key_size = KeySizeOf(definition, table_->DataFile().Fields(),
                                  table_->DataFile().IndexPageSize(), DisplayName());
  BuildIndex(kPrimaryIndex, definition, drop_duplicates);
}

void TLocalCursor::AddSecondaryIndex(TIndexDefinition definition, bool drop_duplicates) {
  CommitBeforeTableOperation();
  RequireExclusiveWritable(true);
  TIndexFile& file = table_->IndexFile();
  const uint8_t count = file.SecondaryIndexCount();
  if (count >= kMaxSecondaryIndexes || definition.fields.size() > kMaxIndexFields) {
    RaiseError(TESSIL_INDEXLIMIT);
  }
  definition.name = std::string(Utf8Prefix(TrimBlanks(definition.name), kMaxNameLength));
  if (definition.name.empty()) RaiseError(TESSIL_INDEXNAMEREQUIRED);
  if (!IsValidObjectName(definition.name)) RaiseError(TESSIL_INVALIDINDEXNAME, {}, definition.name);
  for (uint8_t index = 1; index <= count; ++index) {
    if (SameName(file.Definition(index).name, definition.name))
      RaiseError(TESSIL_INDEXEXISTS, {}, definition.name);
  }
  definition.full_text = false;
  definition.key_size = KeySizeOf(definition, table_->DataFile().Fields(),
                                  table_->DataFile().IndexPageSize(), DisplayName());
  BuildIndex(uint8_t(count + 1), definition, drop_duplicates);
}

void TLocalCursor::BuildIndex(uint8_t slot, const TIndexDefinition& definition,
                              bool drop_duplicates) {
  const uint8_t current = IndexNumber();
  // What was there before is on disk: a stop goes back to exactly that.
  table_->WriteChanges();
  TIndexBuilder builder(*table_, DisplayName(), Callbacks(), Directory().Session().ProgressStep());
  bool completed = false;
  try {
    builder.FreeTree(slot);
    table_->IndexFile().SetDefinition(slot, definition);
    completed = builder.Fill({slot}, drop_duplicates);
    if (completed) table_->WriteChanges({.force_data_header = true, .force_index_header = true});
  } catch (...) {
    table_->AbandonWrite();
    RestartOnIndex(current);
    throw;
  }
  if (!completed) table_->AbandonWrite();
  RestartOnIndex(current);
}

void TLocalCursor::DeleteIndex(const std::string& name) {
  RequireExclusiveWritable(true);
  TIndexFile& file = table_->IndexFile();
  const uint8_t count = file.SecondaryIndexCount();
  const std::string_view wanted = TrimBlanks(name);
  uint8_t found = kNaturalOrder;
  for (uint8_t index = 0; index <= count && found == kNaturalOrder; ++index) {
    if (SameName(TrimBlanks(file.Definition(index).name), wanted)) found = index;
  }
  if (found == kNaturalOrder) RaiseError(TESSIL_INVALIDINDEXNAME, {}, name);
  RemoveIndexes({found});
}

void TLocalCursor::DeleteAllIndexes() {
  RequireExclusiveWritable(true);
  std::vector<uint8_t> indexes;
  for (uint8_t index = table_->IndexFile().SecondaryIndexCount(); index > 0; --index)
    indexes.push_back(index);
  indexes.push_back(kPrimaryIndex);
  RemoveIndexes(indexes);
}

void TLocalCursor::RemoveIndexes(const std::vector<uint8_t>& indexes) {
  // Removing drops the caches, which inside a transaction hold its
  // unwritten changes.
  CommitBeforeTableOperation();
  table_->WriteChanges();
  TIndexBuilder builder(*table_, DisplayName(), Callbacks(), Directory().Session().ProgressStep());
  try {
    for (const uint8_t index : indexes)
      builder.RemoveIndex(index);
    table_->WriteChanges({.force_data_header = true, .force_index_header = true});
    // Cached pages of the indexes that moved down a slot still carry their
    // old number.
    table_->DiscardCaches(false, false, false);
  } catch (...) {
    table_->AbandonWrite();
    RestartOnIndex(kPrimaryIndex);
    throw;
  }
  RestartOnIndex(kPrimaryIndex);
}

void TLocalCursor::RestartOnIndex(uint8_t number) {
  const bool defined = number == kNaturalOrder || table_->IndexFile().IsDefined(number);
  SelectIndex(defined ? number : kPrimaryIndex);
  RememberChangeCounts();
  // The operation may have taken records away, and the range went.
  if (visible_mode_) {
    TReadBracket bracket(*this);
    Retrying([&] { RebuildVisibleSet(); });
  }
  MoveToBeginning();
}

}  // namespace tessil
