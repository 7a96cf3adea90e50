// tessil-dump: the data file's header, the field and the index definitions.
#include <cstdio>

#include "consts/data_types.h"
#include "engine/index/index_file.h"
#include "engine/storage/data_file.h"
#include "tools/dump/dump_printers.h"

namespace tessil {
namespace {

// A type code with no known entry prints as "unknown", so a damaged field definition still dumps.
const char* TypeName(uint8_t code) {
  const TDataTypeInfo* info = FindDataType(code);
  return info != nullptr ? info->name : "unknown";
}

// An index may name a field number that has no definition; it then prints as "#" and the number,
// e.g. "#7".
std::string FieldNameOf(const TDataFile& file, uint16_t number) {
  const TFieldDefinition* field = file.FieldByNumber(number);
  return field != nullptr ? field->name : "#" + std::to_string(number);
}

}  // namespace

void PrintHeader(const TDataFile& file) {
  std::printf("Table %s\n", file.GetDisplayName().c_str());
  std::printf("  format version     %u\n", file.FormatVersion());
  std::printf("  description        %s\n", file.Description().c_str());
  // Slots are numbered from 1, so there is one fewer slot than the next record number: a next
  // record number of 4 means 3 slots.
  std::printf("  records            %u live, %u slots, first free slot %u\n", file.RecordCount(),
              file.NextRecordNumber() - 1, file.FirstFreeRecord());
  std::printf("  record size        %u bytes\n", file.RecordSize());
  std::printf("  last RecordID      %d\n", file.LastRecordID());
  std::printf("  last AutoInc value %d\n", file.LastAutoIncValue());
  std::printf("  encrypted          %s\n", file.Encrypted() ? "yes" : "no");
  std::printf("  locale             %u\n", file.LocaleID());
  std::printf("  index page size    %u bytes\n", file.IndexPageSize());
  std::printf("  BLOB block size    %u bytes, %u BLOB fields\n", file.BlobBlockSize(),
              file.BlobFieldCount());
  std::printf("  user version       %u.%u\n", file.UserMajorVersion(), file.UserMinorVersion());
  std::printf("  change counter     %u\n", file.ChangeCounter());
}

void PrintFields(const TDataFile& file) {
  std::printf("Fields (%u)\n", file.FieldCount());
  for (const TFieldDefinition& field : file.Fields()) {
    std::printf("  %3u %-20s %-9s", field.field_number, field.name.c_str(),
                TypeName(field.data_type));
    // Size, subtype, compression and default are shown only when set; the scale is shown for every
    // BCD field, zero included.
    if (field.declared_size != 0) std::printf(" size %u", field.declared_size);
    if (field.sub_type != 0) std::printf(" subtype %u", field.sub_type);
    if (field.data_type == kTypeBcd) std::printf(" scale %u", field.declared_scale);
    if (field.required) std::printf(" required");
    if (!field.default_value.empty()) std::printf(" default %s", field.default_value.c_str());
    if (field.compression_level != 0) std::printf(" compressed %u", field.compression_level);
    // The field's byte offset inside the record closes the line.
    std::printf("  @%u\n", field.record_offset);
  }
}

void PrintIndexDefinitions(const TDataFile& data, const TIndexFile& index) {
  std::printf("Indexes (%u secondary)\n", index.SecondaryIndexCount());
  // Every definition slot is scanned, and one with no fields is unused and skipped, so the printed
  // numbers are slot numbers and may have gaps.
  for (uint8_t slot = 0; slot < kIndexDefinitionCount; ++slot) {
    const TIndexDefinition& definition = index.Definition(slot);
    if (definition.fields.empty()) continue;
    // The primary slot is labelled "(primary)" in place of its name, which may be empty.
    std::printf("  %2u %-20s key %u bytes%s%s%s, fields", slot,
                slot == kPrimaryIndex ? "(primary)" : definition.name.c_str(), definition.key_size,
                definition.unique ? ", unique" : "", definition.case_insensitive ? ", no case" : "",
                definition.full_text ? ", full text" : "");
    for (size_t i = 0; i < definition.fields.size(); ++i) {
      // descending is read with the same index as fields, so it needs an entry for each key field.
      std::printf(" %s%s", FieldNameOf(data, definition.fields[i]).c_str(),
                  definition.descending[i] ? " desc" : "");
    }
    std::printf("\n");
  }
}

}  // namespace tessil
