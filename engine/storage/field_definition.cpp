/*
 * Converts a field's in-memory definition to and from its fixed 768-byte record, and works out
 * where each field's value sits in a data record. Encode zero-fills the record and then writes
 * each member at its fixed offset. Decode reads the same offsets and clamps bytes that fall
 * outside their range, so any input produces a definition. RecordLayout sizes each slot through
 * StoredSizeOf and places the slots one after another, starting after the record prefix. The two
 * pseudo fields are built once as static constants whose offsets point into the prefix.
 */
#include "engine/storage/field_definition.h"

#include <algorithm>

#include "consts/data_types.h"
#include "engine/core/coding.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/short_string_field.h"

namespace tessil {
namespace {

// Offsets inside the 768-byte definition record.
constexpr size_t kNumberAt = 0;
// The name gets 61 bytes: one length byte and at most 60 characters, which matches kMaxNameLength.
constexpr size_t kNameAt = 2;
constexpr size_t kNameWidth = 61;
constexpr size_t kDescriptionAt = 63;
constexpr size_t kTextWidth = 101;
constexpr size_t kTypeAt = 164;
constexpr size_t kSubTypeAt = 165;
constexpr size_t kDeclaredSizeAt = 166;
constexpr size_t kDeclaredScaleAt = 168;
constexpr size_t kStoredSizeAt = 169;
constexpr size_t kStoredScaleAt = 171;
constexpr size_t kRecordOffsetAt = 172;
constexpr size_t kRequiredAt = 174;
constexpr size_t kCharCaseAt = 175;
constexpr size_t kMinimumAt = 176;
constexpr size_t kMaximumAt = 277;
constexpr size_t kDefaultAt = 378;
constexpr size_t kCompressionAt = 479;
constexpr size_t kNotStoredAt = 480;
constexpr size_t kReservedAt = 481;
// The reserved tail fills the record out exactly: 481 + 287 = 768.
static_assert(kReservedAt + 287 == kFieldDefinitionSize);
static_assert(kDefaultAt + kTextWidth == kCompressionAt);

// Record sizes returned by RecordLayout are rounded up to a multiple of this.
constexpr uint32_t kRecordAlignment = 8;

// Only these types keep their declared size through RecordLayout; every other type has it reset to
// 0.
bool HasDeclaredSize(uint8_t data_type) {
  return data_type == kTypeString || data_type == kTypeBytes || data_type == kTypeVarBytes;
}

// Only the Bytes pseudo field (RecordHash) keeps a declared size; RecordID, an Integer, gets 0.
// The offset points straight at the value in the prefix, with no null flag byte before it.
TFieldDefinition PseudoField(uint16_t number, const char* name, uint8_t data_type, uint8_t sub_type,
                             uint16_t size, uint16_t offset) {
  TFieldDefinition field;
  field.field_number = number;
  field.name = name;
  field.data_type = data_type;
  field.sub_type = sub_type;
  field.declared_size = data_type == kTypeBytes ? size : 0;
  field.stored_size = size;
  field.record_offset = offset;
  return field;
}

}  // namespace

bool TFieldDefinition::IsBlob() const {
  return data_type == kTypeBlob;
}

bool TFieldDefinition::IsFixedChar() const {
  return data_type == kTypeString && sub_type == kSubTypeFixedChar;
}

void TFieldDefinition::Encode(std::span<uint8_t> out) const {
  // The whole record is zeroed first, so the reserved area always reads as zero. `out` must hold
  // at least kFieldDefinitionSize bytes.
  std::fill(out.begin(), out.begin() + kFieldDefinitionSize, 0);
  uint8_t* p = out.data();
  StoreLE<uint16_t>(p + kNumberAt, field_number);
  StoreShortString(p + kNameAt, kNameWidth, name);
  StoreShortString(p + kDescriptionAt, kTextWidth, description);
  p[kTypeAt] = data_type;
  p[kSubTypeAt] = sub_type;
  StoreLE<uint16_t>(p + kDeclaredSizeAt, declared_size);
  p[kDeclaredScaleAt] = declared_scale;
  StoreLE<uint16_t>(p + kStoredSizeAt, stored_size);
  p[kStoredScaleAt] = stored_scale;
  StoreLE<uint16_t>(p + kRecordOffsetAt, record_offset);
  p[kRequiredAt] = required ? 1 : 0;
  p[kCharCaseAt] = static_cast<uint8_t>(char_case);
  StoreShortString(p + kMinimumAt, kTextWidth, minimum_value);
  StoreShortString(p + kMaximumAt, kTextWidth, maximum_value);
  StoreShortString(p + kDefaultAt, kTextWidth, default_value);
  p[kCompressionAt] = compression_level;
  p[kNotStoredAt] = not_stored ? 1 : 0;
}

TFieldDefinition TFieldDefinition::Decode(std::span<const uint8_t> in) {
  const uint8_t* p = in.data();
  TFieldDefinition field;
  field.field_number = LoadLE<uint16_t>(p + kNumberAt);
  field.name = LoadShortString(p + kNameAt, kNameWidth);
  field.description = LoadShortString(p + kDescriptionAt, kTextWidth);
  field.data_type = p[kTypeAt];
  field.sub_type = p[kSubTypeAt];
  field.declared_size = LoadLE<uint16_t>(p + kDeclaredSizeAt);
  field.declared_scale = p[kDeclaredScaleAt];
  field.stored_size = LoadLE<uint16_t>(p + kStoredSizeAt);
  field.stored_scale = p[kStoredScaleAt];
  field.record_offset = LoadLE<uint16_t>(p + kRecordOffsetAt);
  field.required = p[kRequiredAt] != 0;
  // A damaged byte above 2 is read as kUpper, so the enum never holds a value outside its three
  // members.
  field.char_case = static_cast<TCharCase>(std::min<uint8_t>(p[kCharCaseAt], 2));
  field.minimum_value = LoadShortString(p + kMinimumAt, kTextWidth);
  field.maximum_value = LoadShortString(p + kMaximumAt, kTextWidth);
  field.default_value = LoadShortString(p + kDefaultAt, kTextWidth);
  field.compression_level = p[kCompressionAt];
  field.not_stored = p[kNotStoredAt] != 0;
  return field;
}

// A function-local static is built on the first call, and the returned reference stays valid for
// the rest of the program.
const TFieldDefinition& RecordIDField() {
  static const TFieldDefinition field = PseudoField(kRecordIDFieldNumber, "RecordID", kTypeInteger,
                                                    0, kRecordIDSize, kRecordIDOffset);
  return field;
}

const TFieldDefinition& RecordHashField() {
  static const TFieldDefinition field =
      PseudoField(kRecordHashFieldNumber, "RecordHash", kTypeBytes, kRecordHashSubType,
                  kRecordHashSize, kRecordHashOffset);
  return field;
}

// A String needs one byte more than its declared size, and a wide String needs two bytes per
// character plus one. For example, declared 20 gives 21, or 41 if wide. Bytes and VarBytes use the
// declared size as it is. Other types take their size from the type table, falling back to the
// declared size when the type is unknown.
uint16_t StoredSizeOf(uint8_t data_type, uint8_t sub_type, uint16_t declared_size) {
  if (data_type == kTypeString) {
    return sub_type == kSubTypeWideChar ? 2 * declared_size + 1 : declared_size + 1;
  }
  if (data_type == kTypeBytes || data_type == kTypeVarBytes) return declared_size;
  const TDataTypeInfo* info = FindDataType(data_type);
  return info != nullptr ? info->stored_size : declared_size;
}

uint32_t RecordLayout(std::vector<TFieldDefinition>& fields) {
  // Slots begin right after the 25-byte record prefix.
  uint32_t offset = kRecordPrefixSize;
  for (TFieldDefinition& field : fields) {
    if (!HasDeclaredSize(field.data_type)) field.declared_size = 0;
    if (field.data_type != kTypeBcd) field.declared_scale = 0;
    field.stored_size = StoredSizeOf(field.data_type, field.sub_type, field.declared_size);
    field.stored_scale = field.declared_scale;
    // The offset is clamped to 65535 rather than wrapping when the running total passes the 16-bit
    // range.
    field.record_offset = static_cast<uint16_t>(std::min<uint32_t>(offset, UINT16_MAX));
    // Each stored field takes its flag byte plus its value. A not-stored field still gets the
    // current offset but takes no room, so the next field shares that offset.
    if (!field.not_stored) offset += uint32_t(field.stored_size) + 1;
  }
  // For example, a single String declared 10 has stored size 11 and sits at offset 25. It ends at
  // 25 + 12 = 37, which rounds up to a record size of 40.
  return (offset + kRecordAlignment - 1) / kRecordAlignment * kRecordAlignment;
}

}  // namespace tessil
