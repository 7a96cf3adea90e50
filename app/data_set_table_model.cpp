/*
 * Serves a Qt view from the data link's window of buffered records. Each cell or header request
 * maps a view row to a window row, moves the dataset only when that row lies outside the window,
 * and reads the field through the link's active record. Reset caches the row count and the
 * numbering mode, and every later call works from those values until the link reports a change.
 * The link's fetching flag marks the moves the model makes itself, so the link's callbacks ignore
 * them. TActiveRecordKeeper puts the link's active record back after each look.
 */
#include "app/data_set_table_model.h"

#include <algorithm>

#include "app/active_record_keeper.h"
#include "framework/data_set.h"
#include "framework/data_source.h"
#include "framework/field.h"

namespace tessil {

TDataSetTableModel::TDataSetTableModel(TDataSource& source, QObject* parent)
    : QAbstractTableModel(parent), link_(*this) {
  // Reset, at the end, reads the dataset through the link, so the window size and the source are
  // both set before it runs.
  link_.SetBufferCount(kWindowRows);
  link_.SetDataSource(&source);
  Reset();
}

TDataSetTableModel::~TDataSetTableModel() {
  // Detaches the link so the dataset no longer calls back into a model that is being destroyed.
  link_.SetDataSource(nullptr);
}

void TDataSetTableModel::Reset() {
  beginResetModel();
  TDataSet* data_set = link_.DataSet();
  // An inactive link, or one with no dataset, counts as empty and as sequenced, so the numbered
  // path is taken and no walked rows are kept.
  const bool active = link_.Active() && data_set != nullptr;
  row_count_ = active ? data_set->RecordCount() : 0;
  sequenced_ = !active || data_set->IsSequenced();
  // Walked bookmarks belong to one set of records, and a reset may change that set, so they are
  // dropped.
  unsequenced_.Clear();
  endResetModel();
}

void TDataSetTableModel::TModelLink::DataSetChanged() {
  // A scroll caused by the model's own window move is not a new set of records; only outside
  // changes reset the model.
  if (!fetching) model_.Reset();
}

void TDataSetTableModel::TModelLink::RecordChanged(TField*) {
  if (fetching || DataSet() == nullptr) return;
  const int row = model_.ActiveRow();
  // ActiveRow can give -1 (an unknown place) or a row past the cached count, so both are checked
  // before any signal goes out.
  if (row >= 0 && row < model_.row_count_) {
    emit model_.dataChanged(model_.index(row, 0), model_.index(row, model_.columnCount() - 1));
  }
}

int TDataSetTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : row_count_;
}

TField* TDataSetTableModel::VisibleField(int column) const {
  TDataSet* data_set = link_.DataSet();
  if (data_set == nullptr || column < 0) return nullptr;
  for (size_t i = 0; i < data_set->FieldCount(); ++i) {
    if (!data_set->Fields(i).Visible()) continue;
    // The column counts down over visible fields only. With A hidden and B, C visible, column 1
    // skips A, passes B (1 becomes 0) and returns C.
    if (column-- == 0) return &data_set->Fields(i);
  }
  return nullptr;
}

int TDataSetTableModel::columnCount(const QModelIndex& parent) const {
  TDataSet* data_set = link_.DataSet();
  if (parent.isValid() || !link_.Active() || data_set == nullptr) return 0;
  int count = 0;
  for (size_t i = 0; i < data_set->FieldCount(); ++i)
    count += data_set->Fields(i).Visible() ? 1 : 0;
  return count;
}

int TDataSetTableModel::ActiveRow() const {
  // RecordChanged calls this only after it has checked the dataset. RecNo is 1-based, so RecNo 1
  // is row 0.
  TDataSet& data_set = *link_.DataSet();
  return sequenced_ ? data_set.RecNo() - 1 : unsequenced_.ActiveRow();
}

int TDataSetTableModel::WindowRowOf(int row) const {
  return sequenced_ ? NumberedWindowRowOf(row) : unsequenced_.WindowRowOf(row);
}

int TDataSetTableModel::NumberedWindowRowOf(int row) const {
  TDataSet& data_set = *link_.DataSet();
  // The loop makes each buffered record active in turn, and the keeper restores the original
  // however the search ends. Row 10 is found at the window record whose RecNo is 11.
  const TActiveRecordKeeper keeper(link_);
  int found = -1;
  for (int i = 0; i < link_.RecordCount() && found < 0; ++i) {
    link_.SetActiveRecord(i);
    if (data_set.RecNo() == row + 1) found = i;
  }
  return found;
}

void TDataSetTableModel::MoveWindowTo(int row) const {
  TDataSet& data_set = *link_.DataSet();
  if (!sequenced_) {
    // The finder walks to the row and lays the window with that row at index kWindowRows / 2,
    // which is 32.
    unsequenced_.MoveTo(row, row_count_, kWindowRows / 2);
    return;
  }
  // The ring keeps the active record's row across the move: from the
  // middle, the new window reaches as far back as forward.
  data_set.SetActiveRecord(std::min(data_set.BufferedRecordCount() - 1, kWindowRows / 2));
  data_set.SetRecNo(row + 1);
}

bool TDataSetTableModel::SelectRow(int row) const {
  TDataSet& data_set = *link_.DataSet();
  int window_row = WindowRowOf(row);
  // Outside browse state the dataset is left where it is, so only rows already in the window can
  // be shown.
  if (window_row < 0 && data_set.State() == TDataSetState::dsBrowse) {
    // The flag stays set for the whole move so the link ignores the scrolling it causes. The catch
    // clears it before rethrowing; otherwise every later outside change would be ignored.
    link_.fetching = true;
    try {
      MoveWindowTo(row);
    } catch (...) {
      link_.fetching = false;
      throw;
    }
    link_.fetching = false;
    // The window is searched again after the move. A result of -1 still means the dataset has no
    // such record, for example when it has fewer records than the cached count.
    window_row = WindowRowOf(row);
  }
  if (window_row < 0) return false;
  // Makes that window record the one read; the keeper in data puts the previous one back.
  link_.SetActiveRecord(window_row);
  return true;
}

QVariant TDataSetTableModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || !link_.Active()) return {};
  TField* field = VisibleField(index.column());
  // Rows past the cached count are never fetched, so a view working from a stale count gets empty
  // cells.
  if (field == nullptr || index.row() >= row_count_) return {};
  // The dataset's own record stays the active one between calls.
  const TActiveRecordKeeper keeper(link_);
  if (!SelectRow(index.row())) return {};
  return QString::fromStdString(field->DisplayText());
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Vertical headers are 1-based row numbers: row 0 shows 1.
  if (orientation == Qt::Vertical) return section + 1;
  TField* field = VisibleField(section);
  return field != nullptr ? QVariant(QString::fromStdString(field->DisplayLabel())) : QVariant();
}

}  // namespace tessil
