// TBlobBuffer: one BLOB value a cursor holds open: the whole value in memory,
// loaded from the BLOB file when opened and written back when its record is
// posted. A record buffer refers to an open value by a negative handle in
// the field's location, so the record shows which of its values are open.
//
// What it remembers: the field, the stored reference it was loaded from
// (location and change number, which a post replaces), the record's
// physical number, the open mode, whether it was changed, how many openers
// hold it, and whether it goes when the edit of its record ends.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/safe_object.h"
#include "engine/storage/field_definition.h"

namespace tessil {

enum class TBlobOpenMode : uint8_t { kRead, kReadWrite };

// Where an open value came from in the BLOB file.
struct TBlobReference {
  int32_t location = 0;  // first block; 0 for the empty value
  uint32_t change_number = 0;
};

class TBlobBuffer : public TSafeObject {
 public:
  TBlobBuffer(const TFieldDefinition& field, TBlobReference stored, uint32_t record_number,
              TBlobOpenMode mode, bool free_with_edit);

  const TFieldDefinition& Field() const { return field_; }
  const TBlobReference& Stored() const { return stored_; }
  uint32_t RecordNumber() const { return record_number_; }
  // After a post: the value is what the BLOB file now holds at `stored`.
  void MarkStored(TBlobReference stored, uint32_t record_number);
  void Load(std::vector<uint8_t> value, TBlobReference stored);

  std::span<const uint8_t> Data() const { return data_; }
  uint32_t Size() const { return uint32_t(data_.size()); }
  bool Modified() const { return modified_; }
  bool Writable() const { return mode_ == TBlobOpenMode::kReadWrite; }

  // The bytes copied into `destination`: `count`, fewer at the end of the
  // value, none from an offset at or past it.
  uint32_t Read(uint32_t offset, uint32_t count, uint8_t* destination) const;
  // Nothing for a value opened for reading. The caller checks that
  // offset + count stays within a signed 32-bit size.
  void Write(uint32_t offset, uint32_t count, const uint8_t* source);
  void Truncate(uint32_t size);

  // Openers: one more, with the flags of the new open.
  void Reopen(TBlobOpenMode mode, bool free_with_edit);
  // One opener less; true when none is left.
  bool Release();
  bool Closed() const { return openers_ == 0; }
  bool FreeWithEdit() const { return free_with_edit_; }

 private:
  TFieldDefinition field_;
  TBlobReference stored_;
  uint32_t record_number_;
  TBlobOpenMode mode_;
  bool free_with_edit_;
  bool modified_ = false;
  uint32_t openers_ = 1;
  std::vector<uint8_t> data_;
};

}  // namespace tessil
