/*
 * Load points the record dataset at a new record and opens or refreshes it; Unload settles any
 * edit first.
 */
#include "components/tessil_record.h"

namespace tessil {

void TTESSILRecord::Load(TDataCursor& cursor, int32_t record_number, uint8_t* record,
                         const uint8_t* old_record) {
  // Settles a pending edit of the previous record first.
  Unload();
  data_set_.SetRecord(cursor, record_number, record, old_record);
  if (data_set_.Active()) {
    data_set_.Refresh();
  } else {
    data_set_.Open();
  }
  loaded_ = true;
}

void TTESSILRecord::Unload() {
  if (data_set_.State() == TDataSetState::dsEdit) {
    if (data_set_.Modified()) {
      data_set_.Post();
    } else {
      data_set_.Cancel();
    }
  }
  loaded_ = false;
}

}  // namespace tessil
