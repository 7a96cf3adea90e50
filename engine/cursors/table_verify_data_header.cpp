// TTableHeaderCheck: the data header and its field definitions. Each field
// is checked in order with its stored size, scale and offset computed anew;
// then the header's counts against the definitions and the file's size.
#include <algorithm>
#include <span>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "crypto/compression.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_password.h"
#include "engine/core/data_session.h"
#include "engine/core/names.h"
#include "engine/core/utf8.h"
#include "engine/cursors/table_verify_headers.h"
#include "engine/cursors/table_verify_raw_file.h"
#include "engine/locale/locale_list.h"
#include "engine/storage/data_header.h"
#include "engine/storage/table_definition.h"
#include "engine/tables/data_directory.h"

namespace tessil {
namespace {

using namespace data_header;

// Upper limits for a declared size. Wide-char strings get the lower one.
constexpr uint16_t kMaxDeclaredSize = 512;
constexpr uint16_t kMaxWideDeclaredSize = 256;
// Index page sizes and BLOB block sizes must be multiples of this.
constexpr uint32_t kSizeAlignment = 8;

// Cuts a name to a prefix no longer than kMaxNameLength, as Utf8Prefix cuts it.
std::string CutName(std::string_view name) {
  return std::string(Utf8Prefix(name, kMaxNameLength));
}

bool HasDeclaredSize(const TFieldDefinition& field) {
  return field.data_type == kTypeString || field.data_type == kTypeBytes ||
         field.data_type == kTypeVarBytes;
}

uint16_t DeclaredSizeLimit(const TFieldDefinition& field) {
  const bool wide = field.data_type == kTypeString && field.sub_type == kSubTypeWideChar;
  return wide ? kMaxWideDeclaredSize : kMaxDeclaredSize;
}

// The declared size a field's stored size tells, 0 when it tells none.
uint16_t DeclaredSizeFromStored(const TFieldDefinition& field) {
  // For types other than String the stored size is the declared size. For String one unit is taken
  // off and the rest divided by the character width. Example: wide, stored 41, gives 20; narrow,
  // stored 21, gives 20.
  if (field.data_type != kTypeString) return field.stored_size;
  const bool wide = field.sub_type == kSubTypeWideChar;
  return field.stored_size == 0 ? 0 : uint16_t((field.stored_size - 1) / (wide ? 2 : 1));
}

}  // namespace

std::string TTableHeaderCheck::InHeader() const {
  return " in table header";
}

// Rewrites both the format version and the signature when either is wrong. The caller writes the
// header back only in a repair.
void TTableHeaderCheck::CheckFormat(std::vector<uint8_t>& header, const std::string& subject) {
  const TDataEngine& engine = TDataEngine::Instance();
  if (header[kFormatVersionAt] == kCurrentFormatVersion &&
      engine.IsKnownSignatureDigest(header.data() + kSignatureAt)) {
    return;
  }
  log_.Fault("Invalid table version or signature in " + subject);
  header[kFormatVersionAt] = kCurrentFormatVersion;
  std::copy(engine.SignatureDigest().begin(), engine.SignatureDigest().end(),
            header.begin() + kSignatureAt);
}

void TTableHeaderCheck::CheckDataFile() {
  TRawTableFile file(folder_, table_name_, TTableFileKind::kData);
  file.Open(log_.Repair());
  const int64_t size = file.Size();
  // The data header is read without a cipher: cipher_ is only set by ReadPassword, which needs
  // this header's bytes.
  data_header_ = file.Read(0, kFileHeaderSize, nullptr);
  const uint16_t field_count = LoadLE<uint16_t>(data_header_.data() + kFieldCountAt);
  // Without a field count that fits both the limit and the file's size, nothing else can be
  // checked. The check logs, then raises TESSIL_HEADERCORRUPT.
  if (field_count == 0 || field_count > kMaxFieldCount ||
      kFileHeaderSize + uint64_t(field_count) * kFieldDefinitionSize > uint64_t(size)) {
    log_.Unfixable("Invalid field count in table header");
    TDataEngine::Instance().RaiseError(TESSIL_HEADERCORRUPT, {.table = display_name_});
  }
  const std::vector<uint8_t> before = data_header_;
  CheckFormat(data_header_, "table header");
  CheckJournalMarker();
  ReadPassword();
  const size_t area_size = size_t(field_count) * kFieldDefinitionSize;
  // The field definitions are read only after ReadPassword, because they are read with cipher_.
  const std::vector<uint8_t> area = file.Read(kFileHeaderSize, area_size, cipher_);
  for (size_t i = 0; i < field_count; ++i)
    fields_.push_back(TFieldDefinition::Decode(
        std::span(area).subspan(i * kFieldDefinitionSize, kFieldDefinitionSize)));
  const std::vector<TFieldDefinition> stored = fields_;
  // Per field the name is checked first, then the type, then the size. A type reset to bytes
  // changes which size rules apply.
  for (size_t position = 0; position < fields_.size(); ++position) {
    CheckFieldName(position);
    CheckFieldType(position);
    CheckFieldSize(position);
  }
  // Order matters: CheckFieldLayout rewrites the record size and BLOB field count that
  // CheckTableSizes and CheckDataCounts then read.
  CheckFieldLayout();
  CheckTableSizes();
  CheckDataCounts(file);
  if (!log_.Repair()) return;
  // The definitions are written when any field changed. The header is written, with its change
  // counter raised, only when its own bytes changed.
  if (fields_ != stored) WriteFields(file);
  if (data_header_ != before) {
    StoreLE<uint32_t>(data_header_.data() + kChangeCounterOffset,
                      LoadLE<uint32_t>(data_header_.data() + kChangeCounterOffset) + 1);
    file.Write(0, data_header_, nullptr);
  }
}

void TTableHeaderCheck::WriteFields(TRawTableFile& file) {
  std::vector<uint8_t> area(fields_.size() * kFieldDefinitionSize);
  for (size_t i = 0; i < fields_.size(); ++i)
    fields_[i].Encode(std::span(area).subspan(i * kFieldDefinitionSize));
  file.Write(kFileHeaderSize, std::move(area), cipher_);
}

void TTableHeaderCheck::CheckJournalMarker() {
  uint8_t* marker = data_header_.data() + kJournalMarkerAt;
  // A zero marker means no unfinished write is recorded.
  if (LoadLE<uint64_t>(marker) == 0) return;
  // A journal that could be used has been applied by now: the marker left
  // names one that is gone or belongs elsewhere, and keeps the table from
  // opening.
  log_.Fault("Unfinished write without its journal in table header");
  StoreLE<uint64_t>(marker, 0);
  // A repair clears the marker, so only a verify leaves the table unable to open.
  unmendable_ = unmendable_ || !log_.Repair();
}

void TTableHeaderCheck::ReadPassword() {
  // For an encrypted table, the password check bytes from the header are handed to the session.
  // The cipher it returns is used for every later read and write of the table's files.
  if (data_header_[kEncryptedAt] == 0) return;
  TPasswordCheck check;
  std::copy_n(data_header_.begin() + kPasswordCheckAt, check.size(), check.begin());
  TDataSession& session = folder_.Session();
  cipher_ = &session.RequestPassword(check, display_name_, folder_.DatabaseDisplayName()).Context();
}

void TTableHeaderCheck::CheckFieldName(size_t position) {
  TFieldDefinition& field = fields_[position];
  // Field numbers in messages and repaired names count from 1.
  const std::string number = std::to_string(position + 1);
  const std::string name(TrimSpaces(field.name));
  if (name.empty()) {
    log_.Fault("Invalid field name (blank) for field # " + number + InHeader());
    field.name = "Repaired_Fld" + number;
    return;
  }
  // Validity is judged on the cut name. An invalid one gets an underscore in front and is cut
  // again.
  if (!IsValidObjectName(CutName(name))) {
    log_.Fault("Invalid field name (first character) for field " + name + InHeader());
    field.name = CutName("_" + name);
  } else if (name.size() > kMaxNameLength) {
    log_.Fault("Invalid field name (too long) for field " + name + InHeader());
    field.name = CutName(name);
  } else {
    field.name = name;
  }
  // Only earlier fields are compared, so the first of two equal names keeps it. Example: fields 2
  // and 5 both named Amount; field 5 becomes _5Amount. The RecordID and RecordHash names are taken
  // as well.
  const auto earlier = std::span(fields_.data(), position);
  const bool taken = std::any_of(earlier.begin(), earlier.end(), [&](const auto& other) {
    return SameName(other.name, field.name);
  });
  if (taken || SameName(field.name, RecordIDField().name) ||
      SameName(field.name, RecordHashField().name)) {
    log_.Fault("Invalid field name (duplicate) for field " + field.name + InHeader());
    // The number goes behind an underscore: a name may not start with a digit.
    field.name = CutName("_" + number + field.name);
  }
}

void TTableHeaderCheck::CheckFieldType(size_t position) {
  TFieldDefinition& field = fields_[position];
  // An unknown type becomes plain bytes. Its declared size comes from the stored size, clamped to
  // 1 through kMaxDeclaredSize.
  if (FindDataType(field.data_type) == nullptr) {
    // Keeping the field's bytes as raw bytes keeps the records readable.
    log_.Fault("Invalid field data type (Unknown) for field " + field.name + InHeader());
    field.data_type = kTypeBytes;
    field.sub_type = 0;
    field.declared_size = std::clamp<uint16_t>(field.stored_size, 1, kMaxDeclaredSize);
  }
  // Only BCD fields may have a declared scale.
  if (field.declared_scale != 0 && field.data_type != kTypeBcd) {
    log_.Fault("Invalid field decimals for field " + field.name + InHeader());
    field.declared_scale = 0;
  }
  // Only BLOB fields may be compressed, up to kMaxCompressionLevel. The not_stored flag is always
  // reset.
  if (field.compression_level > (field.IsBlob() ? kMaxCompressionLevel : 0) || field.not_stored) {
    log_.Fault("Invalid field compression for field " + field.name + InHeader());
    field.compression_level = 0;
    field.not_stored = false;
  }
  // Field numbers must run 1, 2, 3 in the order the definitions are stored.
  if (field.field_number != position + 1) {
    log_.Fault("Invalid field number for field " + field.name + InHeader());
    field.field_number = uint16_t(position + 1);
  }
}

void TTableHeaderCheck::CheckFieldSize(size_t position) {
  TFieldDefinition& field = fields_[position];
  const std::string subject = "Invalid field length for field " + field.name + InHeader();
  if (!HasDeclaredSize(field)) {
    if (field.declared_size != 0) {
      log_.Fault(subject);
      field.declared_size = 0;
    }
    return;
  }
  const uint16_t limit = DeclaredSizeLimit(field);
  // A declared size over the limit is cut to the limit.
  if (field.declared_size > limit) {
    log_.Fault(subject + " (" + std::to_string(field.declared_size) + ")");
    field.declared_size = limit;
  } else if (field.declared_size == 0) {
    // The stored size, when it is one the type can have, tells the size.
    const uint16_t told = DeclaredSizeFromStored(field);
    // When the stored size tells no usable size either, nothing is left to mend from. The table is
    // marked unmendable.
    if (told == 0 || told > limit) {
      log_.Unfixable(subject + " (0)");
      unmendable_ = true;
    } else {
      log_.Fault(subject + " (0)");
      field.declared_size = told;
    }
  }
}

void TTableHeaderCheck::CheckFieldLayout() {
  // RecordLayout computes each field's stored size, scale and offset on a copy. Differences are
  // logged, then the computed fields replace fields_ in a verify too, so the later checks judge
  // the header by them.
  std::vector<TFieldDefinition> computed = fields_;
  const uint32_t record_size = RecordLayout(computed);
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TFieldDefinition& field = fields_[i];
    if (field.stored_size != computed[i].stored_size ||
        field.stored_scale != computed[i].stored_scale) {
      log_.Fault("Invalid field length for field " + field.name + InHeader());
    }
    if (field.record_offset != computed[i].record_offset)
      log_.Fault("Invalid field offset for field " + field.name + InHeader());
  }
  fields_ = std::move(computed);
  // When the record size reaches kMaxRecordSize, neither the header's record size nor its BLOB
  // field count is checked.
  if (record_size >= kMaxRecordSize) {
    log_.Unfixable("Invalid physical record length in table header");
    unmendable_ = true;
    return;
  }
  if (LoadLE<uint16_t>(data_header_.data() + kRecordSizeAt) != record_size) {
    log_.Fault("Invalid physical record length in table header");
    StoreLE<uint16_t>(data_header_.data() + kRecordSizeAt, uint16_t(record_size));
  }
  const auto blob_fields =
      uint16_t(std::count_if(fields_.begin(), fields_.end(), [](auto& f) { return f.IsBlob(); }));
  if (LoadLE<uint16_t>(data_header_.data() + kBlobFieldCountAt) != blob_fields) {
    log_.Fault("Invalid BLOB field count in table header");
    StoreLE<uint16_t>(data_header_.data() + kBlobFieldCountAt, blob_fields);
  }
}

void TTableHeaderCheck::CheckTableSizes() {
  uint8_t* header = data_header_.data();
  const uint32_t page_size = LoadLE<uint32_t>(header + kIndexPageSizeAt);
  // A page size outside the limits, or not a multiple of 8, is replaced by the default, and the
  // index is marked for a rebuild.
  if (page_size < kMinIndexPageSize || page_size > kMaxIndexPageSize ||
      page_size % kSizeAlignment != 0) {
    // The index is rebuilt on pages of the usual size.
    log_.Fault("Invalid index page size in table header");
    StoreLE<uint32_t>(header + kIndexPageSizeAt, kDefaultIndexPageSize);
    index_good_ = false;
  }
  const uint32_t locale = LoadLE<uint32_t>(header + kLocaleIDAt);
  // Locale 0 is always accepted. A verify that meets an invalid one leaves the table unmendable.
  if (locale != 0 && !TDataEngine::Instance().Locales().IsValid(locale)) {
    // The keys of String fields are built anew in the default order.
    log_.Fault("Invalid locale in table header");
    StoreLE<uint32_t>(header + kLocaleIDAt, 0);
    index_good_ = false;
    unmendable_ = unmendable_ || !log_.Repair();
  }
  const uint32_t block_size = LoadLE<uint32_t>(header + kBlobBlockSizeAt);
  // The block size matters only when the table has BLOB fields.
  if (LoadLE<uint16_t>(header + kBlobFieldCountAt) > 0 &&
      (block_size < kMinBlobBlockSize || block_size > kMaxBlobBlockSize ||
       block_size % kSizeAlignment != 0)) {
    log_.Unfixable("Invalid BLOB block size in table header");
    unmendable_ = true;
  }
}

void TTableHeaderCheck::CheckDataCounts(TRawTableFile& file) {
  // Records start right after the field definitions, not after the fixed header.
  const uint64_t definitions_end = kFileHeaderSize + fields_.size() * kFieldDefinitionSize;
  const uint16_t record_size = LoadLE<uint16_t>(data_header_.data() + kRecordSizeAt);
  // CheckUnits divides by the unit size, so a zero record size skips the count checks.
  if (record_size == 0) return;
  CheckUnits(file, data_header_.data(), definitions_end, record_size,
             {.not_aligned = "Physical records not aligned on even record size boundaries",
              .count_wrong = "Physical record count not correct",
              .free_wrong = "Invalid next free record pointer",
              .next_at = kNextRecordNumberAt,
              .free_at = kFirstFreeRecordAt});
}

}  // namespace tessil
