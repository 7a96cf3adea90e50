/*
 * Builds index trees in bulk and removes indexes from a table's index file. Fill reads every live
 * slot once, builds each marked index's key, sorts the keys per index, finds unique-key clashes in
 * record order, deletes the records it may drop and bulk loads the rest. RemoveIndex frees a tree;
 * a secondary slot is closed up, while the primary index reverts to the RecordID index and is
 * refilled.
 */
#include "engine/cursors/index_builder.h"

#include <algorithm>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/cursors/record_editor.h"
#include "engine/index/index_bulk_load.h"
#include "engine/index/index_layout.h"
#include "engine/storage/record_prefix.h"

namespace tessil {

TIndexBuilder::TIndexBuilder(TDataTable& table, std::string display_name,
                             const TCursorCallbacks& callbacks, int progress_step)
    : table_(table),
      display_name_(std::move(display_name)),
      callbacks_(callbacks),
      progress_step_(progress_step),
      questions_(callbacks.data_lost) {}

void TIndexBuilder::FreeTree(uint8_t index) {
  TIndexFile& file = table_.IndexFile();
  const uint32_t root = file.RootPage(index);
  if (root == 0) return;
  FreeSubtree(index, root, 1);
  file.SetRootPage(index, 0);
}

// Pointers are gathered and the page freed inside the block, so its pin ends before recursing.
// Descent past kMaxTreeDepth raises index corruption.
void TIndexBuilder::FreeSubtree(uint8_t index, uint32_t page_number, uint32_t depth) {
  TIndexFile& file = table_.IndexFile();
  if (depth > kMaxTreeDepth) file.RaiseIndexCorrupt();
  std::vector<uint32_t> children;
  {
    TPinnedPage page = file.ReadPage(index, page_number);
    if (!page->IsLeaf()) {
      for (uint32_t entry = 0; entry < page->EntryCount(); ++entry)
        children.push_back(page->Pointer(entry));
    }
    file.FreePage(*page);
  }
  for (const uint32_t child : children)
    FreeSubtree(index, child, depth + 1);
}

void TIndexBuilder::RemoveIndex(uint8_t index) {
  TIndexFile& file = table_.IndexFile();
  if (index == kPrimaryIndex) {
    if (file.Definition(kPrimaryIndex) == RecordIDIndex()) return;
    FreeTree(kPrimaryIndex);
    file.SetDefinition(kPrimaryIndex, RecordIDIndex());
    // RecordIDs are unique: nothing can violate the rebuilt index.
    Fill({kPrimaryIndex}, false);
    return;
  }
  FreeTree(index);
  const uint8_t last = file.SecondaryIndexCount();
  // Removing slot 1 of 3 secondary indexes moves 2 to 1 and 3 to 2, then clears slot 3.
  for (uint8_t slot = index; slot < last; ++slot) {
    file.SetRootPage(slot, file.RootPage(slot + 1));
    file.SetDefinition(slot, file.Definition(slot + 1));
  }
  file.SetRootPage(last, 0);
  file.SetDefinition(last, TIndexDefinition{});
}

bool TIndexBuilder::Fill(const std::vector<uint8_t>& marked, bool drop_duplicates) {
  // Progress counts each record slot read and each key inserted.
  const uint64_t slot_count = table_.DataFile().NextRecordNumber() - 1;
  // One step per slot for the read plus one per slot for each marked index: 100 slots and 2
  // indexes give 300.
  TRecordProgress progress(callbacks_.progress, progress_step_, slot_count * (marked.size() + 1));
  std::vector<uint32_t> slots;
  std::vector<TSortedKeys> sorted = CollectKeys(marked, slots, progress);
  std::vector<bool> violator(slots.size(), false);
  // A refused violation returns false before anything is deleted or loaded.
  if (!FindViolators(sorted, uint32_t(slots.size()), drop_duplicates, violator)) return false;
  std::vector<uint32_t> dropped;
  for (size_t position = 0; position < slots.size(); ++position) {
    if (violator[position]) dropped.push_back(slots[position]);
  }
  if (!dropped.empty()) DeleteViolators(marked, dropped);
  uint64_t done = slot_count;
  for (const TSortedKeys& keys : sorted) {
    TIndexBulkLoad load(table_.IndexFile(), keys.index);
    for (const uint32_t position : keys.order) {
      if (!violator[position]) load.Add(keys.Key(position), slots[position]);
      progress.Advance(++done);
    }
    load.Finish();
  }
  progress.Finish();
  return true;
}

std::vector<TIndexBuilder::TSortedKeys> TIndexBuilder::CollectKeys(
    const std::vector<uint8_t>& marked, std::vector<uint32_t>& slots, TRecordProgress& progress) {
  TDataFile& data = table_.DataFile();
  TIndexFile& file = table_.IndexFile();
  std::vector<TSortedKeys> sorted(marked.size());
  for (size_t i = 0; i < marked.size(); ++i) {
    sorted[i].index = marked[i];
    sorted[i].key_size = file.Layout(marked[i]).KeySize();
  }
  // Slots run from 1 to NextRecordNumber() - 1; deleted ones add no key but still advance the
  // progress.
  const uint32_t count = data.NextRecordNumber() - 1;
  std::vector<uint8_t> record(data.RecordSize());
  for (uint32_t slot = 1; slot <= count; ++slot) {
    data.ReadRecordInOrder(slot, count, record.data());
    if (record[kRecordStatusOffset] != kRecordDeleted) {
      slots.push_back(slot);
      for (TSortedKeys& keys : sorted) {
        // Each index's keys lie packed in one byte vector, key_size apart, in the order of
        // `slots`, so position i holds the key of slots[i] in every index.
        keys.keys.resize(keys.keys.size() + keys.key_size);
        file.BuildKey(keys.index, record.data(),
                      keys.keys.data() + keys.keys.size() - keys.key_size);
      }
    }
    progress.Advance(slot);
  }
  for (TSortedKeys& keys : sorted)
    SortKeys(keys);
  return sorted;
}

void TIndexBuilder::SortKeys(TSortedKeys& sorted) {
  const TKeyLayout& layout = table_.IndexFile().Layout(sorted.index);
  // The max guards against a key size of 0; stable_sort keeps records with equal keys in record
  // order.
  sorted.order.resize(sorted.keys.size() / std::max<uint16_t>(sorted.key_size, 1));
  for (uint32_t position = 0; position < sorted.order.size(); ++position)
    sorted.order[position] = position;
  std::stable_sort(sorted.order.begin(), sorted.order.end(), [&](uint32_t a, uint32_t b) {
    return layout.Compare(sorted.Key(a), sorted.Key(b)) < 0;
  });
}

bool TIndexBuilder::FindViolators(const std::vector<TSortedKeys>& sorted, uint32_t count,
                                  bool drop_duplicates, std::vector<bool>& violator) {
  TIndexFile& file = table_.IndexFile();
  struct TUnique {
    uint8_t index;
    std::vector<uint32_t> group;
    std::vector<bool> taken;
  };
  std::vector<TUnique> unique;
  for (const TSortedKeys& keys : sorted) {
    if (!file.Definition(keys.index).unique) continue;
    std::vector<uint32_t> group = KeyGroups(keys);
    // Group numbers run from 0 up, so the largest plus one is the group count; with no records
    // there is nothing for max_element to read.
    const uint32_t groups = count == 0 ? 0 : *std::max_element(group.begin(), group.end()) + 1;
    unique.push_back({keys.index, std::move(group), std::vector<bool>(groups, false)});
  }
  // In record order, as records inserted one by one would meet them.
  for (uint32_t position = 0; position < count; ++position) {
    const auto violated = std::find_if(
        unique.begin(), unique.end(), [&](const TUnique& u) { return u.taken[u.group[position]]; });
    if (violated != unique.end()) {
      if (!MayDropViolator(violated->index, drop_duplicates)) return false;
      violator[position] = true;
      continue;
    }
    for (TUnique& u : unique)
      u.taken[u.group[position]] = true;
  }
  return true;
}

std::vector<uint32_t> TIndexBuilder::KeyGroups(const TSortedKeys& sorted) {
  const TKeyLayout& layout = table_.IndexFile().Layout(sorted.index);
  std::vector<uint32_t> group(sorted.order.size(), 0);
  uint32_t current = 0;
  // Keys sorted 5, 5, 7 give groups 0, 0, 1, stored by position; the first sorted key keeps its
  // initial 0.
  for (size_t i = 1; i < sorted.order.size(); ++i) {
    if (layout.Compare(sorted.Key(sorted.order[i - 1]), sorted.Key(sorted.order[i])) != 0)
      ++current;
    group[sorted.order[i]] = current;
  }
  return group;
}

bool TIndexBuilder::MayDropViolator(uint8_t index, bool drop_duplicates) {
  // drop_duplicates drops without asking, and with no callback the violation error escapes.
  // Otherwise the error is raised and caught for its message, and the callback's answer decides.
  if (drop_duplicates) return true;
  if (!questions_.HasCallback()) RaiseKeyViolation(index);
  try {
    RaiseKeyViolation(index);
  } catch (const ETESSILEngineError& error) {
    return questions_.GoOn(TDataLossCause::dlKeyViolation, error.Message());
  }
}

void TIndexBuilder::DeleteViolators(const std::vector<uint8_t>& marked,
                                    const std::vector<uint32_t>& slots) {
  TIndexFile& file = table_.IndexFile();
  // The marked trees are freed and their definitions blanked while the editor deletes, then the
  // definitions are restored, so the deletions run with those indexes absent before Fill loads
  // them anew.
  std::vector<TIndexDefinition> definitions;
  for (const uint8_t index : marked) {
    definitions.push_back(file.Definition(index));
    FreeTree(index);
    file.SetDefinition(index, TIndexDefinition{});
  }
  TRecordEditor editor(table_, display_name_);
  for (const uint32_t slot : slots)
    editor.Delete(slot, false);
  for (size_t i = 0; i < marked.size(); ++i)
    file.SetDefinition(marked[i], definitions[i]);
}

void TIndexBuilder::RaiseKeyViolation(uint8_t index) const {
  // An index with no name is reported under the primary index's display name.
  const std::string& name = table_.IndexFile().Definition(index).name;
  TDataEngine::Instance().RaiseError(
      TESSIL_KEYVIOL,
      {.table = display_name_, .index = name.empty() ? kPrimaryIndexDisplayName : name});
}

}  // namespace tessil
