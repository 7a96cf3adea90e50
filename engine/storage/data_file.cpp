/*
 * Implements the table's data file on top of the buffered file cache, reading and writing each
 * header value in little-endian form straight in the in-memory header. Create fills a fresh header
 * and forces the header and the field definitions out. OpenDataFile reads the header, validates
 * it, asks the owner for the password when the table is encrypted, and then decodes and validates
 * the definitions. The cache overrides take the slot count from NextRecordNumber, advance it on
 * each append, and stamp the local time on each header write.
 */
#include "engine/storage/data_file.h"

#include <algorithm>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/core/date_time.h"
#include "engine/core/local_clock.h"
#include "engine/core/names.h"
#include "engine/storage/data_header.h"
#include "engine/storage/short_string_field.h"

namespace tessil {
namespace {

using namespace data_header;

constexpr TBufferedFileKind kDataFileKind{TESSIL_FILECORRUPT, 4, 64, false};
// Largest int32_t: NextRecordID stops at it, and TakeNextBlobChange wraps to 1 after it.
constexpr int32_t kMaxRecordID = 2'147'483'647;
constexpr uint32_t kMinRecordSize = 32;
// Record, index page and BLOB block sizes are multiples of the cipher block.
constexpr uint32_t kSizeAlignment = 8;
constexpr double kMillisecondsPerDay = 86'400'000.0;

// Local date and time as days since 30 December 1899 with the time as a
// fraction.
double LocalDateTimeNow() {
  const TLocalMoment now = LocalNow();
  static const int32_t kHeaderDayZero = DayNumber({1899, 12, 30});
  // Example: at 6:00 on 1 January 1900 the day difference is 2, and 21,600,000 ms over
  // kMillisecondsPerDay adds 0.25, giving 2.25.
  return double(now.day - kHeaderDayZero) + double(now.time) / kMillisecondsPerDay;
}

}  // namespace

TDataFile::TDataFile(TTableFileOwner& owner) : TBufferedFile(owner, kDataFileKind) {}

// Reports the damaged header with the table's display name; it is declared [[noreturn]], so
// callers continue only when their checks pass.
void TDataFile::RaiseHeaderCorrupt() const {
  TDataEngine::Instance().RaiseError(TESSIL_HEADERCORRUPT, {.table = GetDisplayName()});
}

void TDataFile::Create(const TTableDefinition& definition, uint32_t record_size,
                       const TPasswordCheck& check) {
  const TTableAttributes& attributes = definition.attributes;
  CreateNew();
  StartHeader();
  // A next slot number of 1 leaves BufferCount at 0: the table has no slots, and the first append
  // takes slot 1.
  StoreLE<uint32_t>(Header() + kNextRecordNumberAt, 1);
  StoreShortString(Header() + kDescriptionAt, kDescriptionWidth, attributes.description);
  Header()[kEncryptedAt] = attributes.encrypted ? 1 : 0;
  // The check bytes are stored only for an encrypted table; OpenDataFile later hands them to the
  // owner to find the password.
  if (attributes.encrypted) std::copy(check.begin(), check.end(), Header() + kPasswordCheckAt);
  StoreLE<uint32_t>(Header() + kIndexPageSizeAt, attributes.index_page_size);
  StoreLE<uint32_t>(Header() + kBlobBlockSizeAt, attributes.blob_block_size);
  // A negative last AutoInc value is stored as 0; for example, -5 becomes 0.
  StoreLE<int32_t>(Header() + kLastAutoIncValueAt, std::max(attributes.last_autoinc_value, 0));
  StoreLE<uint32_t>(Header() + kLocaleIDAt, attributes.locale_id);
  StoreLE<uint16_t>(Header() + kUserMajorVersionAt, attributes.user_major_version);
  StoreLE<uint16_t>(Header() + kUserMinorVersionAt, attributes.user_minor_version);
  fields_ = definition.fields;
  const auto blob_fields =
      std::count_if(fields_.begin(), fields_.end(), [](const auto& f) { return f.IsBlob(); });
  StoreLE<uint16_t>(Header() + kRecordSizeAt, static_cast<uint16_t>(record_size));
  StoreLE<uint16_t>(Header() + kFieldCountAt, static_cast<uint16_t>(fields_.size()));
  StoreLE<uint16_t>(Header() + kBlobFieldCountAt, static_cast<uint16_t>(blob_fields));
  // Both writes are forced, because copying the fields does not set fields_dirty_, and
  // WriteFieldDefinitions would otherwise skip them.
  WriteHeader(true);
  WriteFieldDefinitions(true);
  ResetCache();
}

// The header must be checked before the definitions are read, because ReadFieldDefinitions sizes
// its buffer and loop from FieldCount, which CheckHeader bounds to 1..kMaxFieldCount.
void TDataFile::OpenDataFile() {
  Open();
  ReadHeader();
  CheckHeader();
  if (Encrypted()) Owner().FindTablePassword(PasswordCheck());
  ReadFieldDefinitions();
  ResetCache();
}

void TDataFile::CheckHeader() {
  CheckFormat();
  const uint32_t record_size = RecordSize();
  // A NextRecordNumber of 0 would make BufferCount wrap. The free-chain head must be 0 or an
  // existing slot: with NextRecordNumber 5, slots 1 to 4 exist, so the head must be below 5.
  const bool bad_counts = FieldCount() == 0 || FieldCount() > kMaxFieldCount ||
                          BlobFieldCount() > std::min(FieldCount(), kMaxBlobFieldCount) ||
                          NextRecordNumber() == 0 || FirstFreeRecord() >= NextRecordNumber();
  const bool bad_sizes = record_size < kMinRecordSize || record_size % kSizeAlignment != 0 ||
                         record_size >= kMaxRecordSize;
  // The sizes of the other two files are kept here; creation checks them.
  const bool bad_pages = IndexPageSize() < kMinIndexPageSize ||
                         IndexPageSize() > kMaxIndexPageSize ||
                         IndexPageSize() % kSizeAlignment != 0;
  // The BLOB block size is checked only when the table has BLOB fields.
  const bool bad_blocks = BlobFieldCount() > 0 && (BlobBlockSize() < kMinBlobBlockSize ||
                                                   BlobBlockSize() > kMaxBlobBlockSize ||
                                                   BlobBlockSize() % kSizeAlignment != 0);
  if (bad_counts || bad_sizes || bad_pages || bad_blocks) RaiseHeaderCorrupt();
}

void TDataFile::ReadFieldDefinitions() {
  std::vector<uint8_t> area(size_t(FieldCount()) * kFieldDefinitionSize);
  ReadArea(kFileHeaderSize, area);
  fields_.clear();
  // Definition i is decoded from its own slice, which starts at i times kFieldDefinitionSize.
  for (size_t i = 0; i < FieldCount(); ++i) {
    fields_.push_back(TFieldDefinition::Decode(
        std::span<const uint8_t>(area).subspan(i * kFieldDefinitionSize, kFieldDefinitionSize)));
  }
  // The fields must keep the limits of creation and have the layout the
  // definitions give, or field access could reach outside a record.
  if (FieldLimitError(fields_).code != 0) RaiseHeaderCorrupt();
  // RecordLayout fills the offsets into a copy and returns the record size. The stored definitions
  // pass only if recomputing changes nothing and the size equals RecordSize.
  std::vector<TFieldDefinition> computed = fields_;
  const bool layout_matches = RecordLayout(computed) == RecordSize() && computed == fields_;
  const auto blob_fields =
      std::count_if(fields_.begin(), fields_.end(), [](const auto& f) { return f.IsBlob(); });
  if (!layout_matches || blob_fields != BlobFieldCount()) RaiseHeaderCorrupt();
  fields_dirty_ = false;
}

void TDataFile::WriteFieldDefinitions(bool force) {
  // Nothing is written to a read-only file. Force writes even unchanged definitions, as Create
  // needs.
  if (Options().read_only || (!force && !fields_dirty_)) return;
  std::vector<uint8_t> area(fields_.size() * kFieldDefinitionSize);
  for (size_t i = 0; i < fields_.size(); ++i) {
    fields_[i].Encode(std::span<uint8_t>(area).subspan(i * kFieldDefinitionSize));
  }
  WriteArea(kFileHeaderSize, std::move(area));
  fields_dirty_ = false;
}

const TFieldDefinition* TDataFile::FieldByNumber(uint16_t number) const {
  // The pseudo field numbers are tested first, so they always resolve to the pseudo fields;
  // otherwise the first field with that number is returned.
  if (number == kRecordIDFieldNumber) return &RecordIDField();
  if (number == kRecordHashFieldNumber) return &RecordHashField();
  auto it = std::find_if(fields_.begin(), fields_.end(),
                         [number](const auto& field) { return field.field_number == number; });
  return it == fields_.end() ? nullptr : &*it;
}

const TFieldDefinition* TDataFile::FieldByName(std::string_view name) const {
  const auto same = [name](const TFieldDefinition& field) { return SameName(field.name, name); };
  // Pseudo field names are tried first, so a table field whose name matches one of them under
  // SameName is never returned.
  if (same(RecordIDField())) return &RecordIDField();
  if (same(RecordHashField())) return &RecordHashField();
  auto it = std::find_if(fields_.begin(), fields_.end(), same);
  return it == fields_.end() ? nullptr : &*it;
}

uint32_t TDataFile::RecordCount() const {
  return LoadLE<uint32_t>(Header() + kRecordCountAt);
}
void TDataFile::SetRecordCount(uint32_t count) {
  SetHeaderValue(kRecordCountAt, count);
}
int32_t TDataFile::LastRecordID() const {
  return LoadLE<int32_t>(Header() + kLastRecordIDAt);
}
void TDataFile::SetLastRecordID(int32_t id) {
  SetHeaderValue(kLastRecordIDAt, id);
}
int32_t TDataFile::NextRecordID() const {
  const int32_t last = LastRecordID();
  // Starting again at 1 would repeat the RecordIDs of the oldest records.
  if (last >= kMaxRecordID) {
    TDataEngine::Instance().RaiseError(TESSIL_TABLEFULL, {.table = GetDisplayName()});
  }
  // Example: a last ID of 41 gives 42, and a negative last ID gives 1. A last ID of kMaxRecordID
  // raises TESSIL_TABLEFULL instead of wrapping.
  return last < 0 ? 1 : last + 1;
}
int32_t TDataFile::LastAutoIncValue() const {
  return LoadLE<int32_t>(Header() + kLastAutoIncValueAt);
}
void TDataFile::SetLastAutoIncValue(int32_t value) {
  SetHeaderValue(kLastAutoIncValueAt, value);
}
uint32_t TDataFile::LastBlobChange() const {
  return LoadLE<uint32_t>(Header() + kLastBlobChangeAt);
}
uint32_t TDataFile::TakeNextBlobChange() {
  const uint32_t last = LastBlobChange();
  // Unlike RecordIDs, change numbers wrap: a last number of 5 gives 6, and kMaxRecordID gives 1.
  // The new value is stored before it is returned.
  const uint32_t next = last >= uint32_t(kMaxRecordID) ? 1 : last + 1;
  SetHeaderValue(kLastBlobChangeAt, next);
  return next;
}
uint32_t TDataFile::FirstFreeRecord() const {
  return LoadLE<uint32_t>(Header() + kFirstFreeRecordAt);
}
void TDataFile::SetFirstFreeRecord(uint32_t slot) {
  SetHeaderValue(kFirstFreeRecordAt, slot);
}
uint32_t TDataFile::NextRecordNumber() const {
  return LoadLE<uint32_t>(Header() + kNextRecordNumberAt);
}
uint16_t TDataFile::RecordSize() const {
  return LoadLE<uint16_t>(Header() + kRecordSizeAt);
}
uint16_t TDataFile::FieldCount() const {
  return LoadLE<uint16_t>(Header() + kFieldCountAt);
}
uint16_t TDataFile::BlobFieldCount() const {
  return LoadLE<uint16_t>(Header() + kBlobFieldCountAt);
}
uint32_t TDataFile::BlobBlockSize() const {
  return LoadLE<uint32_t>(Header() + kBlobBlockSizeAt);
}
uint32_t TDataFile::IndexPageSize() const {
  return LoadLE<uint32_t>(Header() + kIndexPageSizeAt);
}
uint32_t TDataFile::LocaleID() const {
  return LoadLE<uint32_t>(Header() + kLocaleIDAt);
}
uint16_t TDataFile::UserMajorVersion() const {
  return LoadLE<uint16_t>(Header() + kUserMajorVersionAt);
}
uint16_t TDataFile::UserMinorVersion() const {
  return LoadLE<uint16_t>(Header() + kUserMinorVersionAt);
}
std::string TDataFile::Description() const {
  return LoadShortString(Header() + kDescriptionAt, kDescriptionWidth);
}
bool TDataFile::Encrypted() const {
  // Only the byte value 1 counts as encrypted, which is the value Create writes for an encrypted
  // table.
  return Header()[kEncryptedAt] == 1;
}
TPasswordCheck TDataFile::PasswordCheck() const {
  TPasswordCheck check;
  std::copy_n(Header() + kPasswordCheckAt, check.size(), check.begin());
  return check;
}
double TDataFile::LastUpdated() const {
  // The stored double is the date minus kLastUpdatedBias, as BeforeHeaderWrite stores it, so
  // adding the bias back gives the date.
  return LoadLE<double>(Header() + kLastUpdatedAt) + kLastUpdatedBias;
}
uint64_t TDataFile::JournalMarker() const {
  return LoadLE<uint64_t>(Header() + kJournalMarkerAt);
}
void TDataFile::SetJournalMarker(uint64_t marker) {
  StoreLE<uint64_t>(Header() + kJournalMarkerAt, marker);
}

// The fixed header plus one definition per field, multiplied in 64 bits; for example, 3 fields
// give kFileHeaderSize plus three times kFieldDefinitionSize.
uint64_t TDataFile::HeaderSize() const {
  return kFileHeaderSize + uint64_t(FieldCount()) * kFieldDefinitionSize;
}

std::unique_ptr<TBuffer> TDataFile::NewBuffer() {
  return std::make_unique<TBuffer>(*this);
}

void TDataFile::CheckCanGrow() {
  // The engine-wide record limit is checked before the base class's own growth checks, and
  // reaching it raises TESSIL_TABLEFULL.
  if (BufferCount() >= TDataEngine::Instance().MaxRecordCount()) {
    TDataEngine::Instance().RaiseError(TESSIL_TABLEFULL, {.table = GetDisplayName()});
  }
  TBufferedFile::CheckCanGrow();
}

void TDataFile::AddBufferCount() {
  // Each slot the cache appends advances the next slot number, so BufferCount grows by one and the
  // header must be written again.
  StoreLE<uint32_t>(Header() + kNextRecordNumberAt, NextRecordNumber() + 1);
  MarkHeaderDirty();
}

void TDataFile::ResetCounts() {
  // The change counter keeps counting: another process that saw the old value
  // must see this change too.
  StoreLE<uint32_t>(Header() + kFirstFreeRecordAt, 0);
  // Returns the slot counters to the state Create leaves: no free chain and a next slot of 1, so
  // BufferCount is 0.
  StoreLE<uint32_t>(Header() + kNextRecordNumberAt, 1);
  StoreLE<int32_t>(Header() + kLastRecordIDAt, 0);
  StoreLE<int32_t>(Header() + kLastAutoIncValueAt, 0);
  StoreLE<uint32_t>(Header() + kRecordCountAt, 0);
  MarkHeaderDirty();
}

void TDataFile::BufferLimits(int32_t& size_limit, int32_t& count_limit) const {
  const TEngineSettings& settings = TDataEngine::Instance().settings;
  size_limit = settings.max_table_data_buffer_size;
  count_limit = settings.max_table_data_buffer_count;
}

void TDataFile::BeforeHeaderWrite() {
  // Each header write stamps the current local time, biased as LastUpdated expects, and sets the
  // header's dirty byte to 1.
  StoreLE<double>(Header() + kLastUpdatedAt, LocalDateTimeNow() - kLastUpdatedBias);
  Header()[kHeaderDirtyAt] = 1;
}

}  // namespace tessil
