// TTableStreamLoad: inserts the records of a stream that TTableStreamSave
// wrote (see table_export_stream.h) into the table of an open local cursor.
//
// Steps: check the header (a known signature digest, the version, 1 to
// 1,024 field descriptors), match each stream field by name to a table
// field (one without a match is read and dropped), then read record after
// record to the end of the stream, each into a record initialised with the
// table's defaults: values of the same type, size and scale are copied,
// others converted to the table field's type; BLOB values are written
// whole. With the identity each record keeps its RecordID; without it it
// gets a new one.
//
// Errors: every length and count is checked against what the stream still
// holds; a fault raises 11312 (TESSIL_LOADSTREAMERROR) naming the table with
// the message of its kind ("Invalid signature in stream data" ...). Errors
// of inserting pass through; the records inserted before stay.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/storage/field_definition.h"

namespace tessil {

class TLocalCursor;

class TTableStreamLoad {
 public:
  // `cursor` is open and writable; `progress_step` is the session's.
  TTableStreamLoad(TLocalCursor& cursor, int progress_step)
      : cursor_(cursor), progress_step_(progress_step) {}

  void Load(std::span<const uint8_t> stream, bool with_identity, bool progress);

 private:
  // A field as the stream describes it, and the table field it goes to.
  struct TStreamField {
    uint8_t data_type = 0;
    uint16_t stored_size = 0;
    uint8_t stored_scale = 0;
    uint32_t target = 0;  // 1-based position; 0: dropped
  };

  void ReadHeader();
  void ReadRecord(bool with_identity, std::vector<uint8_t>& record);
  void ReadValue(const TStreamField& field, std::vector<uint8_t>& record);
  void StoreBlob(const TStreamField& field, std::span<const uint8_t> value,
                 std::vector<uint8_t>& record);
  void StoreConverted(const TStreamField& field, std::span<const uint8_t> value,
                      std::vector<uint8_t>& record);
  // The next `count` bytes; raises `message` when the stream holds fewer.
  std::span<const uint8_t> Take(size_t count, const char* message);
  [[noreturn]] void Raise(const std::string& message) const;

  TLocalCursor& cursor_;
  int progress_step_;
  std::span<const uint8_t> stream_;
  size_t at_ = 0;
  int64_t version_ = 0;
  std::vector<TStreamField> fields_;
};

}  // namespace tessil
