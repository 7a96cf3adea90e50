// TTESSILRecordDataSet: a dataset over exactly one record buffer of a
// cursor, the record a trigger or an error handler is shown. Every buffer
// of the ring stands for that one record; field values are read from it and
// written straight into it through the cursor (the old-value state reads the
// record's image before the edit, and ignores writes).
//
// Life cycle: SetRecord gives the cursor, the record and its image; Open
// (or Refresh for a later record) shows it. Edit, then Post keeps what was
// written, Cancel puts the record back as it was at the edit's start; the
// record is the caller's, so nothing else is written anywhere.
#pragma once

#include <vector>

#include "components/tessil_base_data_set.h"

namespace tessil {

class TTESSILRecordDataSet : public TTESSILBaseDataSet {
 public:
  explicit TTESSILRecordDataSet(TComponent* owner = nullptr) : TTESSILBaseDataSet(owner) {}
  ~TTESSILRecordDataSet() override { Close(); }

  // `record` (and `old_record`, when given) stay the caller's and must
  // outlive the dataset's use of them.
  void SetRecord(TDataCursor& cursor, int32_t record_number, uint8_t* record,
                 const uint8_t* old_record);

  bool GetFieldData(const TField& field, void* buffer) override;
  void SetFieldData(TField& field, const void* buffer) override;
  std::vector<uint8_t> GetBlobFieldData(const TField& field) override;
  void SetBlobFieldData(TField& field, std::span<const uint8_t> value) override;

 protected:
  virtual void ClearFieldDefs() { FieldDefs().Clear(); }

  uint8_t* GetActiveBuffer() const override;
  std::unique_ptr<uint8_t[]> AllocRecordBuffer() override;
  bool IsCursorOpen() const override { return record_ != nullptr; }
  // Raises "Error creating table handle" without a record.
  void OpenCursor() override;
  void CloseCursor() override {}
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool check) override;
  void InternalFirst() override { place_ = TPlace::kBefore; }
  void InternalLast() override { place_ = TPlace::kAfter; }
  void InternalInitRecord(uint8_t*) override {}
  void ClearCalcFields(uint8_t*) override {}
  void GetBookmarkData(const uint8_t* buffer, TBookmark& bookmark) const override;
  void SetBookmarkData(uint8_t*, const TBookmark&) override {}
  TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) const override;
  void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) override;
  void InternalGotoBookmark(const TBookmark&) override { place_ = TPlace::kOn; }
  void InternalSetToRecord(uint8_t*) override { place_ = TPlace::kOn; }
  void InternalEdit() override;
  void InternalCancel() override;
  void InternalPost() override;
  // Outside an edit a stream opened for writing only reads.
  bool ReadsBlobsOutsideEdits() const override { return true; }
  // Raises: the record belongs to the edit that shows it.
  void InternalDelete() override;
  void InternalRefresh() override { place_ = TPlace::kOn; }
  int GetRecordCount() override { return 1; }
  int GetRecNo() const override { return record_number_; }

 private:
  enum class TPlace { kBefore, kOn, kAfter };

  int32_t record_number_ = 0;
  uint8_t* record_ = nullptr;
  const uint8_t* old_record_ = nullptr;
  // The record as the edit found it, for Cancel.
  std::vector<uint8_t> edit_copy_;
  TPlace place_ = TPlace::kBefore;
};

}  // namespace tessil
