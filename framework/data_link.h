// TDataLink: what a data-aware control holds to follow a dataset through a
// data source. The link turns the dataset's events into calls of its
// virtual operations and keeps a window of BufferCount rows of the
// dataset's ring (a grid shows that many rows; a single-value control one).
//
// The window: rows `first_record_` to first_record_ + BufferCount - 1 of the
// ring; it follows the dataset's active record so that it always contains
// it. ActiveRecord is the active record's row in the window; setting it
// makes another row of the window the dataset's active record for reading
// field values (a grid painting its rows).
#pragma once

#include <cstdint>

#include "framework/db_types.h"

namespace tessil {

class TDataSet;
class TDataSource;
class TField;

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return data_source_; }
  void SetDataSource(TDataSource* source);
  // The source's dataset; nullptr without one.
  TDataSet* DataSet() const;
  // The source has an active dataset.
  bool Active() const { return active_; }
  bool Editing() const { return editing_; }
  int BufferCount() const { return buffer_count_; }
  // Asks the dataset for at least `count` buffers (at least 1).
  void SetBufferCount(int count);
  int ActiveRecord() const;
  void SetActiveRecord(int row);
  // Rows of the window that hold records.
  int RecordCount() const;

  // Called by the data source.
  void DataEvent(TDataEvent event, intptr_t info);

 protected:
  virtual void ActiveChanged() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void EditingChanged() {}
  virtual void UpdateData() {}
  virtual void CheckBrowseMode() {}

 private:
  void FollowActiveRecord();
  void UpdateState();

  TDataSource* data_source_ = nullptr;
  int buffer_count_ = 1;
  int first_record_ = 0;
  bool active_ = false;
  bool editing_ = false;
};

}  // namespace tessil
