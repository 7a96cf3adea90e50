// TTableHeaderCheck: the index header and the 32 index definitions: the
// header's page numbers against the file's size, and each definition's
// name, fields and key size against the table's fields. A repair mends the
// header and the definitions; whatever a bad root pointer leaves behind is
// mended by the index rebuild that follows.
#include <algorithm>
#include <span>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/names.h"
#include "engine/core/utf8.h"
#include "engine/cursors/table_verify_headers.h"
#include "engine/cursors/table_verify_raw_file.h"
#include "engine/index/index_layout.h"
#include "engine/storage/data_header.h"
#include "engine/storage/table_definition.h"
#include "engine/tables/data_directory.h"

namespace tessil {
namespace {

using namespace index_header;

// Where a definition record keeps its field count and its field numbers.
constexpr size_t kDefinitionFieldCountAt = 130;
// Field numbers are 2-byte little-endian entries from here, kMaxIndexFields of them.
constexpr size_t kDefinitionFieldsAt = 259;

std::span<uint8_t> DefinitionBytes(std::vector<uint8_t>& area, uint8_t slot) {
  return std::span(area).subspan(size_t(slot) * kIndexDefinitionSize, kIndexDefinitionSize);
}

// The primary index is stored without a name, so messages use kPrimaryIndexDisplayName.
std::string IndexName(const TIndexDefinition& index) {
  return index.name.empty() ? kPrimaryIndexDisplayName : index.name;
}

}  // namespace

bool TTableHeaderCheck::CheckIndexPresence() {
  TRawTableFile file(folder_, table_name_, TTableFileKind::kIndex);
  // The file is opened, without the repair flag, only when it exists. It must at least hold the
  // index file header.
  const bool present =
      file.Exists() && (file.Open(false), file.Size() >= int64_t(kIndexFileHeaderSize));
  // index_missing_ keeps a second call from logging the same fault again.
  if (present || index_missing_) return present;
  // Opening the table makes a new index file: the secondary indexes are lost.
  log_.Fault("Index file is missing or shorter than its header");
  index_good_ = false;
  index_missing_ = true;
  return false;
}

void TTableHeaderCheck::CheckIndexFile() {
  if (!CheckIndexPresence()) return;
  TRawTableFile file(folder_, table_name_, TTableFileKind::kIndex);
  file.Open(log_.Repair());
  // Unlike the data header, the index header and definitions are read with cipher_, which
  // CheckDataFile has set by now.
  std::vector<uint8_t> header = file.Read(0, kFileHeaderSize, cipher_);
  std::vector<uint8_t> area = file.Read(kDefinitionsAt, kDefinitionAreaSize, cipher_);
  const std::vector<uint8_t> header_before = header;
  const std::vector<uint8_t> area_before = area;
  CheckFormat(header, "index header");
  CheckIndexCounts(file, header);
  std::vector<uint8_t> removed;
  // Slot 0 is the primary index, followed by the secondary slots up to the count, which
  // CheckIndexCounts has just clamped. Removal waits until after the loop, so slots do not move
  // while they are checked.
  for (uint8_t slot = 0; slot <= header[kSecondaryIndexCountAt]; ++slot) {
    if (!CheckIndexDefinition(header, area, slot)) removed.push_back(slot);
  }
  CheckIndexDefinition(header, area, kFullTextIndex);
  // Every slot between the last secondary index and the full-text slot must be empty.
  for (uint8_t slot = header[kSecondaryIndexCountAt] + 1; slot < kFullTextIndex; ++slot)
    CheckUnusedSlot(header, area, slot);
  RemoveIndexes(header, area, removed);
  // Every fault found changes the bytes that hold it.
  if (header != header_before || area != area_before) index_good_ = false;
  if (!log_.Repair()) return;
  if (area != area_before) file.Write(kDefinitionsAt, std::move(area), cipher_);
  if (header != header_before) {
    StoreLE<uint32_t>(header.data(), LoadLE<uint32_t>(header.data()) + 1);
    file.Write(0, std::move(header), cipher_);
  }
}

void TTableHeaderCheck::CheckIndexCounts(TRawTableFile& file, std::vector<uint8_t>& header) {
  // The page size comes from the data header, possibly reset to the default by CheckTableSizes.
  // The page count is kept for the root pointer checks.
  const uint32_t page_size = LoadLE<uint32_t>(data_header_.data() + data_header::kIndexPageSizeAt);
  index_page_count_ =
      CheckUnits(file, header.data(), kIndexFileHeaderSize, page_size,
                 {.not_aligned = "Index pages not aligned on even page size boundaries",
                  .count_wrong = "Physical index page count not correct",
                  .free_wrong = "Invalid free index page pointer",
                  .next_at = kNextPageNumberAt,
                  .free_at = kFirstFreePageAt});
  if (header[kSecondaryIndexCountAt] > kMaxSecondaryIndexes) {
    log_.Fault("Invalid secondary index count in index header");
    header[kSecondaryIndexCountAt] = kMaxSecondaryIndexes;
  }
}

bool TTableHeaderCheck::CheckIndexDefinition(std::vector<uint8_t>& header,
                                             std::vector<uint8_t>& area, uint8_t slot) {
  const std::span<uint8_t> bytes = DefinitionBytes(area, slot);
  const TIndexDefinition stored = TIndexDefinition::Decode(bytes);
  TIndexDefinition index = stored;
  std::vector<TIndexDefinition> earlier;
  // Names are compared with the secondary slots before this one. Those were already re-encoded in
  // the area, so the mended names count. The primary and full-text slots take part in no
  // comparison.
  for (uint8_t other = 1; other < slot && slot != kFullTextIndex; ++other)
    earlier.push_back(TIndexDefinition::Decode(DefinitionBytes(area, other)));
  CheckIndexName(index, slot, earlier);
  const std::string name = IndexName(index);
  // Stale entries past the stored count are not in the decoded definition.
  const bool fields_faulty = CheckIndexFields(index, bytes.data(), name);
  bool keep = true;
  // A primary index left without fields becomes the RecordID index, and its key size is not
  // checked.
  if (slot == kPrimaryIndex && index.fields.empty()) {
    index = RecordIDIndex();
  } else if (slot != kFullTextIndex || !index.fields.empty()) {
    keep = CheckKeySize(index, name);
  }
  CheckRootPages(header, slot, name);
  // Bytes are re-encoded only when something changed or the raw field entries were faulty.
  if (fields_faulty || !(index == stored)) index.Encode(bytes);
  return keep;
}

void TTableHeaderCheck::CheckIndexName(TIndexDefinition& index, uint8_t slot,
                                       const std::vector<TIndexDefinition>& earlier) {
  if (slot != kFullTextIndex && index.full_text) {
    log_.Fault("Invalid index definition for index " + IndexName(index));
    index.full_text = false;
  }
  if (slot == kPrimaryIndex) {
    // The primary index must be unnamed, unique and have fields. An empty field list is only
    // logged here; the caller then replaces the definition.
    if (!index.name.empty() || !index.unique || index.fields.empty()) {
      log_.Fault("Invalid primary index definition");
      index.name.clear();
      index.unique = true;
    }
    return;
  }
  if (slot == kFullTextIndex) {
    // The full-text slot's name, key size, compression and flags are fixed values and are reset as
    // a group.
    if (index.name != kFullTextIndexName || index.key_size != kFullTextKeySize ||
        index.compression != TKeyCompression::kFull || !index.full_text || index.unique) {
      log_.Fault("Invalid index definition for index " + index.name);
      index.name = kFullTextIndexName;
      index.key_size = kFullTextKeySize;
      index.compression = TKeyCompression::kFull;
      index.full_text = true;
      index.unique = false;
    }
    return;
  }
  const std::string name(TrimSpaces(index.name));
  const std::string cut(Utf8Prefix("_" + name, kMaxNameLength));
  if (!IsValidObjectName(std::string(Utf8Prefix(name, kMaxNameLength)))) {
    log_.Fault("Invalid index name for index " + name);
    // An invalid name gets an underscore in front of the trimmed name and is cut. Example: 2nd_key
    // becomes _2nd_key.
    index.name = cut;
  } else if (name.size() > kMaxNameLength) {
    log_.Fault("Invalid index name (too long) for index " + name);
    index.name = std::string(Utf8Prefix(name, kMaxNameLength));
  }
  const bool taken = std::any_of(earlier.begin(), earlier.end(), [&](const auto& other) {
    return SameName(TrimSpaces(other.name), TrimSpaces(index.name));
  });
  // Names are compared trimmed. The later of two duplicates gets another underscore in front.
  if (taken) {
    log_.Fault("Duplicate index name for index " + index.name);
    index.name = std::string(Utf8Prefix("_" + index.name, kMaxNameLength));
  }
}

bool TTableHeaderCheck::IndexFieldAllowed(uint16_t number, bool full_text) const {
  // RecordID and RecordHash may be in ordinary indexes only. Number 0 matches no field, since
  // CheckFieldType numbered them from 1.
  if (number == kRecordIDFieldNumber || number == kRecordHashFieldNumber) return !full_text;
  const auto field = std::find_if(fields_.begin(), fields_.end(),
                                  [number](const auto& f) { return f.field_number == number; });
  if (field == fields_.end()) return false;
  // Ordinary indexes take any non-BLOB field; the full-text index takes String fields and Memo
  // BLOBs.
  if (!full_text) return !field->IsBlob();
  return field->data_type == kTypeString || (field->IsBlob() && field->sub_type == kSubTypeMemo);
}

bool TTableHeaderCheck::CheckIndexFields(TIndexDefinition& index, const uint8_t* raw,
                                         const std::string& name) {
  // All 128 entries count, whatever the stored field count says.
  std::vector<uint16_t> entries;
  for (size_t i = 0; i < kMaxIndexFields; ++i)
    entries.push_back(LoadLE<uint16_t>(raw + kDefinitionFieldsAt + 2 * i));
  // Trailing zero entries are dropped. Zeros left between fields count as faults.
  while (!entries.empty() && entries.back() == 0)
    entries.pop_back();
  std::vector<uint16_t> kept;
  std::vector<bool> descending;
  bool faulty = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (IndexFieldAllowed(entries[i], index.full_text)) {
      kept.push_back(entries[i]);
      // The descending flag stays with its field, taken by the entry's original position.
      descending.push_back(i < index.descending.size() && index.descending[i]);
      continue;
    }
    // A run of empty entries before a field is one fault.
    if (entries[i] == 0 && i > 0 && entries[i - 1] == 0) continue;
    faulty = true;
    log_.Fault("Invalid field number " + std::to_string(entries[i]) + " in index " + name +
               (log_.Repair() ? ", error fixed and field removed from index" : ""));
  }
  // The stored count must match the fields kept. Example: count 3 with one field dropped is a
  // fault.
  if (raw[kDefinitionFieldCountAt] != kept.size()) {
    faulty = true;
    log_.Fault("Invalid key field count of " + std::to_string(raw[kDefinitionFieldCountAt]) +
               " for index " + name);
  }
  index.fields = std::move(kept);
  index.descending = std::move(descending);
  return faulty;
}

bool TTableHeaderCheck::CheckKeySize(TIndexDefinition& index, const std::string& name) {
  // The full-text key size is fixed by CheckIndexName and is not computed.
  if (index.full_text) return true;
  const uint32_t page_size = LoadLE<uint32_t>(data_header_.data() + data_header::kIndexPageSizeAt);
  TIndexDefinition computed = index;
  try {
    // When no key size can be computed for the fields, the line is logged, the log marked faulty,
    // and false asks the caller to remove the index.
    computed.key_size = KeySizeOf(computed, fields_, page_size, display_name_);
  } catch (const ETESSILEngineError&) {
    log_.Line("Invalid key size of " + std::to_string(index.key_size) + " for index " + name +
              (log_.Repair() ? ", error fixed and index removed" : ""));
    log_.MarkFaulty();
    return false;
  }
  // A computed key size that differs replaces the stored one.
  if (computed.key_size != index.key_size) {
    log_.Fault("Invalid key size of " + std::to_string(index.key_size) + " for index " + name);
    index.key_size = computed.key_size;
  }
  return true;
}

void TTableHeaderCheck::CheckRootPages(std::vector<uint8_t>& header, uint8_t slot,
                                       const std::string& name) {
  uint8_t* root = header.data() + kRootPagesAt + kPageNumberSize * slot;
  // Pages are numbered from 1, so a root equal to the page count is still within the file.
  // Anything higher is reset to 0.
  if (LoadLE<uint32_t>(root) > index_page_count_) {
    log_.Fault("Invalid root page pointer for index " + name);
    StoreLE<uint32_t>(root, 0);
  }
  uint8_t* auxiliary = header.data() + kAuxiliaryPagesAt + kPageNumberSize * slot;
  if (LoadLE<uint32_t>(auxiliary) > index_page_count_) {
    log_.Fault("Invalid data root page pointer for index " + name);
    StoreLE<uint32_t>(auxiliary, 0);
  }
}

void TTableHeaderCheck::CheckUnusedSlot(std::vector<uint8_t>& header, std::vector<uint8_t>& area,
                                        uint8_t slot) {
  // A slot no index uses holds nothing: a key size there would make it an
  // index again when the definitions are next counted.
  const std::span<uint8_t> bytes = DefinitionBytes(area, slot);
  const std::string name = "#" + std::to_string(slot);
  // Any non-zero byte in an unused slot is a fault. The whole slot is zeroed.
  if (std::any_of(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte != 0; })) {
    log_.Fault("Invalid index definition for index " + name);
    std::fill(bytes.begin(), bytes.end(), 0);
  }
  CheckRootPages(header, slot, name);
}

void TTableHeaderCheck::RemoveIndexes(std::vector<uint8_t>& header, std::vector<uint8_t>& area,
                                      const std::vector<uint8_t>& removed) {
  // Slots are removed from the highest down, so each removal leaves lower slot numbers in place.
  // Example: with count 5, removing 4 then 2 gives count 3.
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
    const uint8_t slot = *it;
    if (slot == kPrimaryIndex) {
      // The primary index cannot go; it is replaced by the RecordID index.
      RecordIDIndex().Encode(DefinitionBytes(area, kPrimaryIndex));
      continue;
    }
    const uint8_t last = header[kSecondaryIndexCountAt];
    // The definitions above the removed slot move down by one, and the last slot is zeroed.
    for (uint8_t moved = slot; moved < last; ++moved) {
      std::copy_n(DefinitionBytes(area, moved + 1).begin(), kIndexDefinitionSize,
                  DefinitionBytes(area, moved).begin());
    }
    std::fill_n(DefinitionBytes(area, last).begin(), kIndexDefinitionSize, 0);
    // Every tree is rebuilt: the roots only have to lie within the file.
    header[kSecondaryIndexCountAt] = uint8_t(last - 1);
  }
}

}  // namespace tessil
