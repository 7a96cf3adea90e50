/*
 * Runs the cursor's lifetime: it is obtained through AcquireCursor, and it is closed and freed
 * only when CreateCursor made it and the dataset owns it. On open, field definitions come from the
 * cursor's non-pseudo fields. The buffer layout is then computed from the record size, the
 * calculated fields and the bookmark capacity. InternalOpen's order matters: offsets are computed
 * only after fields exist, because calculated fields add to the layout. The file also wraps a
 * descendant's event handlers into cursor callbacks.
 */
#include "components/tessil_data_set.h"

#include <cstring>

#include "consts/component_messages.h"
#include "engine/core/engine_error.h"
#include "framework/field.h"

namespace tessil {
namespace {

// The record information follows the record and the calculated fields; the bookmark comes 8 bytes
// after it.
constexpr uint32_t kRecordInfoSize = 8;  // record number (4), flag (1), zero (3)

}  // namespace

TTESSILDataSet::TTESSILDataSet(TComponent* owner) : TTESSILBaseDataSet(owner) {}

TTESSILDataSet::~TTESSILDataSet() {
  try {
    // Close can raise from the cursor; a destructor must swallow that.
    Close();
  } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor must not throw
  }
}

void TTESSILDataSet::OpenCursor() {
  cursor_ = AcquireCursor();
  if (cursor_ == nullptr) throw EDatabaseError(kTableHandleError);
  // Both this class's cursor_ and the base's pointer are set, and CloseCursor clears both.
  SetCursor(cursor_);
}

TDataCursor* TTESSILDataSet::AcquireCursor() {
  owned_cursor_ = CreateCursor();
  return owned_cursor_.get();
}

void TTESSILDataSet::CloseCursor() {
  DestroyCursor();
  SetCursor(nullptr);
}

void TTESSILDataSet::DestroyCursor() {
  // A borrowed cursor (an AcquireCursor override) is neither closed nor freed, only forgotten.
  if (owned_cursor_ != nullptr) {
    owned_cursor_->CloseCursor();
    owned_cursor_.reset();
  }
  cursor_ = nullptr;
}

void TTESSILDataSet::InternalInitFieldDefs() {
  ClearFieldDefs();
  const std::vector<TFieldDefinition>& fields = cursor_->Fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    // Numbering follows the position in the cursor's list, so skipping a pseudo field leaves a
    // gap: fields[2] still becomes number 3.
    if (!fields[i].IsPseudoField()) AddFieldDef(fields[i], static_cast<int>(i) + 1);
  }
}

void TTESSILDataSet::InternalOpen() {
  record_size_ = cursor_->RecordSize();
  bookmark_size_ = cursor_->PositionSize();
  can_modify_ = !cursor_->Options().read_only && !cursor_->ReadOnlyOnDisk();
  FieldDefs().SetUpdated(false);
  UpdateFieldDefs();
  ReadIndexDescription();
  CreateFields();
  BindFields(true);
  if (AutoDisplayLabels) ApplyDisplayLabels();
  ApplyFieldOrigins();
  // Must follow CreateFields, since the calculated fields' sizes enter the offsets.
  ComputeOffsets();
  AfterCursorOpen();
  if (Filtered()) InstallFilters();
  // This runs after the filters are installed, so the first read already sees them.
  cursor_->MoveToBeginning();
}

void TTESSILDataSet::InternalClose() {
  DropFilters();
  old_record_.clear();
  for (std::vector<uint8_t>& key : key_buffers_)
    key.clear();
  BindFields(false);
  DestroyDefaultFields();
  index_fields_.clear();
  index_number_ = kNaturalOrder;
}

void TTESSILDataSet::ReadIndexDescription() {
  index_number_ = cursor_->IndexNumber();
  index_fields_.clear();
  if (!cursor_->InNaturalOrder()) index_fields_ = cursor_->CurrentIndex().fields;
  bookmark_size_ = cursor_->PositionSize();
}

void TTESSILDataSet::ComputeOffsets() {
  // Calculated fields come after the record; their size is the framework's.
  int calc_size = 0;
  for (size_t i = 0; i < FieldCount(); ++i) {
    if (Fields(i).Calculated()) calc_size += 1 + Fields(i).DataSize();
  }
  // For example, a 100-byte record with calculated fields of DataSize 8 and 4 gives calc_size 9 +
  // 5 = 14, record information at 114, bookmark at 122.
  record_info_offset_ = record_size_ + static_cast<uint32_t>(calc_size);
  bookmark_offset_ = record_info_offset_ + kRecordInfoSize;
  bookmark_capacity_ = BookmarkCapacity();
  buffer_size_ = bookmark_offset_ + bookmark_capacity_;
  old_record_.assign(buffer_size_, 0);
  for (std::vector<uint8_t>& key : key_buffers_) {
    // Key buffers hold only the record and its information, with no calculated fields or bookmark.
    key.assign(record_size_ + kRecordInfoSize, 0);
    cursor_->InitRecord(key.data());
  }
  // Every key buffer was just reset, so no field counts from before the reopen survive.
  key_field_counts_.fill(0);
}

std::unique_ptr<uint8_t[]> TTESSILDataSet::AllocRecordBuffer() {
  return std::make_unique<uint8_t[]>(buffer_size_);
}

void TTESSILDataSet::ApplyDisplayLabels() {
  for (size_t i = 0; i < FieldCount(); ++i) {
    TField& field = Fields(i);
    const TFieldDef* def = FieldDefs().Find(field.FieldName());
    if (def != nullptr && !def->description.empty()) field.SetDisplayLabel(def->description);
  }
}

TCursorCallbacks TTESSILDataSet::EventCallbacks(const TProgressEvent& progress,
                                                const TLogEvent& log) {
  TCursorCallbacks callbacks;
  if (progress) {
    callbacks.progress = [this, progress](int percent) {
      // The cursor's int percentage is narrowed to the handler's uint16_t; `progress` is captured
      // by value.
      progress(*this, static_cast<uint16_t>(percent));
    };
  }
  if (log) {
    callbacks.message = [this, log](const std::string& text) { log(*this, text); };
  }
  if (OnDataLost) {
    callbacks.data_lost = [this](TDataLossCause cause, const std::string& context,
                                 bool& stop_asking, bool& go_on) {
      OnDataLost(*this, cause, context, stop_asking, go_on);
    };
  }
  return callbacks;
}

}  // namespace tessil
