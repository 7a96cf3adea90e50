// TTableVerify: VerifyTable of a local cursor. A verify checks the table's
// three files against each other and logs each fault it finds; a repair
// runs the same checks and mends each fault as it goes, so that the table
// ends up opening, with indexes that hold exactly its records' keys, BLOB
// references that lead to whole values (or none), and every record that can
// still be read.
//
// Steps: settle what a crashed writer left (the journal); check the three
// headers on the closed files (TTableHeaderCheck); open the table without
// an index; read the full-text parameters; one pass over every record slot
// (RecordID, free chain, hash, keys, BLOB chains, words); compare the key
// counts; rebuild every index when one does not match (or when asked); then
// the header's counters. A repair writes everything at the end in one write,
// which the table's journal makes all or nothing.
//
// Nothing read from the files is trusted: a record's BLOB reference is
// checked against the BLOB file before its chain is walked, chains and free
// chains are walked with a record of the blocks met, and an error inside
// one record's checks is logged and the pass goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/engine_error.h"
#include "engine/cursors/data_cursor.h"
#include "engine/cursors/table_verify_blobs.h"
#include "engine/cursors/table_verify_log.h"
#include "engine/index/text_index_parameters.h"

namespace tessil {

class TDataTable;
class TLocalCursor;

class TTableVerify {
 public:
  // `cursor` is closed and exclusive, writable for a repair.
  TTableVerify(TLocalCursor& cursor, const TVerifyOptions& options);

  // True when no fault was found. Raises what opening the table raises when
  // it cannot be opened even after the header checks.
  bool Run();

 private:
  // Opens and closes the table once, so that a write a crashed writer left
  // half-done is undone from its journal before the files are looked at.
  void SettleLeftWrites();
  // False when the table cannot be opened for a verify.
  bool CheckHeaders();
  // Ends a verify of a table that does not open.
  void CannotOpen(const std::string& cause);
  void CheckOpenTable();
  void ReadTextParameters();

  // --- the record pass (table_verify_records.cpp) ---
  void CheckRecords();
  void LogRecordError(uint32_t slot, const uint8_t* record, const ETESSILEngineError& error);
  // `hash` is the one the record's fields give.
  void CheckRecord(uint32_t slot, uint8_t* record, const TMD5Digest& hash);
  void CheckRecordID(uint32_t slot, uint8_t* record, bool& rewrite);
  void CheckDeletedRecord(uint32_t slot, uint8_t* record, bool& rewrite);
  void CheckHash(uint32_t slot, uint8_t* record, const TMD5Digest& hash, bool& rewrite);
  void CheckBlobFields(uint32_t slot, uint8_t* record, bool& rewrite);
  void CheckKeys(uint32_t slot, const uint8_t* record);
  void CheckWords(uint32_t slot, const uint8_t* record);
  // The full-text keys of `record`.
  std::vector<std::vector<uint8_t>> WordKeys(const uint8_t* record);
  bool HoldsKey(uint8_t index, const uint8_t* key, uint32_t slot);
  // Writes `record` into `slot` as it is.
  void StoreRecord(uint32_t slot, const uint8_t* record);
  // The deleted slots must form the free chain; a repair links them anew.
  void CheckFreeChain();

  // --- the indexes and counters (table_repair_indexes.cpp) ---
  void CheckKeyCounts();
  void RebuildIndexes();
  // Logs that slot `slot` loses its record for a key violation.
  void RecordDropped(uint32_t slot);
  // Inserts every live record's words into the full-text index.
  void FillWords();
  void CheckCounters();

  TLocalCursor& cursor_;
  TVerifyOptions options_;
  TVerifyLog log_;
  TDataTable* table_ = nullptr;
  std::unique_ptr<TBlobChainCheck> blobs_;
  std::optional<TTextIndexParameters> parameters_;
  bool indexes_good_ = true;
  uint32_t live_count_ = 0;
  std::unordered_set<int32_t> record_ids_;
  int32_t highest_id_ = 0;
  int32_t working_last_id_ = 0;
  int64_t highest_autoinc_ = 0;
  bool has_autoinc_ = false;
  std::vector<uint32_t> deleted_slots_;
};

}  // namespace tessil
