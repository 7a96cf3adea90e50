// TTableHeaderCheck: the checks of a table's three file headers against
// each other and against the files' sizes, done on the bytes of the closed
// files, since a damaged header would stop the table from opening. A verify
// only logs what it finds; a repair mends it in the files, so that the
// table opens afterwards, and the record pass that follows does the rest.
//
// Order: the data header and its field definitions first (their fields are
// what the index definitions are checked against), then the index header
// and definitions, then the BLOB header. Every fault goes to the log; the
// index result alone is kept apart, since a bad index header means that the
// indexes must be rebuilt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/cipher_context.h"
#include "engine/cursors/table_verify_log.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"

namespace tessil {

class TDataDirectory;
class TRawTableFile;

class TTableHeaderCheck {
 public:
  TTableHeaderCheck(TDataDirectory& folder, std::string table_name, std::string display_name,
                    TVerifyLog& log)
      : folder_(folder),
        table_name_(std::move(table_name)),
        display_name_(std::move(display_name)),
        log_(log) {}

  // Checks the three headers. Raises 8961 (TESSIL_HEADERCORRUPT) when the
  // data header cannot be read as one at all (no field count that fits the
  // file), 11010 for a missing data file, 10498 for a password not given.
  void Run();
  // Logs a missing index file (once); false when it is missing. Called
  // first, since anything that opens the table makes a new one.
  bool CheckIndexPresence();
  // The index header and definitions were sound (the index file exists).
  bool IndexGood() const { return index_good_; }
  // The index file is missing or shorter than its header: opening the
  // table makes a new one (with the primary index on RecordID).
  bool IndexMissing() const { return index_missing_; }
  // Some fault left here stops the table from opening.
  bool Unmendable() const { return unmendable_; }

 private:
  // --- the data file (table_verify_data_header.cpp) ---
  void CheckDataFile();
  void CheckJournalMarker();
  void ReadPassword();
  void CheckFormat(std::vector<uint8_t>& header, const std::string& subject);
  void CheckFieldName(size_t position);
  void CheckFieldType(size_t position);
  void CheckFieldSize(size_t position);
  void CheckFieldLayout();
  // The record size, the slots and the free slot against the file's size.
  void CheckDataCounts(TRawTableFile& file);
  void CheckTableSizes();
  void WriteFields(TRawTableFile& file);
  std::string InHeader() const;

  // --- the index file (table_verify_index_header.cpp) ---
  void CheckIndexFile();
  void CheckIndexCounts(TRawTableFile& file, std::vector<uint8_t>& header);
  // Checks definition `slot` of `area`; false when it is to be removed.
  bool CheckIndexDefinition(std::vector<uint8_t>& header, std::vector<uint8_t>& area, uint8_t slot);
  void CheckIndexName(TIndexDefinition& index, uint8_t slot,
                      const std::vector<TIndexDefinition>& earlier);
  // Keeps the fields of the table in the list of `index` (from its 128 raw
  // entries); true when there was a fault.
  bool CheckIndexFields(TIndexDefinition& index, const uint8_t* raw, const std::string& name);
  bool CheckKeySize(TIndexDefinition& index, const std::string& name);
  void CheckRootPages(std::vector<uint8_t>& header, uint8_t slot, const std::string& name);
  void CheckUnusedSlot(std::vector<uint8_t>& header, std::vector<uint8_t>& area, uint8_t slot);
  void RemoveIndexes(std::vector<uint8_t>& header, std::vector<uint8_t>& area,
                     const std::vector<uint8_t>& removed);
  bool IndexFieldAllowed(uint16_t number, bool full_text) const;

  // --- what the three share, and the BLOB file (table_verify_blob_header.cpp) ---
  // The texts and header offsets of CheckUnits.
  struct TUnitChecks {
    const char* not_aligned;
    const char* count_wrong;
    const char* free_wrong;
    uint32_t next_at;
    uint32_t free_at;
  };
  // The units (records, pages, blocks) of `unit` bytes that `file` holds
  // after its first `header_size` bytes, its surplus bytes cut off in a
  // repair; the next unit number and the first free unit of `header` are
  // checked against them.
  uint32_t CheckUnits(TRawTableFile& file, uint8_t* header, uint64_t header_size, uint32_t unit,
                      const TUnitChecks& checks);
  void CheckBlobFile();
  void CreateBlobFile(TRawTableFile& file);

  TDataDirectory& folder_;
  std::string table_name_;
  std::string display_name_;
  TVerifyLog& log_;
  bool index_good_ = true;
  bool index_missing_ = false;
  bool unmendable_ = false;
  // The data header and fields as checked (and, in a repair, mended).
  std::vector<uint8_t> data_header_;
  std::vector<TFieldDefinition> fields_;
  TCipherContext* cipher_ = nullptr;
  uint32_t index_page_count_ = 0;
};

}  // namespace tessil
