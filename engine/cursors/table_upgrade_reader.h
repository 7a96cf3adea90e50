// TOlderTableReader: the data file of a table written in an older format
// version (see table_upgrade_layout.h), read and turned into the current
// forms: its attributes, its field definitions and its records. Nothing
// read is trusted: counts and sizes are checked against the file before
// they are used, and a file that does not hold what its header says raises
// 8961 (TESSIL_HEADERCORRUPT).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/cursors/table_verify_raw_file.h"
#include "engine/storage/table_definition.h"

namespace tessil {

class TOlderTableReader {
 public:
  // `header` holds the first bytes of `file` (at least the older header).
  TOlderTableReader(TRawTableFile& file, std::vector<uint8_t> header, std::string display_name);

  uint8_t Version() const;
  bool Encrypted() const;
  // Reads the field definitions; `renamed` hears of each field renamed
  // because its name is reserved (old name, new name).
  void ReadFields(const std::function<void(const std::string&, const std::string&)>& renamed);
  // The fields in the current form, laid out.
  const std::vector<TFieldDefinition>& Fields() const { return fields_; }
  TTableAttributes Attributes() const;
  int32_t LastRecordID() const;
  int32_t LastAutoIncValue() const;
  uint32_t SlotCount() const { return slot_count_; }
  // Slot `slot` (1-based) converted into `record` (the current record size,
  // zero-filled first): its RecordID and fields, no hash. False, nothing
  // converted, for a deleted slot.
  bool ReadRecord(uint32_t slot, std::vector<uint8_t>& record);

 private:
  // Where an older field's value lies in an older record.
  struct TOlderSlot {
    uint16_t offset = 0;
    uint16_t stored_size = 0;
  };
  TFieldDefinition ReadShortField(const uint8_t* bytes, TOlderSlot& slot) const;
  void TakeCurrentForms(TFieldDefinition& field) const;
  std::string CurrentText(const std::string& text) const;
  void ConvertValue(const TFieldDefinition& field, const TOlderSlot& slot, const uint8_t* older,
                    uint8_t* record) const;
  [[noreturn]] void RaiseCorrupt() const;

  TRawTableFile& file_;
  std::vector<uint8_t> header_;
  std::string display_name_;
  std::vector<TFieldDefinition> fields_;
  std::vector<TOlderSlot> slots_;
  uint64_t records_at_ = 0;
  uint32_t record_size_ = 0;
  uint32_t slot_count_ = 0;
};

}  // namespace tessil
