/*
 * Passes the master opening, closing or moving (a record change with no field) to the detail
 * query's MasterChanged.
 */
#include "components/tessil_query_data_link.h"

#include "components/tessil_query.h"

namespace tessil {

void TTESSILQueryDataLink::ActiveChanged() {
  query_.MasterChanged();
}

void TTESSILQueryDataLink::RecordChanged(TField* field) {
  if (field == nullptr) query_.MasterChanged();
}

}  // namespace tessil
