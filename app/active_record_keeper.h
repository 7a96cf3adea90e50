// TActiveRecordKeeper: puts a data link back on the record it was on when
// the scope ends, however it ends; the dataset's edits and reads go to its
// active record, so a look at other rows must not leave it elsewhere.
#pragma once

#include "framework/data_link.h"

namespace tessil {

class TActiveRecordKeeper {
 public:
  explicit TActiveRecordKeeper(TDataLink& link) : link_(link), active_(link.ActiveRecord()) {}
  ~TActiveRecordKeeper() { link_.SetActiveRecord(active_); }
  TActiveRecordKeeper(const TActiveRecordKeeper&) = delete;
  TActiveRecordKeeper& operator=(const TActiveRecordKeeper&) = delete;

 private:
  TDataLink& link_;
  const int active_;
};

}  // namespace tessil
