#include "sql/source_read_hold.h"

#include <algorithm>

#include "engine/tables/data_directory.h"
#include "engine/tables/data_table.h"

namespace tessil {

TSourceReadHold::TSourceReadHold(const TSelectSources& sources, TDataDirectory& directory) {
  for (const auto& source : sources) {
    TDataTable* table = directory.FindOpenTable(source->Parsed().table_name);
    // A table joined to itself is held once.
    if (table != nullptr && std::find(tables_.begin(), tables_.end(), table) == tables_.end()) {
      tables_.push_back(table);
    }
  }
  BeginAll();
}

TSourceReadHold::~TSourceReadHold() {
  try {
    EndAll();
  } catch (const std::exception&) {
    // A lock the lock file refused to give back goes when the table closes.
  }
}

void TSourceReadHold::Renew() {
  EndAll();
  BeginAll();
}

void TSourceReadHold::BeginAll() {
  try {
    for (; begun_ < tables_.size(); ++begun_)
      tables_[begun_]->BeginRead();
  } catch (...) {
    EndAll();
    throw;
  }
}

void TSourceReadHold::EndAll() {
  while (begun_ > 0)
    tables_[--begun_]->EndRead();
}

}  // namespace tessil
