/*
 * Reads, writes and checks the header and index definitions of a table's index file, whose page
 * size comes from the data file. Create and OpenIndexFile each check that page size first, then
 * create or open the file, fill or read and check the header, handle the definitions area and
 * reset the cache. Definitions carry their own dirty flag, and each index's key layout is cached
 * until its definition or the locale changes.
 */
#include "engine/index/index_file.h"

#include <algorithm>
#include <span>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/storage/data_file.h"

namespace tessil {
namespace {

using namespace index_header;

constexpr TBufferedFileKind kIndexFileKind{TESSIL_INDEXCORRUPT, 2, 4, true};
constexpr uint32_t kPageSizeAlignment = 8;

// Example: index 2 lies at table_at + 2 * kPageNumberSize in the root or auxiliary page table.
uint32_t SlotOffset(uint32_t table_at, uint8_t index) {
  return table_at + uint32_t(index) * kPageNumberSize;
}

}  // namespace

TIndexFile::TIndexFile(TTableFileOwner& owner, const TDataFile& data_file)
    : TBufferedFile(owner, kIndexFileKind), data_file_(data_file) {}

void TIndexFile::Create(const TTableDefinition& definition) {
  CheckPageSize();
  CreateNew();
  StartHeader();
  // The next page number starts at 1; CheckHeader refuses 0.
  StoreLE<uint32_t>(Header() + kNextPageNumberAt, 1);
  definitions_ = {};
  // Slot 0 and up to kMaxSecondaryIndexes secondary definitions are taken, and any further ones
  // are dropped. Example: 3 definitions give count 3 and a secondary count of 2; none gives 0.
  const size_t count = std::min(definition.indexes.size(), size_t(kMaxSecondaryIndexes) + 1);
  std::copy_n(definition.indexes.begin(), count, definitions_.begin());
  definitions_[kFullTextIndex] = definition.full_text;
  Header()[kSecondaryIndexCountAt] = uint8_t(count > 0 ? count - 1 : 0);
  for (auto& layout : layouts_)
    layout.reset();
  // Both writes are forced, so a new file gets its header and definitions whatever the dirty flags
  // say.
  WriteHeader(true);
  WriteDefinitions(true);
  ResetCache();
}

void TIndexFile::OpenIndexFile() {
  CheckPageSize();
  Open();
  ReadHeader();
  CheckHeader();
  ReadDefinitions();
  ResetCache();
}

void TIndexFile::CheckPageSize() const {
  const uint32_t size = data_file_.IndexPageSize();
  // The size comes from the data file's header, so a value out of range or not a multiple of 8 is
  // reported as a corrupt header.
  if (size < kMinIndexPageSize || size > kMaxIndexPageSize || size % kPageSizeAlignment != 0) {
    TDataEngine::Instance().RaiseError(TESSIL_HEADERCORRUPT, {.table = GetDisplayName()});
  }
}

void TIndexFile::RaiseOutOfMemory() const {
  TDataEngine::Instance().RaiseError(TESSIL_OSENOMEM, {.table = GetDisplayName()});
}

void TIndexFile::CheckHeader() const {
  CheckFormat();
  const uint32_t next = NextPageNumber();
  // Every page number the header stores (free list start, roots and auxiliary pages) must lie
  // below the next page number.
  bool bad = next == 0 || FirstFreePage() >= next || SecondaryIndexCount() > kMaxSecondaryIndexes;
  for (uint8_t index = 0; index < kIndexDefinitionCount; ++index)
    bad = bad || RootPage(index) >= next || AuxiliaryPage(index) >= next;
  if (bad) RaiseCorrupt();
}

void TIndexFile::ReadDefinitions() {
  std::vector<uint8_t> area(kDefinitionAreaSize);
  ReadArea(kDefinitionsAt, area);
  for (size_t i = 0; i < kIndexDefinitionCount; ++i) {
    definitions_[i] = TIndexDefinition::Decode(
        std::span<const uint8_t>(area).subspan(i * kIndexDefinitionSize, kIndexDefinitionSize));
    layouts_[i].reset();
  }
  definitions_dirty_ = false;
}

void TIndexFile::WriteDefinitions(bool force) {
  // Nothing is written on a read-only open. force writes the definitions even when nothing
  // changed.
  if (Options().read_only || (!force && !definitions_dirty_)) return;
  std::vector<uint8_t> area(kDefinitionAreaSize);
  for (size_t i = 0; i < kIndexDefinitionCount; ++i)
    definitions_[i].Encode(std::span<uint8_t>(area).subspan(i * kIndexDefinitionSize));
  WriteArea(kDefinitionsAt, std::move(area));
  definitions_dirty_ = false;
}

bool TIndexFile::IsDefined(uint8_t index) const {
  // A key size of 0 marks an unused slot. An index past the table is never defined.
  return index < kIndexDefinitionCount && definitions_[index].key_size != 0;
}

void TIndexFile::SetDefinition(uint8_t index, const TIndexDefinition& definition) {
  if (index >= kIndexDefinitionCount) RaiseCorrupt();
  definitions_[index] = definition;
  layouts_[index].reset();
  definitions_dirty_ = true;
  uint8_t secondary = 0;
  // The secondary count is recounted from slots 1 to kMaxSecondaryIndexes, so slot 0 never counts.
  for (uint8_t slot = 1; slot <= kMaxSecondaryIndexes; ++slot)
    secondary = uint8_t(secondary + (IsDefined(slot) ? 1 : 0));
  SetHeaderValue<uint8_t>(kSecondaryIndexCountAt, secondary);
}

const TKeyLayout& TIndexFile::Layout(uint8_t index) {
  if (!IsDefined(index)) RaiseCorrupt();
  std::unique_ptr<TKeyLayout>& layout = layouts_[index];
  // A layout compares under the locale it was made for.
  if (!layout || layout->Locale() != data_file_.LocaleID()) {
    layout = std::make_unique<TKeyLayout>(definitions_[index], data_file_);
  }
  return *layout;
}

uint32_t TIndexFile::FirstFreePage() const {
  return LoadLE<uint32_t>(Header() + kFirstFreePageAt);
}
void TIndexFile::SetFirstFreePage(uint32_t page) {
  SetHeaderValue<uint32_t>(kFirstFreePageAt, page);
}
uint32_t TIndexFile::NextPageNumber() const {
  return LoadLE<uint32_t>(Header() + kNextPageNumberAt);
}
uint8_t TIndexFile::SecondaryIndexCount() const {
  return Header()[kSecondaryIndexCountAt];
}
uint32_t TIndexFile::RootPage(uint8_t index) const {
  return LoadLE<uint32_t>(Header() + SlotOffset(kRootPagesAt, index));
}
void TIndexFile::SetRootPage(uint8_t index, uint32_t page) {
  SetHeaderValue<uint32_t>(SlotOffset(kRootPagesAt, index), page);
}
uint32_t TIndexFile::AuxiliaryPage(uint8_t index) const {
  return LoadLE<uint32_t>(Header() + SlotOffset(kAuxiliaryPagesAt, index));
}
void TIndexFile::SetAuxiliaryPage(uint8_t index, uint32_t page) {
  SetHeaderValue<uint32_t>(SlotOffset(kAuxiliaryPagesAt, index), page);
}

uint32_t TIndexFile::DiskBufferSize() const {
  return data_file_.IndexPageSize();
}
uint32_t TIndexFile::MemoryBufferSize() const {
  // A page in memory holds the disk page without its page header.
  return data_file_.IndexPageSize() - page_header::kPageHeaderSize;
}
uint64_t TIndexFile::HeaderSize() const {
  return kIndexFileHeaderSize;
}

std::unique_ptr<TBuffer> TIndexFile::NewBuffer() {
  return std::make_unique<TPage>(*this);
}

void TIndexFile::AddBufferCount() {
  StoreLE<uint32_t>(Header() + kNextPageNumberAt, NextPageNumber() + 1);
  MarkHeaderDirty();
}

void TIndexFile::ResetCounts() {
  StoreLE<uint32_t>(Header() + kChangeCounterOffset, 0);
  StoreLE<uint32_t>(Header() + kFirstFreePageAt, 0);
  StoreLE<uint32_t>(Header() + kNextPageNumberAt, 1);
  // Every byte from the root page table up to the dirty flag is cleared.
  std::fill(Header() + kRootPagesAt, Header() + kHeaderDirtyAt, 0);
  MarkHeaderDirty();
}

void TIndexFile::BufferLimits(int32_t& size_limit, int32_t& count_limit) const {
  const TEngineSettings& settings = TDataEngine::Instance().settings;
  size_limit = settings.max_table_index_buffer_size;
  count_limit = settings.max_table_index_buffer_count;
}

void TIndexFile::BeforeHeaderWrite() {
  Header()[kHeaderDirtyAt] = 1;
}

}  // namespace tessil
