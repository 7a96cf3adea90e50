// TFuzzTable: the three files of the table the table fuzzer works on, kept in
// the memory registry under one name, and rows made from a seed number so
// that the seed table and the fuzzer's own changes are built alike.
//
// A row gives every field a value of its type (Strings and BLOBs now and
// then NULL), writes its BLOB values, and puts its keys into every defined
// index, the full-text index included. Files are opened the way a shared
// table opens them: data file, index file, then the BLOB file when the table
// has BLOB fields. Engine errors go to the caller.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/index/index_file.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/table_definition.h"
#include "tools/dump/dump_table.h"

namespace tessil {

class TFuzzTable {
 public:
  // `name` without extension; `password` empty for a clear table.
  TFuzzTable(const std::string& name, const std::string& password);
  ~TFuzzTable();
  TFuzzTable(const TFuzzTable&) = delete;
  TFuzzTable& operator=(const TFuzzTable&) = delete;

  // Creates the three files of `definition` (encrypted with the password
  // when it asks for it).
  void Create(TTableDefinition definition);
  void Open();
  // Writes every changed buffer, header and definition.
  void Flush();

  TDataFile& Data() { return data_; }
  TIndexFile& Index() { return index_; }
  // Nullptr when the table has no BLOB fields.
  TBlobFile* Blobs() { return blobs_.get(); }

  // The key of `record` in index `index` (not the full-text index); 8965
  // for a damaged definition, before a key of its size is made.
  TKeyBytes Key(uint8_t index, const std::vector<uint8_t>& record);
  // Inserts the row of `seed` and returns its slot.
  uint32_t InsertRow(int seed);
  // Gives live slot `slot` the values of the row of `seed`.
  void UpdateRow(uint32_t slot, int seed);
  void DeleteRow(uint32_t slot);

 private:
  // Sets every field of `record` from `seed`, writing BLOB values over the
  // chains `record` had.
  void FillRecord(int seed, std::vector<uint8_t>& record);
  void FillBlob(const TFieldDefinition& field, int seed, std::vector<uint8_t>& record);
  // The keys of `record` in slot `slot` into every index, or out of it.
  void AddKeys(const std::vector<uint8_t>& record, uint32_t slot);
  void RemoveKeys(const std::vector<uint8_t>& record);
  std::vector<TKeyBytes> TextKeys(const std::vector<uint8_t>& record);
  void OpenBlobs();
  void CloseFiles();

  std::string name_;
  TDumpTable owner_;
  TDataFile data_;
  TIndexFile index_;
  std::unique_ptr<TBlobFile> blobs_;
};

}  // namespace tessil
