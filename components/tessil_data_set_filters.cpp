// The dataset's two cursor filters: one over the Filter text, one that asks
// OnFilterRecord. Both are made while Filtered is on (and for FindRecord)
// and dropped when it goes off.
#include <functional>
#include <string>
#include <utility>

#include "components/tessil_data_set.h"
#include "consts/error_codes.h"

namespace tessil {

// Rebuilds both filters from the current properties. Old ones are dropped first, so there is never
// more than one of each kind. The text filter is made only for a non-empty Filter, and the
// callback filter only when OnFilterRecord is set. If either step throws, both are dropped before
// the error goes on.
void TTESSILDataSet::InstallFilters() {
  DropFilters();
  const TDataSetFilterOptions& options = FilterOptions();
  const TFilterOptions cursor_options{.no_partial_compare = options.no_partial_compare,
                                      .case_insensitive = options.case_insensitive};
  try {
    if (!Filter().empty()) {
      expression_filter_ = cursor_->AddFilter(Filter(), cursor_options);
      cursor_->ActivateFilter(expression_filter_);
    }
    if (OnFilterRecord()) {
      callback_filter_ =
          cursor_->AddFilter([this](const uint8_t* record, uint32_t size,
                                    uint32_t) { return FilterCallback(record, size); },
                             cursor_options);
      cursor_->ActivateFilter(callback_filter_);
    }
  } catch (...) {
    DropFilters();
    throw;
  }
}

// On failure undo puts back the previous property value, the filters are rebuilt from it if still
// filtered, and the first error is rethrown.
void TTESSILDataSet::InstallFiltersOrUndo(const std::function<void()>& undo) {
  try {
    InstallFilters();
  } catch (...) {
    // A text that does not parse leaves the filter that was in force.
    undo();
    if (Filtered()) InstallFilters();
    throw;
  }
}

// Without a cursor the handles are only forgotten.
void TTESSILDataSet::DropFilters() {
  if (cursor_ == nullptr) {
    expression_filter_ = nullptr;
    callback_filter_ = nullptr;
    return;
  }
  // Each handle is cleared as it is dropped, so a second call drops nothing.
  if (TFilter* filter = std::exchange(expression_filter_, nullptr)) cursor_->DropFilter(filter);
  if (TFilter* filter = std::exchange(callback_filter_, nullptr)) cursor_->DropFilter(filter);
}

// For the handler's duration the dataset is in dsFilter with filter_buffer_ aimed at the candidate
// record, so field reads in the handler see that record. Both are put back before returning.
bool TTESSILDataSet::FilterCallback(const uint8_t* record, uint32_t) {
  const TDataSetState saved = SetTempState(TDataSetState::dsFilter);
  uint8_t* const saved_buffer = std::exchange(filter_buffer_, const_cast<uint8_t*>(record));
  bool accept = true;
  try {
    OnFilterRecord()(*this, accept);
  } catch (...) {
    // A failing handler lets the record through: the filter must not lose
    // records to an error the user cannot see here.
    accept = true;
  }
  filter_buffer_ = saved_buffer;
  RestoreState(saved);
  return accept;
}

// While inactive only the property is stored. When active, First runs even if the value did not
// change.
void TTESSILDataSet::SetFiltered(bool filtered) {
  if (!Active()) {
    TTESSILBaseDataSet::SetFiltered(filtered);
    return;
  }
  CheckBrowseMode();
  if (filtered != Filtered()) {
    TTESSILBaseDataSet::SetFiltered(filtered);
    if (filtered) {
      // Undo turns Filtered off, so InstallFiltersOrUndo does not rebuild anything afterwards.
      InstallFiltersOrUndo([this] { TTESSILBaseDataSet::SetFiltered(false); });
    } else {
      DropFilters();
    }
  }
  First();
}

void TTESSILDataSet::SetFilterText(const std::string& text) {
  if (!Active() || !Filtered()) {
    TTESSILBaseDataSet::SetFilterText(text);
    return;
  }
  CheckBrowseMode();
  if (text != Filter()) {
    const std::string previous = Filter();
    TTESSILBaseDataSet::SetFilterText(text);
    // previous is captured by reference, which holds because undo only runs inside this call.
    InstallFiltersOrUndo([this, &previous] { TTESSILBaseDataSet::SetFilterText(previous); });
  }
  First();
}

void TTESSILDataSet::SetFilterOptions(const TDataSetFilterOptions& options) {
  if (!Active() || !Filtered()) {
    TTESSILBaseDataSet::SetFilterOptions(options);
    return;
  }
  CheckBrowseMode();
  if (!(options == FilterOptions())) {
    const TDataSetFilterOptions previous = FilterOptions();
    TTESSILBaseDataSet::SetFilterOptions(options);
    InstallFiltersOrUndo([this, &previous] { TTESSILBaseDataSet::SetFilterOptions(previous); });
  }
  First();
}

// The filters are rebuilt whenever the dataset is active and filtered, even if the same handler is
// set again.
void TTESSILDataSet::SetOnFilterRecord(TFilterRecordEvent event) {
  TTESSILBaseDataSet::SetOnFilterRecord(std::move(event));
  if (!Active() || !Filtered()) return;
  CheckBrowseMode();
  InstallFilters();
  First();
}

// If Filtered is off, the filters are installed just for this search and dropped on every path
// out. If Filtered is on, the filters already in force apply. A result of 0 means a record was
// found.
bool TTESSILDataSet::FindRecord(bool restart, bool forward) {
  CheckBrowseMode();
  DoBeforeScroll();
  UpdateCursorPos();
  const bool install = !Filtered();
  if (install) InstallFilters();
  uint16_t result = 0;
  try {
    if (restart) {
      if (forward) {
        cursor_->MoveToBeginning();
      } else {
        cursor_->MoveToEnd();
      }
    }
    result = forward ? cursor_->GetNextRecord(nullptr) : cursor_->GetPriorRecord(nullptr);
  } catch (...) {
    if (install) DropFilters();
    throw;
  }
  if (install) DropFilters();
  const bool found = result == 0;
  // The cursor may have moved even on a miss, but only a hit resyncs the records and fires the
  // after-scroll event.
  CursorPosChanged();
  if (found) {
    Resync();
    DoAfterScroll();
  }
  return found;
}

// A repeated call is ignored while suspended, so the first saved settings survive. OnFilterRecord
// is neither saved nor cleared.
void TTESSILDataSet::SuspendFilters() {
  if (filters_suspended_) return;
  filters_suspended_ = true;
  saved_filtered_ = Filtered();
  saved_filter_text_ = Filter();
  saved_filter_options_ = FilterOptions();
  DropFilters();
  TTESSILBaseDataSet::SetFiltered(false);
}

// Clears the handler, the text and any cursor range, but leaves filters_suspended_ as it is, so a
// later ResumeFilters still brings back the saved settings.
void TTESSILDataSet::ClearFilters() {
  TTESSILBaseDataSet::SetFiltered(false);
  TTESSILBaseDataSet::SetOnFilterRecord({});
  TTESSILBaseDataSet::SetFilterText({});
  DropFilters();
  if (cursor_ != nullptr && cursor_->RangeActive()) cursor_->CancelRange();
}

void TTESSILDataSet::ResumeFilters() {
  if (!filters_suspended_) return;
  filters_suspended_ = false;
  TTESSILBaseDataSet::SetFilterText(saved_filter_text_);
  TTESSILBaseDataSet::SetFilterOptions(saved_filter_options_);
  TTESSILBaseDataSet::SetFiltered(saved_filtered_);
  // Filters are rebuilt only if they were on when suspended.
  if (saved_filtered_ && cursor_ != nullptr) InstallFilters();
}

}  // namespace tessil
