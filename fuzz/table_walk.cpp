/*
 * Reads and then changes a table, one step at a time, so that damage in one part does not stop the
 * rest from being exercised. Step runs each piece and catches only the engine error.
 * ReadWholeTable walks the index trees, then every live record with its values, BLOBs and keys.
 * ChangeTable then inserts a row, updates the first live row, deletes the last live one, rewrites
 * the full-text parameters and flushes.
 */
#include "fuzz/table_walk.h"

#include <functional>
#include <unordered_set>
#include <vector>

#include "engine/core/engine_error.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/record_values.h"
#include "fuzz/fuzz_table.h"

namespace tessil {
namespace {

// How many bytes ReadBlobStart is asked for, so that the partial read path is tested as well as
// the whole read.
constexpr size_t kValueStartBytes = 16;
// The seed of the inserted row; the update uses the next seed, so the updated row differs from the
// inserted one.
constexpr int kNewRowSeed = 1000;

// Runs `step`; an engine error ends it and nothing else is caught.
void Step(const std::function<void()>& step) {
  try {
    step();
  } catch (const ETESSILEngineError&) {
  }
}

// Reads index `slot` level by level from its root, every page once.
void WalkTree(TIndexFile& index, uint8_t slot) {
  // Breadth first: `level` holds the page numbers of one depth, and `below` collects the children
  // of the inner pages among them.
  std::vector<uint32_t> level{index.RootPage(slot)};
  std::unordered_set<uint32_t> met;
  while (!level.empty()) {
    std::vector<uint32_t> below;
    for (uint32_t number : level) {
      // A page met twice, as from a loop in a damaged tree, ends the whole walk, so it cannot run
      // forever.
      if (!met.insert(number).second) return;
      TPinnedPage page = index.ReadPage(slot, number);
      for (uint32_t i = 0; i < page->EntryCount(); ++i) {
        if (!page->IsLeaf()) below.push_back(page->Pointer(i));
      }
    }
    level = std::move(below);
  }
}

void ReadIndexes(TIndexFile& index) {
  // The bound includes the full-text index, so its key count and tree are read too; a root of 0 is
  // an empty tree and is skipped.
  for (uint8_t slot = 0; slot <= kFullTextIndex; ++slot) {
    if (!index.IsDefined(slot)) continue;
    Step([&] { index.KeyCount(slot); });
    if (index.RootPage(slot) != 0) Step([&] { WalkTree(index, slot); });
  }
  Step([&] { index.ReadTextIndexParameters(); });
}

// Finds every key of `record` in its index, and the key's position.
void FindKeys(TFuzzTable& table, const std::vector<uint8_t>& record) {
  TIndexFile& index = table.Index();
  // Only slots below kFullTextIndex are searched by key; the full-text index is only walked, in
  // ReadIndexes.
  for (uint8_t slot = 0; slot < kFullTextIndex; ++slot) {
    if (!index.IsDefined(slot)) continue;
    Step([&] {
      TIndexPath path;
      if (index.FindKey(slot, table.Key(slot, record).data(), path)) index.KeyPosition(path);
    });
  }
}

void ReadValues(TFuzzTable& table, const std::vector<uint8_t>& record) {
  for (const TFieldDefinition& field : table.Data().Fields()) {
    // Not wrapped in a Step: an engine error here ends the Step of this record in ReadRecords,
    // skipping its BLOBs and keys.
    FieldValueText(field, record.data());
    if (!field.IsBlob() || table.Blobs() == nullptr || IsFieldNull(field, record.data())) continue;
    const uint32_t first = uint32_t(BlobLocation(field, record.data()));
    const uint32_t change = BlobChangeNumber(field, record.data());
    Step([&] { table.Blobs()->ReadBlob(first, change, field); });
    // Separate from the whole read, so a failure in one still lets the other run.
    Step([&] { table.Blobs()->ReadBlobStart(first, change, field, kValueStartBytes); });
  }
}

void ReadRecords(TFuzzTable& table) {
  TDataFile& data = table.Data();
  std::vector<uint8_t> record(data.RecordSize());
  const uint32_t slots = data.ExistingBufferCount();
  // Slots are numbered from 1 to ExistingBufferCount, both included.
  for (uint32_t slot = 1; slot <= slots; ++slot) {
    Step([&] {
      data.ReadRecord(slot, record.data());
      if (record[kRecordStatusOffset] == kRecordDeleted) return;
      data.ComputeRecordHash(record.data());
      ReadValues(table, record);
      FindKeys(table, record);
    });
  }
}

// The first or the last live slot; 0 when there is none.
uint32_t LiveSlot(TDataFile& data, bool last) {
  std::vector<uint8_t> record(data.RecordSize());
  const uint32_t slots = data.ExistingBufferCount();
  for (uint32_t i = 1; i <= slots; ++i) {
    // Counts down when `last` is set: with 5 slots, i = 1 gives slot 5 and i = 2 gives slot 4.
    const uint32_t slot = last ? slots + 1 - i : i;
    data.ReadRecord(slot, record.data());
    if (record[kRecordStatusOffset] != kRecordDeleted) return slot;
  }
  return 0;
}

}  // namespace

void ReadWholeTable(TFuzzTable& table) {
  ReadIndexes(table.Index());
  ReadRecords(table);
}

void ChangeTable(TFuzzTable& table) {
  // Each change is its own Step, so a failed insert still lets the update, delete and flush run.
  Step([&] { table.InsertRow(kNewRowSeed); });
  Step([&] {
    // When a single row is live, the update here and the delete below pick the same slot.
    if (const uint32_t slot = LiveSlot(table.Data(), false)) table.UpdateRow(slot, kNewRowSeed + 1);
  });
  Step([&] {
    if (const uint32_t slot = LiveSlot(table.Data(), true)) table.DeleteRow(slot);
  });
  // Writes back the parameters just read, testing the write path without changing their values.
  Step([&] { table.Index().WriteTextIndexParameters(table.Index().ReadTextIndexParameters()); });
  Step([&] { table.Flush(); });
}

}  // namespace tessil
