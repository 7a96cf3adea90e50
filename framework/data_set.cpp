/*
 * Implements the dataset's open and close sequences, lookup of fields by name, creation and
 * binding of default fields, the layout and computation of calculated fields, state changes, and
 * the passing of data events to data sources. The handlers ahead of an open or close run with a
 * flag set, so a nested call from a handler returns without acting. A failed open is rolled back
 * to inactive and the error is rethrown. Temporary states swap state_ without events, while
 * SetState notifies the links.
 */
#include "framework/data_set.h"

#include <algorithm>
#include <utility>

#include "engine/core/engine_error.h"
#include "engine/core/names.h"
#include "framework/data_source.h"
#include "framework/field.h"
#include "framework/field_factory.h"
#include "framework/framework_messages.h"

namespace tessil {

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

TDataSet::~TDataSet() {
  // Descendants have closed the dataset; what remains are links to others.
  while (!data_sources_.empty())
    data_sources_.back()->SetDataSet(nullptr);
  while (!lookup_clients_.empty())
    lookup_clients_.back()->SetLookupDataSet(nullptr);
  DestroyDefaultFields();
  // fields_ is emptied before the loop, so anything a field removes from the list while detaching
  // cannot alter the vector being walked.
  for (TField* field : std::exchange(fields_, {}))
    field->SetDataSet(nullptr);
}

void TDataSet::SetActive(bool active) {
  // An open or close from a handler of the same step has nothing to add.
  if (active == Active() || (active && opening_) || (!active && closing_)) return;
  if (active) {
    OpenDataSet();
  } else {
    CloseDataSet();
  }
}

void TDataSet::OpenDataSet() {
  // BeforeOpen runs with opening_ set, so an Open from its handler returns at once.
  RunFlagged(opening_, [this] { Fire(BeforeOpen); });
  // In dsOpening, data links still treat the dataset as inactive.
  SetState(TDataSetState::dsOpening);
  try {
    OpenCursor();
    // Marks the definitions not updated, so a later UpdateFieldDefs reads them from the source
    // again.
    field_defs_.SetUpdated(false);
    InternalOpen();
    CheckLookupFields();
    AssignCalcOffsets();
    bof_ = true;
    temp_buffer_ = AllocRecordBuffer();
    // Calculated fields read the scratch buffer until CalculateFields swaps in another.
    calc_buffer_ = temp_buffer_.get();
    SetState(TDataSetState::dsBrowse);
    // Starts with at least one buffer; UpdateBufferCount then raises the count to what the links
    // ask for before First fills the ring.
    SetBufferCount(std::max(buffer_count_, 1));
    UpdateBufferCount();
    First();
  } catch (...) {
    // Whatever part of the open took place is undone.
    InternalClose();
    if (IsCursorOpen()) CloseCursor();
    buffers_.clear();
    temp_buffer_.reset();
    // Assigned directly rather than through SetState, so no state event is sent for an open that
    // failed.
    state_ = TDataSetState::dsInactive;
    throw;
  }
  Fire(AfterOpen);
}

void TDataSet::CloseDataSet() {
  // While a record is read, calculated or filtered the ring and the cursor
  // are in use below the handler that would free them.
  if (state_ != TDataSetState::dsBrowse && state_ != TDataSetState::dsEdit &&
      state_ != TDataSetState::dsInsert && state_ != TDataSetState::dsSetKey) {
    throw EDatabaseError(kDataSetBusy);
  }
  // The close handlers run with closing_ set, so a Close from them returns at once.
  RunFlagged(closing_, [this] { DoBeforeClose(); });
  // The state drops to inactive before the buffers are freed, so the links deactivate first.
  SetState(TDataSetState::dsInactive);
  ClearBuffers();
  buffers_.clear();
  buffer_count_ = 0;
  temp_buffer_.reset();
  calc_buffer_ = nullptr;
  InternalClose();
  CloseCursor();
  bof_ = true;
  eof_ = true;
  Fire(AfterClose);
}

void TDataSet::DoBeforeClose() {
  // A pending edit, insert or key edit is cancelled before BeforeClose fires.
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert ||
      state_ == TDataSetState::dsSetKey) {
    Cancel();
  }
  Fire(BeforeClose);
}

void TDataSet::RunFlagged(bool& flag, const std::function<void()>& step) {
  flag = true;
  try {
    step();
  } catch (...) {
    flag = false;
    throw;
  }
  flag = false;
}

void TDataSet::FireBefore(const TDataSetNotifyEvent& event) {
  Fire(event);
  CheckActive();
}

void TDataSet::UpdateFieldDefs() {
  // The definitions are read once and again only after something marks them not updated, as
  // opening does.
  if (field_defs_.Updated()) return;
  InternalInitFieldDefs();
  field_defs_.SetUpdated(true);
}

TField* TDataSet::FindField(std::string_view name) const {
  auto it = std::find_if(fields_.begin(), fields_.end(), [name](const TField* field) {
    return SameName(field->FieldName(), name);
  });
  return it == fields_.end() ? nullptr : *it;
}

TField& TDataSet::FieldByName(std::string_view name) const {
  TField* field = FindField(name);
  if (field == nullptr) throw DatabaseError(kFieldNotFound, name);
  return *field;
}

TVariant TDataSet::FieldValues(std::string_view names) const {
  const std::vector<TField*> fields = GetFieldList(names);
  // One name gives the bare value, not a one-element array; no names give an empty array.
  if (fields.size() == 1) return fields[0]->Value();
  std::vector<TVariant> values;
  for (const TField* field : fields)
    values.push_back(field->Value());
  return values;
}

std::vector<TField*> TDataSet::GetFieldList(std::string_view names) const {
  std::vector<TField*> fields;
  size_t start = 0;
  // The <= runs one last pass after a trailing ";" or on an empty string; that pass finds an empty
  // name and adds nothing. For example, " A ; B;" gives A and B.
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string_view::npos) end = names.size();
    std::string_view name = names.substr(start, end - start);
    while (!name.empty() && name.front() == ' ')
      name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ')
      name.remove_suffix(1);
    if (!name.empty()) fields.push_back(&FieldByName(name));
    start = end + 1;
  }
  return fields;
}

void TDataSet::AddField(TField& field) {
  fields_.push_back(&field);
}

void TDataSet::RemoveField(TField& field) {
  std::erase(fields_, &field);
}

void TDataSet::CreateFields() {
  // Default fields are made only when there are no persistent fields; the flag records that the
  // dataset deletes them.
  default_fields_ = fields_.empty();
  if (default_fields_) {
    for (const TFieldDef& def : field_defs_.Items()) {
      // A definition for which CreateDefaultField returns null is skipped.
      if (TField* field = CreateDefaultField(this, def)) field->SetDataSet(this);
    }
  }
}

void TDataSet::BindFields(bool bind) {
  for (TField* field : fields_) {
    // Fields of any other kind have no definition to bind and are skipped.
    if (field->FieldKind() != TFieldKind::fkData) continue;
    if (!bind) {
      field->Unbind();
      continue;
    }
    const TFieldDef* def = field_defs_.Find(field->FieldName());
    // A data field whose name matches no definition makes the bind fail.
    if (def == nullptr) throw DatabaseError(kFieldNotFound, field->FieldName());
    field->Bind(*def);
  }
}

void TDataSet::DestroyDefaultFields() {
  if (!default_fields_) return;
  default_fields_ = false;
  // Each field leaves the list as it goes.
  while (!fields_.empty())
    delete fields_.back();
}

void TDataSet::AssignCalcOffsets() {
  calc_fields_size_ = 0;
  for (TField* field : fields_) {
    if (!field->Calculated()) continue;
    field->SetOffset(calc_fields_size_);
    // Each calculated field takes one byte plus its data: a boolean (2 bytes) followed by a
    // 10-byte field gets offsets 0 and 3, for a total of 14.
    calc_fields_size_ += 1 + field->DataSize();
  }
}

void TDataSet::CalculateFields(uint8_t* buffer) {
  // Nothing is computed without calculated fields or a handler.
  if (calc_fields_size_ == 0 && !OnCalcFields) return;
  const TDataSetState saved = SetTempState(TDataSetState::dsCalcFields);
  // The state and the calc buffer are swapped for the call and restored on every exit.
  uint8_t* const saved_buffer = std::exchange(calc_buffer_, buffer);
  try {
    ClearCalcFields(buffer);
    CalculateLookupFields();
    // In browse the handler runs only with AutoCalcFields; in other states it always runs.
    if (AutoCalcFields || saved != TDataSetState::dsBrowse) Fire(OnCalcFields);
  } catch (...) {
    calc_buffer_ = saved_buffer;
    RestoreState(saved);
    throw;
  }
  calc_buffer_ = saved_buffer;
  RestoreState(saved);
}

TVariant TDataSet::FieldValueIn(const TField& field, TDataSetState state) {
  const TDataSetState saved = SetTempState(state);
  TVariant value;
  try {
    value = field.Value();
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  return value;
}

void TDataSet::SetState(TDataSetState state) {
  // Setting the current state does nothing; a real change clears Modified and notifies the links.
  if (state == state_) return;
  state_ = state;
  modified_ = false;
  DataEvent(TDataEvent::deUpdateState);
}

TDataSetState TDataSet::SetTempState(TDataSetState state) {
  // Unlike SetState, this sends no event and leaves Modified alone.
  return std::exchange(state_, state);
}

void TDataSet::RestoreState(TDataSetState state) {
  state_ = state;
}

void TDataSet::CheckActive() const {
  if (!Active()) throw EDatabaseError(kDataSetClosed);
}

void TDataSet::CheckInactive() const {
  if (Active()) throw EDatabaseError(kDataSetOpen);
}

void TDataSet::CheckCanModify() const {
  if (!GetCanModify()) throw EDatabaseError(kDataSetReadOnly);
}

void TDataSet::NotifyFieldChange(TField& field) {
  modified_ = true;
  field.Change();
  DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(&field));
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  // While controls are disabled only state updates pass, so the links' active and editing flags
  // stay current.
  if (ControlsDisabled() && event != TDataEvent::deUpdateState) return;
  for (TDataSource* source : data_sources_)
    source->DataEvent(event, info);
}

void TDataSet::EnableControls() {
  if (disable_count_ == 0) return;
  // Extra calls are ignored; the last one sends a single dataset-change so the links refresh
  // everything they missed.
  if (--disable_count_ == 0 && Active()) DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::AddDataSource(TDataSource& source) {
  data_sources_.push_back(&source);
  // Each added or removed source may change how many rows its links need.
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource& source) {
  std::erase(data_sources_, &source);
  UpdateBufferCount();
}

void TDataSet::UpdateBufferCount() {
  // An inactive dataset keeps no ring.
  if (!Active()) return;
  int count = 1;
  for (const TDataSource* source : data_sources_)
    count = std::max(count, source->MaxBufferCount());
  SetBufferCount(count);
}

}  // namespace tessil
