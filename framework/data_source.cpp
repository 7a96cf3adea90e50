/*
 * Connects one dataset to a list of data links. It registers itself with the dataset, forwards the
 * dataset's events to each link and reports changes through its own callbacks. Adding or removing
 * a link asks the dataset to update its buffer count. State events always pass, while other events
 * are dropped while it is disabled.
 */
#include "framework/data_source.h"

#include <algorithm>
#include <utility>

#include "framework/data_link.h"
#include "framework/data_set.h"

namespace tessil {

TDataSource::~TDataSource() {
  // This loop ends only if each link's SetDataSource(nullptr) removes it from links_.
  while (!links_.empty())
    links_.back()->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* data_set) {
  if (data_set == data_set_) return;
  if (data_set_ != nullptr) data_set_->RemoveDataSource(*this);
  data_set_ = data_set;
  if (data_set_ != nullptr) data_set_->AddDataSource(*this);
  NotifyLinks(TDataEvent::deUpdateState, 0);
}

void TDataSource::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  NotifyLinks(TDataEvent::deUpdateState, 0);
}

TDataSetState TDataSource::State() const {
  return data_set_ != nullptr ? data_set_->State() : TDataSetState::dsInactive;
}

int TDataSource::MaxBufferCount() const {
  int count = 1;
  for (const TDataLink* link : links_)
    count = std::max(count, link->BufferCount());
  return count;
}

void TDataSource::AddLink(TDataLink& link) {
  links_.push_back(&link);
  if (data_set_ != nullptr) data_set_->UpdateBufferCount();
}

void TDataSource::RemoveLink(TDataLink& link) {
  std::erase(links_, &link);
  if (data_set_ != nullptr) data_set_->UpdateBufferCount();
}

void TDataSource::NotifyLinks(TDataEvent event, intptr_t info) {
  // A link may leave while it is told.
  const std::vector<TDataLink*> links = links_;
  for (TDataLink* link : links)
    link->DataEvent(event, info);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  // State events pass even while disabled.
  if (event == TDataEvent::deUpdateState) {
    NotifyLinks(event, info);
    if (OnStateChange) OnStateChange(*this);
    return;
  }
  if (!enabled_) return;
  NotifyLinks(event, info);
  if (event == TDataEvent::deUpdateRecord && OnUpdateData) OnUpdateData(*this);
  const bool data_change =
      event == TDataEvent::deFieldChange || event == TDataEvent::deRecordChange ||
      event == TDataEvent::deDataSetChange || event == TDataEvent::deDataSetScroll;
  if (data_change && OnDataChange) {
    // For deFieldChange, info carries the changed field's pointer.
    TField* field = event == TDataEvent::deFieldChange ? reinterpret_cast<TField*>(info) : nullptr;
    OnDataChange(*this, field);
  }
}

}  // namespace tessil
