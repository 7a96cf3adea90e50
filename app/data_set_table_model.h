// TDataSetTableModel: a Qt table model over a data source, so that a
// QTableView shows a dataset without copying it. One row per record (the
// row count is the dataset's record count, from the cursor's counts), one
// column per visible field, the field's display label as column header.
//
// Rows are fetched as the view asks for them: the model's data link keeps
// a window of kWindowRows records in the dataset's ring; a row outside the
// window moves the dataset there with the record in the middle of the new
// window, which reads that stretch of records through the cursor; the
// dataset's current record follows the view, as with any grid. A dataset
// that numbers its records (IsSequenced) is moved by record number
// (SetRecNo); one that does not (physical order) is walked from the
// nearest row whose place is known (TUnsequencedRows). While the dataset
// is being edited the model shows only the rows the ring holds.
//
// The model follows the dataset through the link: opening, closing and
// changes of the set of records reset it; a changed record updates its row.
#pragma once

#include <QAbstractTableModel>

#include "app/unsequenced_rows.h"
#include "framework/data_link.h"

namespace tessil {

class TDataSource;
class TField;

class TDataSetTableModel : public QAbstractTableModel {
 public:
  static constexpr int kWindowRows = 64;

  explicit TDataSetTableModel(TDataSource& source, QObject* parent = nullptr);
  ~TDataSetTableModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  // Follows the dataset; a move the model makes itself is not a change.
  class TModelLink : public TDataLink {
   public:
    explicit TModelLink(TDataSetTableModel& model) : model_(model) {}
    bool fetching = false;

   protected:
    void ActiveChanged() override { model_.Reset(); }
    void DataSetChanged() override;
    void DataSetScrolled(int) override {}
    void RecordChanged(TField* field) override;

   private:
    TDataSetTableModel& model_;
  };

  void Reset();
  TField* VisibleField(int column) const;
  // The window row that holds record `row` (0-based); -1 when none does.
  int WindowRowOf(int row) const;
  int NumberedWindowRowOf(int row) const;
  // The row of the dataset's active record; -1 when not known.
  int ActiveRow() const;
  // Moves the dataset so that its window holds record `row`.
  void MoveWindowTo(int row) const;
  // Makes record `row` the dataset's record for reading; false when the
  // dataset has no such record.
  bool SelectRow(int row) const;

  mutable TModelLink link_;
  mutable TUnsequencedRows unsequenced_{link_};
  int row_count_ = 0;
  bool sequenced_ = true;
};

}  // namespace tessil
