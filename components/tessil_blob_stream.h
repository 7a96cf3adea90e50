// TTESSILBlobStream: a stream over one BLOB field of the current record of
// an engine dataset (TTESSILBaseDataSet::CreateBlobStream makes one). It
// reads and writes the value the cursor holds open for the record buffer
// of the dataset's current state (the cursor's BLOB access, so a value of
// any size lives once, in the cursor's BLOB buffer); the value is stored
// when the record is posted.
//
// Life cycle:
//   created -> opened: the cursor opens the field's value in the record
//     buffer (for reading, or for writing in the edit, insert and set-key
//     states); when the field was already changed through a stream in
//     this edit, the value open for it is used again. A write-mode stream
//     starts with an empty value. Without a record buffer the stream stays
//     unopened and every operation does nothing (answers 0).
//   opened -> destroyed: a stream that changed the value marks the field
//     changed for the rest of the edit and sends the field-change
//     notification; the value stays open for the post. Otherwise the
//     cursor closes the value.
//   opened -> detached: the dataset's edit ends (post, cancel) or its
//     cursor closes while the stream lives; it then does nothing more.
// A stream must not outlive a move of its dataset to another record.
#pragma once

#include <cstdint>

#include "framework/db_types.h"
#include "framework/stream.h"

namespace tessil {

class TDataCursor;
class TField;
class TTESSILBaseDataSet;

class TTESSILBlobStream : public TStream {
 public:
  // Raises EDatabaseError "Field '%s' does not belong to an engine dataset";
  // for writing: "Field '%s' cannot be modified" (read-only field), "Table
  // is not in edit or insert mode" (a whole-table dataset not in the edit,
  // insert or set-key state); the cursor's errors opening the value (10753
  // for a field that is not a BLOB field, 9494 with 128 values open ...).
  TTESSILBlobStream(TField& field, TBlobStreamMode mode);
  ~TTESSILBlobStream() override;

  bool Opened() const { return opened_; }

  int64_t Read(void* buffer, int64_t count) override;
  // A stream opened for reading writes nothing and answers 0. Past 2 GB
  // the cursor raises 10029 (TESSIL_INVALIDBLOBLEN).
  int64_t Write(const void* buffer, int64_t count) override;
  // Raises EDatabaseError "BLOB stream position out of range" for a
  // position below 0 or past 2 GB.
  int64_t Seek(int64_t offset, TStreamOrigin origin) override;
  // Extends (with zero bytes) or truncates the value.
  void SetSize(int64_t size) override;
  int64_t Size() override;

  // The dataset's edit or cursor ends: an unchanged value is closed, and
  // the stream does nothing from then on.
  void Detach();

 private:
  void Open(TBlobStreamMode mode);
  void CloseValue();
  void NotifyChange();

  TField& field_;
  TTESSILBaseDataSet* data_set_;
  TDataCursor* cursor_ = nullptr;
  uint32_t field_number_ = 0;
  uint8_t* record_ = nullptr;
  uint32_t position_ = 0;
  bool opened_ = false;
  // Opened in the filter or old-value state, on a record buffer of the
  // moment: always closed again.
  bool temporary_ = false;
  // This stream opened the value (rather than using one a stream of this
  // edit had changed).
  bool opened_value_ = false;
  bool writable_ = false;
  bool modified_ = false;
};

}  // namespace tessil
