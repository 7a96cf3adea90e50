/*
 * Checks and normalizes a table definition in place, raising an engine error at the first broken
 * rule, and returns the record size. ValidateTableDefinition runs the checks in order: attributes
 * (page and block sizes rounded, password, locale, counts), then fields (names trimmed, each
 * checked against the ones before it, then laid out), index names, the default primary index, each
 * index's key size, and the full-text index. The order matters. The primary index must exist
 * before CheckIndexNames reads indexes[0], and the field list must be final before key sizes look
 * fields up.
 */
#include "engine/storage/table_definition.h"

#include <algorithm>
#include <span>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/names.h"
#include "engine/core/utf8.h"
#include "engine/locale/locale_list.h"

namespace tessil {
namespace {

constexpr uint32_t kSizeAlignment = 8;
constexpr uint16_t kMaxDeclaredSize = 512;
constexpr uint16_t kMaxWideDeclaredSize = 256;
constexpr uint8_t kMaxCompressionLevel = 9;
// This is subtracted from the page size before KeySizeOf takes a third of what is left.
constexpr uint32_t kIndexPageHeaderSize = 13;

// For example, 1000 stays 1000 and 1001 becomes 1008.
uint32_t RoundUp(uint32_t value) {
  return (value + kSizeAlignment - 1) / kSizeAlignment * kSizeAlignment;
}

[[noreturn]] void Raise(uint16_t code, std::string_view table, std::string_view field = {},
                        std::string_view index = {}) {
  TDataEngine::Instance().RaiseError(code, {.table = table, .field = field, .index = index});
}

void CheckAttributes(TTableDefinition& definition, std::string_view table) {
  TTableAttributes& attributes = definition.attributes;
  // Sizes are rounded before the limit checks, so the rounded value is the one compared.
  attributes.index_page_size = RoundUp(attributes.index_page_size);
  attributes.blob_block_size = RoundUp(attributes.blob_block_size);
  const size_t password_length = TrimSpaces(attributes.password).size();
  // A password is needed only when the table is encrypted and no known_password is given. Its
  // length is measured in bytes after trimming spaces, so a password of only spaces counts as
  // empty.
  if (attributes.encrypted && attributes.known_password == nullptr &&
      (password_length == 0 || password_length > kMaxPasswordLength)) {
    Raise(TESSIL_INVALIDPASSWORD, table);
  }
  // Locale 0 is accepted without a lookup.
  if (attributes.locale_id != 0 &&
      !TDataEngine::Instance().Locales().IsValid(attributes.locale_id)) {
    Raise(TESSIL_CANNOTLOADLDDRV, table);
  }
  if (definition.fields.empty() || definition.fields.size() > kMaxFieldCount) {
    Raise(TESSIL_FLDLIMIT, table);
  }
  // `indexes` holds the primary index and the secondary indexes, at most 31 in all; the full-text
  // index is kept apart from them.
  if (attributes.index_page_size < kMinIndexPageSize ||
      attributes.index_page_size > kMaxIndexPageSize ||
      definition.indexes.size() > size_t(kMaxSecondaryIndexes) + 1) {
    Raise(TESSIL_INDEXLIMIT, table);
  }
  if (attributes.blob_block_size < kMinBlobBlockSize ||
      attributes.blob_block_size > kMaxBlobBlockSize) {
    Raise(TESSIL_BLOBLIMIT, table);
  }
}

// The error of the first limit `field` breaks after the `earlier` fields.
TLimitError FieldError(const TFieldDefinition& field, std::span<const TFieldDefinition> earlier) {
  const bool reserved =
      SameName(field.name, RecordIDField().name) || SameName(field.name, RecordHashField().name);
  const bool duplicate = std::any_of(earlier.begin(), earlier.end(), [&](const auto& other) {
    return SameName(other.name, field.name);
  });
  // Name faults are checked before number and type faults, so a field with both reports
  // INVALIDFIELDNAME.
  if (reserved || duplicate || !IsValidObjectName(field.name)) {
    return {TESSIL_INVALIDFIELDNAME, field.name};
  }
  const bool number_used = std::any_of(earlier.begin(), earlier.end(), [&](const auto& other) {
    return other.field_number == field.field_number;
  });
  // A field number equal to a pseudo field's number (65535 or 65534) is refused.
  if (field.IsPseudoField() || number_used || FindDataType(field.data_type) == nullptr) {
    return {TESSIL_INVALIDFLDTYPE, field.name};
  }
  if (field.data_type == kTypeString || field.data_type == kTypeBytes ||
      field.data_type == kTypeVarBytes) {
    const bool wide = field.data_type == kTypeString && field.sub_type == kSubTypeWideChar;
    // A wide String takes two bytes per character, so its limit is 256 rather than 512; declared
    // 256 gives a stored size of 513.
    const uint16_t limit = wide ? kMaxWideDeclaredSize : kMaxDeclaredSize;
    if (field.declared_size < 1 || field.declared_size > limit) {
      return {TESSIL_INVALIDFLDTYPE, field.name};
    }
  }
  // Only BLOB fields may use compression levels 1 to 9; every other type must have 0. Not-stored
  // fields are refused outright.
  const bool bad_compression =
      field.compression_level > (field.IsBlob() ? kMaxCompressionLevel : 0);
  if (bad_compression || field.not_stored) return {TESSIL_INVALIDFLDTYPE, field.name};
  return {};
}

uint32_t CheckFields(TTableDefinition& definition, std::string_view table) {
  // Names are trimmed and cut before any check, so " Name " and "Name" clash as duplicates.
  for (TFieldDefinition& field : definition.fields)
    field.name = std::string(Utf8Prefix(TrimSpaces(field.name), kMaxNameLength));
  const TLimitError error = FieldLimitError(definition.fields);
  if (error.code != 0) Raise(error.code, table, error.field);
  // Layout runs only after every field has passed.
  return RecordLayout(definition.fields);
}

void CheckIndexNames(std::vector<TIndexDefinition>& indexes, std::string_view table) {
  // indexes is never empty here, because ValidateTableDefinition adds a primary index first. The
  // primary index's name is cleared and it is made unique, whatever the caller gave.
  indexes[kPrimaryIndex].name.clear();
  indexes[kPrimaryIndex].unique = true;
  for (size_t i = 1; i < indexes.size(); ++i) {
    std::string& name = indexes[i].name;
    name = std::string(Utf8Prefix(TrimSpaces(name), kMaxNameLength));
    if (!IsValidObjectName(name)) Raise(TESSIL_INVALIDINDEXNAME, table, {}, name);
    // Each name is compared only with the earlier secondary indexes; the primary index at 0, with
    // its empty name, is skipped.
    for (size_t j = 1; j < i; ++j) {
      if (SameName(indexes[j].name, name)) Raise(TESSIL_INDEXEXISTS, table, {}, name);
    }
  }
}

// The full-text index lists String and memo fields only.
void CheckFullText(TIndexDefinition& full_text, const std::vector<TFieldDefinition>& fields,
                   std::string_view table) {
  full_text.name = kFullTextIndexName;
  full_text.key_size = kFullTextKeySize;
  full_text.compression = TKeyCompression::kFull;
  full_text.full_text = true;
  full_text.unique = false;
  // Every listed number must match a field of the table, so pseudo field numbers are refused here.
  for (uint16_t number : full_text.fields) {
    auto it = std::find_if(fields.begin(), fields.end(),
                           [number](const auto& field) { return field.field_number == number; });
    if (it == fields.end()) {
      Raise(TESSIL_INVALIDIDXDESC, table, std::to_string(number), kFullTextIndexName);
    }
    const bool text =
        it->data_type == kTypeString || (it->IsBlob() && it->sub_type == kSubTypeMemo);
    if (!text) Raise(TESSIL_SEARCHCOLREQD, table, it->name, kFullTextIndexName);
  }
  // Full-text fields are always ascending, with one flag per field.
  full_text.descending.assign(full_text.fields.size(), false);
}

}  // namespace

TLimitError FieldLimitError(const std::vector<TFieldDefinition>& fields) {
  size_t blob_fields = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    // Each field is checked only against the fields before it, so of a duplicate pair it is the
    // later one that is reported.
    const TLimitError error = FieldError(fields[i], std::span(fields.data(), i));
    if (error.code != 0) return error;
    if (fields[i].IsBlob()) ++blob_fields;
  }
  if (blob_fields > kMaxBlobFieldCount) return {TESSIL_BLOBLIMIT, {}};
  // The layout runs on a copy because `fields` is const; CheckFields lays out the real list.
  std::vector<TFieldDefinition> laid_out = fields;
  // The comparison uses >=, so a record size exactly equal to kMaxRecordSize is also refused.
  if (RecordLayout(laid_out) >= kMaxRecordSize) return {TESSIL_RECTOOBIG, {}};
  return {};
}

bool IsValidObjectName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  const auto first = static_cast<unsigned char>(name[0]);
  const bool ascii_letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  // Only the first byte is checked. It must be an ASCII letter, an underscore, or a byte from 128
  // to 254, so a leading digit, a space or byte 255 is refused.
  return ascii_letter || first == '_' || (first >= 128 && first <= 254);
}

uint16_t KeySizeOf(TIndexDefinition& index, const std::vector<TFieldDefinition>& fields,
                   uint32_t index_page_size, std::string_view table) {
  const std::string index_name = index.name.empty() ? kPrimaryIndexDisplayName : index.name;
  // The list ends at the first 0; anything after it is damage.
  const auto end = std::find(index.fields.begin(), index.fields.end(), 0);
  if (std::any_of(end, index.fields.end(), [](uint16_t number) { return number != 0; })) {
    Raise(TESSIL_INVALIDIDXDESC, table, "0", index_name);
  }
  index.fields.erase(end, index.fields.end());
  // The stored definition holds this many: more would be cut on disk while
  // the key size counted them all.
  if (index.fields.size() > kMaxIndexFields) Raise(TESSIL_INDEXLIMIT, table, {}, index_name);
  // Missing descending flags become ascending, and extra flags are dropped.
  index.descending.resize(index.fields.size(), false);
  uint32_t key_size = 0;
  for (uint16_t number : index.fields) {
    const TFieldDefinition* field = nullptr;
    if (number == kRecordIDFieldNumber) field = &RecordIDField();
    if (number == kRecordHashFieldNumber) field = &RecordHashField();
    // A table field whose number matches a pseudo number would replace the pseudo field here,
    // because the last match is kept; FieldError refuses such numbers.
    for (const TFieldDefinition& candidate : fields) {
      if (candidate.field_number == number) field = &candidate;
    }
    if (field == nullptr) Raise(TESSIL_INVALIDIDXDESC, table, std::to_string(number), index_name);
    if (field->IsBlob()) Raise(TESSIL_SEARCHCOLREQD, table, field->name, index_name);
    key_size += KeyPartSize(*field) + 1u;
  }
  // A key may take at most a third of the page after its header: a 4096-byte page allows (4096 -
  // 13) / 3 = 1361 bytes.
  const uint32_t page_limit = (index_page_size - kIndexPageHeaderSize) / 3;
  // The key size is 0 only when the field list was empty. The limits are checked before the tie
  // bytes are added, so a non-unique key can end up 4 bytes over kMaxKeySize.
  if (key_size == 0 || key_size > kMaxKeySize || key_size > page_limit) {
    Raise(TESSIL_INVALIDKEY, table, {}, index_name);
  }
  // A non-unique key gets 4 more bytes for the RecordID tie. For example, a String declared 10
  // adds 11 + 1 = 12 bytes, and as a non-unique key it becomes 16.
  if (!index.unique) key_size += kRecordIDKeyTieSize;
  index.has_descending =
      std::any_of(index.descending.begin(), index.descending.end(), [](bool d) { return d; });
  return static_cast<uint16_t>(key_size);
}

uint32_t ValidateTableDefinition(TTableDefinition& definition, std::string_view table_name) {
  // An empty list gets a blank primary index so that indexes[0] exists for the later steps. With
  // no fields, that blank index is then replaced by RecordIDIndex.
  if (definition.indexes.empty()) definition.indexes.emplace_back();
  CheckAttributes(definition, table_name);
  const uint32_t record_size = CheckFields(definition, table_name);
  CheckIndexNames(definition.indexes, table_name);
  if (definition.indexes[kPrimaryIndex].fields.empty()) {
    definition.indexes[kPrimaryIndex] = RecordIDIndex();
  }
  // The loop covers the primary index as well as the secondary ones.
  for (TIndexDefinition& index : definition.indexes) {
    index.key_size =
        KeySizeOf(index, definition.fields, definition.attributes.index_page_size, table_name);
  }
  CheckFullText(definition.full_text, definition.fields, table_name);
  return record_size;
}

}  // namespace tessil
