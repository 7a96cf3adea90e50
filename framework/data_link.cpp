/*
 * Follows one dataset through a data source. The link derives its active and editing flags from
 * the dataset's state and keeps first_record_ so that its window of buffer_count_ rows contains
 * the dataset's active record. It then hands data events to the virtual handlers. A new data
 * source or a state-update event recomputes the flags; change, scroll and layout events first
 * realign the window, then notify.
 */
#include "framework/data_link.h"

#include <algorithm>

#include "framework/data_set.h"
#include "framework/data_source.h"

namespace tessil {

TDataLink::~TDataLink() {
  // Detaching takes this link out of its source's list before the link is destroyed.
  SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == data_source_) return;
  if (data_source_ != nullptr) data_source_->RemoveLink(*this);
  data_source_ = source;
  if (data_source_ != nullptr) data_source_->AddLink(*this);
  UpdateState();
}

TDataSet* TDataLink::DataSet() const {
  return data_source_ != nullptr ? data_source_->DataSet() : nullptr;
}

void TDataLink::SetBufferCount(int count) {
  // Counts below 1 become 1; the dataset recomputes its ring size from all links before the window
  // is realigned.
  buffer_count_ = std::max(count, 1);
  if (TDataSet* data_set = DataSet()) data_set->UpdateBufferCount();
  FollowActiveRecord();
}

int TDataLink::ActiveRecord() const {
  const TDataSet* data_set = DataSet();
  // The row is relative to the window: dataset active record 7 with first_record_ 5 gives row 2.
  return data_set != nullptr && active_ ? data_set->ActiveRecord() - first_record_ : 0;
}

void TDataLink::SetActiveRecord(int row) {
  if (TDataSet* data_set = DataSet(); data_set != nullptr && active_) {
    data_set->SetActiveRecord(first_record_ + row);
  }
}

int TDataLink::RecordCount() const {
  const TDataSet* data_set = DataSet();
  if (data_set == nullptr || !active_) return 0;
  // With 6 buffered records, first_record_ 4 and BufferCount 3, this gives 2.
  return std::clamp(data_set->BufferedRecordCount() - first_record_, 0, buffer_count_);
}

void TDataLink::FollowActiveRecord() {
  const TDataSet* data_set = DataSet();
  if (data_set == nullptr || !active_) {
    first_record_ = 0;
    return;
  }
  const int active = data_set->ActiveRecord();
  if (active < first_record_) first_record_ = active;
  // With active 9, first 5 and count 3: 9 >= 8, so first becomes 7 and active sits on the last
  // row. The clamp then keeps the window inside the buffered records and not below 0.
  if (active >= first_record_ + buffer_count_) first_record_ = active - buffer_count_ + 1;
  first_record_ =
      std::clamp(first_record_, 0, std::max(0, data_set->BufferedRecordCount() - buffer_count_));
}

void TDataLink::UpdateState() {
  const TDataSet* data_set = DataSet();
  // A dataset counts as active once it has opened.
  const bool active = data_set != nullptr && data_set->Active() &&
                      data_set->State() != TDataSetState::dsOpening &&
                      (data_source_ == nullptr || data_source_->Enabled());
  if (active != active_) {
    active_ = active;
    // A change of activity resets the window to the top of the ring.
    first_record_ = 0;
    ActiveChanged();
  }
  // active_ is true only with a dataset, so data_set is dereferenced only then.
  const bool editing = active_ && (data_set->State() == TDataSetState::dsEdit ||
                                   data_set->State() == TDataSetState::dsInsert);
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  if (event == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  // An inactive link ignores every other event.
  if (!active_) return;
  switch (event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case TDataEvent::deDataSetChange:
      FollowActiveRecord();
      DataSetChanged();
      break;
    case TDataEvent::deDataSetScroll:
      FollowActiveRecord();
      DataSetScrolled(static_cast<int>(info));
      break;
    case TDataEvent::deLayoutChange:
      FollowActiveRecord();
      LayoutChanged();
      break;
    case TDataEvent::deUpdateRecord:
      UpdateData();
      break;
    case TDataEvent::deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case TDataEvent::deUpdateState:
      break;
  }
}

}  // namespace tessil
