// TTESSILQueryDataLink: the link from a detail query to its master's data
// source. A move of the master (a record change without a field) or the
// master opening or closing tells the query, which then reads its rows
// again with the master's new values.
#pragma once

#include "framework/data_link.h"

namespace tessil {

class TTESSILQuery;

class TTESSILQueryDataLink : public TDataLink {
 public:
  // `query` is the detail, whose parameters the master gives.
  explicit TTESSILQueryDataLink(TTESSILQuery& query) : query_(query) {}

 protected:
  void ActiveChanged() override;
  void RecordChanged(TField* field) override;

 private:
  TTESSILQuery& query_;
};

}  // namespace tessil
