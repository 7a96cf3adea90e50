// TDataSource: the meeting point of a dataset and the data links of the
// controls that show it. It passes the dataset's events on to its links
// (while Enabled) and raises its own OnDataChange and OnStateChange.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/component.h"
#include "framework/db_types.h"

namespace tessil {

class TDataLink;
class TDataSet;
class TField;

class TDataSource : public TComponent {
 public:
  using TNotifyEvent = std::function<void(TDataSource& sender)>;
  using TDataChangeEvent = std::function<void(TDataSource& sender, TField* field)>;

  explicit TDataSource(TComponent* owner = nullptr) : TComponent(owner) {}
  // Detaches its links and leaves its dataset.
  ~TDataSource() override;

  TDataSet* DataSet() const { return data_set_; }
  void SetDataSet(TDataSet* data_set);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // The dataset's state; inactive without one.
  TDataSetState State() const;
  // The largest BufferCount of the links; 1 without links.
  int MaxBufferCount() const;

  TDataChangeEvent OnDataChange;
  TNotifyEvent OnStateChange;
  TNotifyEvent OnUpdateData;

  // Called by the dataset and the links.
  void DataEvent(TDataEvent event, intptr_t info);
  void AddLink(TDataLink& link);
  void RemoveLink(TDataLink& link);

 private:
  void NotifyLinks(TDataEvent event, intptr_t info);

  TDataSet* data_set_ = nullptr;
  std::vector<TDataLink*> links_;
  bool enabled_ = true;
};

}  // namespace tessil
