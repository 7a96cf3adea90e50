/*
 * Carries out AlterTable on a closed, exclusive cursor. The new definition is validated, the table
 * is opened exclusively, and the requested full-text settings are applied over the stored
 * parameters. Decide then picks the least work: rebuild conditions are checked first, then index
 * changes. Both the reindex and names-only paths store names, attributes and index definitions,
 * and force both headers out. Reindex copies the index file as a backup first, and discards the
 * pending writes and that backup when the fill stops or raises.
 */
#include "engine/cursors/table_restructure.h"

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_password.h"
#include "engine/core/data_session.h"
#include "engine/cursors/definition_changes.h"
#include "engine/cursors/exclusive_open.h"
#include "engine/cursors/field_constants.h"
#include "engine/cursors/index_builder.h"
#include "engine/cursors/local_cursor.h"
#include "engine/tables/data_directory.h"
#include "engine/tables/table_file_names.h"

namespace tessil {
namespace {

// Stop-word lists are compared by the text of their items alone.
std::vector<std::string> WordsOf(const TLocaleStringList& list) {
  std::vector<std::string> words;
  for (const auto& item : list)
    words.push_back(item.text);
  return words;
}

// True when the stop words, in order, and both character sets are equal.
bool SameTextParameters(const TTextIndexParameters& a, const TTextIndexParameters& b) {
  return WordsOf(a.stop_words) == WordsOf(b.stop_words) && a.space_chars == b.space_chars &&
         a.include_chars == b.include_chars;
}

}  // namespace

void TTableRestructure::Alter(TTableDefinition definition, const TTextIndexSettings& text,
                              bool no_backup) {
  // Validation runs before any open, so a bad definition raises with the table untouched; the
  // record size it returns feeds the field-constant check.
  const uint32_t record_size = ValidateTableDefinition(definition, cursor_.DisplayName());
  CheckFieldConstants(definition.fields, record_size, definition.attributes.locale_id,
                      cursor_.DisplayName());
  // One questions object serves the whole Alter, so a stop_asking answer holds for every later
  // record of a rebuild.
  questions_ = std::make_unique<TDataLossQuestions>(cursor_.Callbacks().data_lost);
  std::optional<TExclusiveOpen> open;
  open.emplace(cursor_);
  table_ = &cursor_.Table();
  TTableAttributes& attributes = definition.attributes;
  // A value of -1 keeps the table's own last auto-increment value.
  if (attributes.last_autoinc_value == -1)
    attributes.last_autoinc_value = table_->DataFile().LastAutoIncValue();
  // Settings left unset keep the table's stored full-text parameters; for example, no stop-word
  // list keeps the stored list.
  const TTextIndexParameters parameters =
      text.AppliedTo(table_->IndexFile().ReadTextIndexParameters());
  switch (Decide(definition, parameters)) {
    case TChange::kRebuild:
      Rebuild(definition, parameters, no_backup);
      break;
    case TChange::kReindex:
      Reindex(definition, no_backup);
      break;
    case TChange::kNamesOnly:
      StoreNamesAndAttributes(definition);
      // Only the headers change, so both are forced out even though no record or key was written.
      table_->WriteChanges({.force_data_header = true, .force_index_header = true});
      break;
  }
}

TTableRestructure::TChange TTableRestructure::Decide(const TTableDefinition& definition,
                                                     const TTextIndexParameters& parameters) {
  // A rebuild creates the new table with the new index definitions, so index changes need no
  // separate check then.
  if (NeedsRebuild(definition, parameters)) return TChange::kRebuild;
  return IndexesChanged(definition) ? TChange::kReindex : TChange::kNamesOnly;
}

bool TTableRestructure::NeedsRebuild(const TTableDefinition& definition,
                                     const TTextIndexParameters& parameters) {
  const TDataFile& data = table_->DataFile();
  const TTableAttributes& attributes = definition.attributes;
  if (attributes.encrypted != data.Encrypted() ||
      attributes.index_page_size != data.IndexPageSize() ||
      attributes.blob_block_size != data.BlobBlockSize() ||
      attributes.locale_id != data.LocaleID() || definition.fields.size() != data.FieldCount()) {
    // Any difference in these attributes or in the field count forces a rebuild.
    return true;
  }
  // A password kept from the table (its text unknown) fits by its digest.
  const bool password_fits = attributes.known_password != nullptr
                                 ? attributes.known_password->Fits(data.PasswordCheck())
                                 : TDataPassword(attributes.password).Fits(data.PasswordCheck());
  // An unencrypted table needs no password match.
  if (attributes.encrypted && !password_fits) return true;
  // Fields are compared by position; the counts already match, so indexing data.Fields() stays in
  // range.
  for (size_t i = 0; i < definition.fields.size(); ++i) {
    if (FieldDefinitionChanged(data.Fields()[i], definition.fields[i])) return true;
  }
  // The full-text index is filled by the record editor, which a rebuild
  // uses: a change of it rebuilds the table.
  TIndexFile& index = table_->IndexFile();
  return index.Definition(kFullTextIndex).fields != definition.full_text.fields ||
         !SameTextParameters(index.ReadTextIndexParameters(), parameters);
}

bool TTableRestructure::IndexesChanged(const TTableDefinition& definition) {
  TIndexFile& index = table_->IndexFile();
  // Index 0 is the primary one, so the table holds SecondaryIndexCount() + 1 indexes. For example,
  // 2 secondaries and 3 new definitions mean no count change.
  if (definition.indexes.size() != size_t(index.SecondaryIndexCount()) + 1) return true;
  const std::vector<TFieldDefinition>& fields = table_->DataFile().Fields();
  for (uint8_t number = 0; number < definition.indexes.size(); ++number) {
    if (IndexDefinitionChanged(index.Definition(number), definition.indexes[number], fields,
                               definition.fields)) {
      return true;
    }
  }
  return false;
}

// Shared by the names-only path and by Reindex, which calls it only after the fill completed.
void TTableRestructure::StoreNamesAndAttributes(const TTableDefinition& definition) {
  table_->DataFile().SetNamesAndAttributes(definition.fields, definition.attributes);
  TIndexFile& index = table_->IndexFile();
  for (uint8_t number = 0; number < definition.indexes.size(); ++number)
    index.SetDefinition(number, definition.indexes[number]);
}

void TTableRestructure::Reindex(const TTableDefinition& definition, bool no_backup) {
  // Pending changes are written first, so the backup copy matches the current index file.
  table_->WriteChanges();
  const TEngineSettings& settings = TDataEngine::Instance().settings;
  TDataDirectory& folder = cursor_.Directory();
  const std::string backup = folder.Folder() + StripDataExtension(table_->TableName()) +
                             settings.table_index_backup_extension;
  // The backup path is the table's name without its data extension, plus the configured index
  // backup extension; any older backup there is deleted first.
  if (!no_backup) {
    TDataEngine::Instance().DeleteSharedFile(backup, folder.InMemory());
    table_->IndexFile().CopyToFile(backup, 0, 0, {});
  }
  TIndexBuilder builder(*table_, cursor_.DisplayName(), cursor_.Callbacks(),
                        folder.Session().ProgressStep());
  bool completed = false;
  try {
    const std::vector<uint8_t> marked = RedefineIndexes(definition);
    // With nothing marked there is nothing to fill; a Fill that returns false (stopped) leaves
    // completed false.
    completed = marked.empty() || builder.Fill(marked, false);
    if (completed) {
      // Names and attributes are stored only after a completed fill, so a stop keeps the old ones.
      StoreNamesAndAttributes(definition);
      table_->WriteChanges({.force_data_header = true, .force_index_header = true});
    }
  } catch (...) {
    // Any error drops the pending writes, so the table stays as it was, and the backup is removed
    // before rethrowing.
    table_->AbandonWrite();
    if (!no_backup) TDataEngine::Instance().DeleteSharedFile(backup, folder.InMemory());
    throw;
  }
  if (completed) return;
  // A stopped fill is undone the same way, without raising.
  table_->AbandonWrite();
  if (!no_backup) TDataEngine::Instance().DeleteSharedFile(backup, folder.InMemory());
}

std::vector<uint8_t> TTableRestructure::RedefineIndexes(const TTableDefinition& definition) {
  TIndexFile& index = table_->IndexFile();
  // This builder is used only to free trees.
  TIndexBuilder builder(*table_, cursor_.DisplayName(), cursor_.Callbacks(), 0);
  const auto old_count = uint8_t(index.SecondaryIndexCount());
  const auto new_count = uint8_t(definition.indexes.size() - 1);
  // Indexes beyond the new count are freed from the highest down; for example, going from 4
  // secondaries to 2 frees numbers 4 and 3.
  for (uint8_t number = old_count; number > new_count; --number) {
    builder.FreeTree(number);
    index.SetDefinition(number, TIndexDefinition{});
  }
  const std::vector<TFieldDefinition> old_fields = table_->DataFile().Fields();
  std::vector<uint8_t> marked;
  // An index that is new (beyond old_count) or changed is emptied, redefined and marked for
  // filling; an unchanged one keeps its tree.
  for (uint8_t number = 0; number <= new_count; ++number) {
    if (number <= old_count &&
        !IndexDefinitionChanged(index.Definition(number), definition.indexes[number], old_fields,
                                definition.fields)) {
      continue;
    }
    builder.FreeTree(number);
    index.SetDefinition(number, definition.indexes[number]);
    marked.push_back(number);
  }
  return marked;
}

}  // namespace tessil
