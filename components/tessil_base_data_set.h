// TTESSILBaseDataSet: the root of the engine's datasets: a dataset over an
// engine cursor. It describes the cursor's fields as field definitions and
// reads and writes data fields and BLOB values of a record buffer in the
// cursor's stored layout; where the record buffer of the current state
// lies is each descendant's own (GetActiveBuffer).
//
// BLOB streams (TTESSILBlobStream) over the current record register with
// the dataset while they live; the dataset detaches them when the edit of
// their record ends or the cursor closes, and remembers which BLOB fields
// streams changed in the edit under way.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/storage/field_definition.h"
#include "framework/data_set.h"
#include "framework/stream.h"

namespace tessil {

class TDataCursor;
class TTESSILBlobStream;

class TTESSILBaseDataSet : public TDataSet {
 public:
  explicit TTESSILBaseDataSet(TComponent* owner = nullptr) : TDataSet(owner) {}
  ~TTESSILBaseDataSet() override;

  // The cursor the dataset reads; nullptr while it has none.
  TDataCursor* Cursor() const { return cursor_; }

  // A stream over BLOB field `field` of the current record; raises what
  // the TTESSILBlobStream constructor raises.
  std::unique_ptr<TTESSILBlobStream> CreateBlobStream(TField& field, TBlobStreamMode mode);

 protected:
  // The record buffer that belongs to the current state, or nullptr.
  virtual uint8_t* GetActiveBuffer() const = 0;
  // Adds the field definition of engine field `field` (number `field_no`);
  // an auto-increment field is never required.
  virtual void AddFieldDef(const TFieldDefinition& field, int field_no);
  void SetCursor(TDataCursor* cursor) { cursor_ = cursor; }

  // Data field `field` of `record`: its native value into `buffer` (when
  // given); false when it is null.
  bool ReadDataField(const TField& field, const uint8_t* record, void* buffer) const;
  // Stores a native value (null with nullptr) into `record` through the
  // cursor, after the field's OnValidate.
  void WriteDataField(TField& field, uint8_t* record, const void* buffer) const;
  // A BLOB field's whole value in `record`, read through the cursor's BLOB
  // access; and its replacement, posted with the record.
  std::vector<uint8_t> ReadBlobField(const TField& field, uint8_t* record) const;
  void WriteBlobField(const TField& field, uint8_t* record, std::span<const uint8_t> value) const;

  // Whether a stream asked to write outside the edit, insert and set-key
  // states opens for reading (the one-record dataset) rather than raising.
  virtual bool ReadsBlobsOutsideEdits() const { return false; }
  // The edit of the current record ends (posted or cancelled) or the
  // cursor goes: the living streams are detached; after a post or cancel
  // the fields' changed marks are forgotten too.
  void DetachBlobStreams();
  void ForgetChangedBlobs() { changed_blobs_.clear(); }
  // A closing dataset detaches its streams before its record buffers go.
  void DoBeforeClose() override;

 private:
  friend class TTESSILBlobStream;
  bool BlobModified(uint32_t field_number) const;
  void MarkBlobModified(uint32_t field_number);
  void AttachBlobStream(TTESSILBlobStream* stream) { streams_.push_back(stream); }
  void DetachBlobStream(TTESSILBlobStream* stream);
  // The field-change notification of a stream's change; an exception from
  // it does not reach the stream's owner (it comes from a destructor).
  void NotifyBlobChange(TField& field);

  const TFieldDefinition& EngineField(const TField& field) const;
  // The cursor's number of `field`; "Field '%s' not found" for a field not
  // bound to a column.
  uint32_t FieldNumber(const TField& field) const;

  TDataCursor* cursor_ = nullptr;
  std::vector<TTESSILBlobStream*> streams_;
  // Fields whose value a stream changed in the edit under way.
  std::vector<uint32_t> changed_blobs_;
};

}  // namespace tessil
