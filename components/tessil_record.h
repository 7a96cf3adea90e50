// TTESSILRecord: shows one record of a cursor to trigger and error handlers
// as a dataset with fields (its TTESSILRecordDataSet).
//
// States: unloaded -> Load -> loaded (the dataset open on the record) ->
// Edit -> editing (counts as loaded) -> Unload: a modified edit is posted
// into the record, an unmodified one cancelled -> unloaded. A Load while
// loaded shows the new record in the same dataset.
#pragma once

#include <cstdint>

#include "components/tessil_record_data_set.h"

namespace tessil {

class TTESSILRecord {
 public:
  TTESSILRecord() = default;
  ~TTESSILRecord() = default;
  TTESSILRecord(const TTESSILRecord&) = delete;
  TTESSILRecord& operator=(const TTESSILRecord&) = delete;

  // Shows `record` (the cursor's record number `record_number`) with
  // `old_record` as its image before the edit; both stay the caller's.
  void Load(TDataCursor& cursor, int32_t record_number, uint8_t* record,
            const uint8_t* old_record = nullptr);
  void Edit() { data_set_.Edit(); }
  void Unload();
  bool Loaded() const { return data_set_.State() == TDataSetState::dsEdit || loaded_; }
  TTESSILRecordDataSet& DataSet() { return data_set_; }

 private:
  TTESSILRecordDataSet data_set_;
  bool loaded_ = false;
};

}  // namespace tessil
