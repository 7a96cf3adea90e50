// A dataset over rows kept in memory, for testing the framework without the
// engine. Each row is the fields' native values, each after a presence
// byte; a row keeps its identity (its bookmark) while rows come and go
// around it. OnFilterRecord filters while Filtered is on.
//
// Record buffer: row (RowSize) | calculated fields | record number (4) |
// flag (1) | bookmark: the row's identity (4).
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/engine_error.h"
#include "framework/data_set.h"
#include "framework/field.h"

namespace tessil {

// Keeps rows in cursor order in rows_, with position_ as the cursor: -1 stands before the first
// row and rows_.size() after the last.
class TMemoryDataSet : public TDataSet {
 public:
  explicit TMemoryDataSet(std::vector<TFieldDef> defs) : defs_(std::move(defs)) {}
  // Closing here lets the base class's close path reach this class's overrides, which it could no
  // longer do from the base destructor.
  ~TMemoryDataSet() override { Close(); }

  size_t RowCount() const { return rows_.size(); }

  // False means null: no buffer for the current state, or a presence byte of 0; a null buffer
  // argument only asks whether a value is present.
  bool GetFieldData(const TField& field, void* buffer) override {
    const uint8_t* slot = Slot(field);
    if (slot == nullptr || slot[0] == 0) return false;
    if (buffer != nullptr) std::memcpy(buffer, slot + 1, size_t(field.DataSize()));
    return true;
  }
  // A null buffer clears the presence byte and zeroes the value; calculated-field writes skip the
  // change notification.
  void SetFieldData(TField& field, const void* buffer) override {
    const TDataSetState state = State();
    if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert &&
        state != TDataSetState::dsCalcFields && state != TDataSetState::dsFilter) {
      throw EDatabaseError("Not editing");
    }
    uint8_t* slot = Slot(field);
    slot[0] = buffer != nullptr ? 1 : 0;
    std::memset(slot + 1, 0, size_t(field.DataSize()));
    if (buffer != nullptr) std::memcpy(slot + 1, buffer, size_t(field.DataSize()));
    if (state != TDataSetState::dsCalcFields) NotifyFieldChange(field);
  }
  std::vector<uint8_t> GetBlobFieldData(const TField&) override {
    throw EDatabaseError("This dataset holds no BLOB values");
  }
  void SetBlobFieldData(TField&, std::span<const uint8_t>) override {
    throw EDatabaseError("This dataset holds no BLOB values");
  }

 protected:
  // The id never changes while the row exists and serves as its bookmark; bytes holds row_size_
  // bytes.
  struct TRow {
    int32_t id;
    std::vector<uint8_t> bytes;
  };

  // BufferSize depends on the layout computed in InternalOpen, so buffers can only be sized after
  // that.
  std::unique_ptr<uint8_t[]> AllocRecordBuffer() override {
    return std::make_unique<uint8_t[]>(BufferSize());
  }
  bool IsCursorOpen() const override { return open_; }
  void OpenCursor() override { open_ = true; }
  void CloseCursor() override { open_ = false; }
  void InternalInitFieldDefs() override {
    FieldDefs().Clear();
    for (const TFieldDef& def : defs_)
      FieldDefs().Add(def);
  }
  // Lays out each stored field as a presence byte then its DataSize bytes, in field order, at
  // offsets_[FieldNo]; fields of data size 4 and 11 get offsets 0 and 5 and a 17-byte row.
  // Calculated fields only grow calc_size_.
  void InternalOpen() override {
    UpdateFieldDefs();
    CreateFields();
    BindFields(true);
    offsets_.assign(defs_.size() + 1, 0);
    row_size_ = 0;
    for (size_t i = 0; i < FieldCount(); ++i) {
      if (Fields(i).Calculated()) {
        calc_size_ += 1 + Fields(i).DataSize();
        continue;
      }
      offsets_[size_t(Fields(i).FieldNo())] = row_size_;
      row_size_ += 1 + Fields(i).DataSize();
    }
    position_ = -1;
  }
  // calc_size_ is reset so the next open counts calculated fields from zero.
  void InternalClose() override {
    BindFields(false);
    DestroyDefaultFields();
    calc_size_ = 0;
  }
  // Steps one row for gmNext or gmPrior, skipping rows the filter rejects; gmCurrent steps zero
  // and tests the row once, failing with grError if rejected. Running past an end parks position_
  // there. From position -1, gmNext yields row 0 with record number 1.
  TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool) override {
    const int step = mode == TGetMode::gmNext ? 1 : mode == TGetMode::gmPrior ? -1 : 0;
    int position = position_;
    do {
      position += step;
      if (position < 0) {
        position_ = -1;
        return TGetResult::grBOF;
      }
      if (position >= int(rows_.size())) {
        position_ = int(rows_.size());
        return TGetResult::grEOF;
      }
    } while (!Accepts(position) && step != 0);
    if (!Accepts(position)) return TGetResult::grError;
    position_ = position;
    std::memcpy(buffer, rows_[size_t(position)].bytes.data(), size_t(row_size_));
    // The record number, bookmark flag and row id follow the row and calculated areas, at offsets
    // 0, 4 and 8 of the info area.
    StoreInt(buffer + InfoOffset(), position + 1);
    SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
    StoreInt(buffer + InfoOffset() + 8, rows_[size_t(position)].id);
    CalculateFields(buffer);
    return TGetResult::grOK;
  }
  // Parking at an end makes the next gmNext or gmPrior fetch the first or last row.
  void InternalFirst() override { position_ = -1; }
  void InternalLast() override { position_ = int(rows_.size()); }
  // All presence bytes become 0, so every field of a new record starts null.
  void InternalInitRecord(uint8_t* buffer) override { std::memset(buffer, 0, BufferSize()); }
  void ClearCalcFields(uint8_t* buffer) override {
    std::memset(buffer + row_size_, 0, size_t(calc_size_));
  }
  void GetBookmarkData(const uint8_t* buffer, TBookmark& bookmark) const override {
    bookmark.assign(buffer + InfoOffset() + 8, buffer + InfoOffset() + 12);
  }
  void SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) override {
    std::memcpy(buffer + InfoOffset() + 8, bookmark.data(), 4);
  }
  TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) const override {
    return TBookmarkFlag(buffer[InfoOffset() + 4]);
  }
  void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) override {
    buffer[InfoOffset() + 4] = uint8_t(flag);
  }
  // A linear search by id; an unknown id leaves the cursor where it was.
  void InternalGotoBookmark(const TBookmark& bookmark) override {
    int32_t id;
    std::memcpy(&id, bookmark.data(), 4);
    auto it = std::find_if(rows_.begin(), rows_.end(), [id](const TRow& r) { return r.id == id; });
    if (it != rows_.end()) position_ = int(it - rows_.begin());
  }
  void InternalSetToRecord(uint8_t* buffer) override {
    TBookmark bookmark;
    GetBookmarkData(buffer, bookmark);
    InternalGotoBookmark(bookmark);
  }
  // UpdateCursorPos first brings position_ to the active record. An edit replaces only the bytes,
  // so the row keeps its old id and bookmark.
  void InternalPost() override {
    UpdateCursorPos();
    TRow row{next_id_++, std::vector<uint8_t>(ActiveBuffer(), ActiveBuffer() + row_size_)};
    if (State() == TDataSetState::dsEdit) {
      rows_[size_t(position_)].bytes = row.bytes;
      return;
    }
    // An insert goes before the record the cursor stands on.
    const int at = std::clamp(position_, 0, int(rows_.size()));
    rows_.insert(rows_.begin() + at, row);
    position_ = at;
  }
  void InternalDelete() override {
    // The following row takes the erased row's index; deleting the last row leaves the cursor past
    // the end.
    rows_.erase(rows_.begin() + position_);
    position_ = std::min(position_, int(rows_.size()));
  }
  void InternalRefresh() override {}
  // Counts every row, whether or not the filter accepts it.
  int GetRecordCount() override { return int(rows_.size()); }
  // Reads the number GetRecord stored; a new, zeroed record reads 0, as does the case of no active
  // buffer.
  int GetRecNo() const override {
    const uint8_t* buffer = ActiveBuffer();
    if (buffer == nullptr) return 0;
    int32_t number;
    std::memcpy(&number, buffer + InfoOffset(), 4);
    return number;
  }

 private:
  size_t InfoOffset() const { return size_t(row_size_ + calc_size_); }
  // Record number, flag and padding fill bytes 0 to 7 of the info area and the bookmark bytes 8 to
  // 11, hence 12.
  size_t BufferSize() const { return InfoOffset() + 12; }
  static void StoreInt(uint8_t* out, int32_t value) { std::memcpy(out, &value, 4); }
  // The state picks the buffer: the calculation buffer, the row under the filter, or the active
  // record. Calculated fields sit after the row area at their own offset.
  uint8_t* Slot(const TField& field) const {
    uint8_t* buffer = State() == TDataSetState::dsCalcFields ? CalcBuffer()
                      : State() == TDataSetState::dsFilter   ? filter_buffer_
                                                             : ActiveBuffer();
    if (buffer == nullptr) return nullptr;
    if (field.Calculated()) return buffer + row_size_ + field.Offset();
    return buffer + offsets_[size_t(field.FieldNo())];
  }
  // With a handler set, switches to dsFilter so the handler's field reads go through Slot to the
  // candidate row's stored bytes, then restores the state.
  bool Accepts(int position) {
    if (!Filtered() || !OnFilterRecord()) return true;
    const TDataSetState saved = SetTempState(TDataSetState::dsFilter);
    filter_buffer_ = rows_[size_t(position)].bytes.data();
    bool accept = true;
    OnFilterRecord()(*this, accept);
    RestoreState(saved);
    return accept;
  }

  std::vector<TFieldDef> defs_;
  std::vector<TRow> rows_;
  std::vector<int> offsets_;
  int row_size_ = 0;
  int calc_size_ = 0;
  int position_ = -1;
  int32_t next_id_ = 1;
  bool open_ = false;
  // Points into a row's bytes only while Accepts runs the filter handler.
  uint8_t* filter_buffer_ = nullptr;
};

}  // namespace tessil
