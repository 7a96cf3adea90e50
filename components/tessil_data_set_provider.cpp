// The provider interface of the dataset: what a resolver applying changes
// through it needs to know about the dataset and its errors.
#include "components/tessil_data_set.h"

namespace tessil {

void TTESSILDataSet::PSReset() {
  if (cursor_ == nullptr) return;
  cursor_->RefreshCursor();
  CursorPosChanged();
}

EUpdateError TTESSILDataSet::PSGetUpdateException(std::exception_ptr error,
                                                  const EUpdateError* previous) const {
  const int previous_code = previous != nullptr ? previous->ErrorCode() : 0;
  try {
    std::rethrow_exception(error);
  } catch (const ETESSILEngineError& engine_error) {
    return EUpdateError(engine_error.Message(), {}, engine_error.ErrorCode(), previous_code, error);
  } catch (const std::exception& other) {
    return EUpdateError(other.what(), {}, 0, previous_code, error);
  }
}

}  // namespace tessil
