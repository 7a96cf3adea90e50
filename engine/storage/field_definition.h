// TFieldDefinition: one field of a table as its 768-byte definition record
// describes it, and the record layout computed from a table's fields.
//
// Definition record: number (2) | name (61) | description (101) | type (1) |
// subtype (1) | declared size (2) | declared scale (1) | stored size (2) |
// stored scale (1) | record offset (2) | required (1) | char case (1) |
// minimum (101) | maximum (101) | default (101) | compression level (1) |
// not stored (1) | reserved (287). Strings are length-prefixed short strings.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessil {

inline constexpr size_t kFieldDefinitionSize = 768;
inline constexpr uint16_t kRecordIDFieldNumber = 65535;
inline constexpr uint16_t kRecordHashFieldNumber = 65534;
inline constexpr uint8_t kRecordHashSubType = 100;
inline constexpr size_t kMaxNameLength = 60;
inline constexpr size_t kMaxDescriptionLength = 100;

enum class TCharCase : uint8_t { kKeep = 0, kLower = 1, kUpper = 2 };

struct TFieldDefinition {
  uint16_t field_number = 0;
  std::string name;
  std::string description;
  uint8_t data_type = 0;
  uint8_t sub_type = 0;
  uint16_t declared_size = 0;
  uint8_t declared_scale = 0;
  uint16_t stored_size = 0;
  uint8_t stored_scale = 0;
  uint16_t record_offset = 0;
  bool required = false;
  TCharCase char_case = TCharCase::kKeep;
  std::string minimum_value;
  std::string maximum_value;
  std::string default_value;
  uint8_t compression_level = 0;
  bool not_stored = false;

  // The pseudo fields have no null flag: their value sits in the record prefix.
  bool IsPseudoField() const {
    return field_number == kRecordIDFieldNumber || field_number == kRecordHashFieldNumber;
  }
  bool IsBlob() const;
  bool IsFixedChar() const;

  // Writes the 768-byte record. Requires `out` of kFieldDefinitionSize bytes.
  void Encode(std::span<uint8_t> out) const;
  // Reads a 768-byte record; lengths beyond their fields are cut, so any bytes
  // give a definition (callers validate it).
  static TFieldDefinition Decode(std::span<const uint8_t> in);

  bool operator==(const TFieldDefinition&) const = default;
};

// The definitions of the two pseudo fields every record carries.
const TFieldDefinition& RecordIDField();
const TFieldDefinition& RecordHashField();

// The stored size of a field's value (its null flag not counted), from its
// type, subtype and declared size.
uint16_t StoredSizeOf(uint8_t data_type, uint8_t sub_type, uint16_t declared_size);

// Assigns each field's stored size and scale and its record offset, from 25
// on in definition order, zeroing the declared size and scale of types that
// have none; returns the record size (rounded up to a multiple of 8). Fields
// that are not stored take no room.
uint32_t RecordLayout(std::vector<TFieldDefinition>& fields);

}  // namespace tessil
