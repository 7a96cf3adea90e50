// TLocalCursor: filters and the visible set.
//
// Activating, deactivating or dropping a filter rebuilds, inside the read
// bracket, the bitmap of every active filter and their intersection with
// the range (the visible set), then finds the cursor's place again. The
// cursor stays in visible-set mode while any filter is active: navigation
// passes over records outside the set, and counts come from it. A change
// by another user rebuilds everything at the next synchronisation; this
// cursor's own writes update the bitmaps for the record written.
//
// A filter's bitmap starts from the range's records (or every slot); a
// filter to be evaluated last that the indexes do not fully answer starts
// from what the filters before it let through. A cursor at an edge whose
// one filter is a key span takes only the count, the bitmaps being due (see
// local_cursor_visible.cpp). Scans read the records in runs past the cache
// (TScanReader).
#include <algorithm>
#include <chrono>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/cursors/filters/filter_record_host.h"
#include "engine/cursors/filters/scan_reader.h"
#include "engine/cursors/local_cursor.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/record_values.h"
#include "expr/expression_evaluator.h"
#include "expr/node_values.h"

namespace tessil {

TFilter* TLocalCursor::AddFilter(TExpToken* condition, bool owned, const TFilterOptions& options) {
  if (condition == nullptr) RaiseError(TESSIL_INVALIDFILTER);
  // Made first, so that an owned tree goes with it whatever fails next.
  auto filter = std::make_unique<TFilter>(condition, owned, options);
  if (filters_.size() >= kMaxFilters) RaiseError(TESSIL_INTERNALLIMIT);
  return InsertFilter(std::move(filter));
}

TFilter* TLocalCursor::AddFilter(TFilterCallback callback, const TFilterOptions& options) {
  if (!callback) RaiseError(TESSIL_INVALIDFILTER);
  if (filters_.size() >= kMaxFilters) RaiseError(TESSIL_INTERNALLIMIT);
  return InsertFilter(std::make_unique<TFilter>(std::move(callback), options));
}

TFilter* TLocalCursor::InsertFilter(std::unique_ptr<TFilter> filter) {
  // Filters belong to an open cursor: closing drops them.
  if (!IsOpen()) RaiseError(TESSIL_INVALIDFILTER);
  Analyse(*filter);
  // Before the first filter evaluated last, unless it is one itself.
  auto place = filters_.end();
  if (!filter->EvaluateLast()) {
    place = std::find_if(filters_.begin(), filters_.end(),
                         [](const auto& other) { return other->EvaluateLast(); });
  }
  return filters_.insert(place, std::move(filter))->get();
}

TTextIndexParameters TLocalCursor::GetTextIndexParameters() {
  TReadBracket bracket(*this);
  return Retrying([&] { return table_->IndexFile().ReadTextIndexParameters(); });
}

void TLocalCursor::Analyse(TFilter& filter) {
  if (filter.IsCallback()) return;
  TReadBracket bracket(*this);
  Retrying([&] {
    TConditionIndexes indexes(*table_);
    TFilterAnalysis analysis(indexes, Fields());
    TConditionEstimates estimates = analysis.Analyse(*filter.Condition());
    const bool reordered = analysis.Reorder(*filter.Condition(), estimates);
    if (reordered) estimates = analysis.Analyse(*filter.Condition());
    filter.SetAnalysis(std::move(estimates), reordered);
  });
}

void TLocalCursor::RefreshFilter(TFilter* filter) {
  FilterPlace(filter);
  Analyse(*filter);
  if (filter->Active()) FiltersChanged();
}

size_t TLocalCursor::FilterPlace(const TFilter* filter) const {
  for (size_t i = 0; i < filters_.size(); ++i) {
    if (filters_[i].get() == filter) return i;
  }
  RaiseError(TESSIL_NOSUCHFILTER);
}

void TLocalCursor::DropFilter(TFilter* filter) {
  // Out of the visible set first: a failure leaves the filters as they were.
  DeactivateFilter(filter);
  if (filter == nullptr) return filters_.clear();
  filters_.erase(filters_.begin() + std::ptrdiff_t(FilterPlace(filter)));
}

void TLocalCursor::ActivateFilter(TFilter* filter) {
  const auto start = std::chrono::steady_clock::now();
  SetActivity(filter, true);
  filter_time_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void TLocalCursor::DeactivateFilter(TFilter* filter) {
  SetActivity(filter, false);
}

void TLocalCursor::SetActivity(TFilter* filter, bool active) {
  if (filter != nullptr) FilterPlace(filter);
  std::vector<bool> was_active;
  bool changed = false;
  for (const auto& each : filters_) {
    was_active.push_back(each->Active());
    if (filter != nullptr && each.get() != filter) continue;
    changed = changed || each->Active() != active;
    each->SetActive(active);
  }
  if (!changed) return;
  try {
    FiltersChanged();
  } catch (...) {
    // The visible set stays as it was, and so do the filters that made it.
    for (size_t i = 0; i < filters_.size(); ++i)
      filters_[i]->SetActive(was_active[i]);
    throw;
  }
}

void TLocalCursor::FiltersChanged() {
  if (!IsOpen()) return;
  TReadBracket bracket(*this);
  Retrying([&] {
    RebuildVisibleSet();
    Reposition();
  });
  if (!AtBeginning() && !AtEnd()) {
    ReadCurrent(TReadDirection::kNone);
    SkipForward();
  }
}

void TLocalCursor::RebuildVisibleSet() {
  const bool any_active = std::any_of(filters_.begin(), filters_.end(),
                                      [](const auto& filter) { return filter->Active(); });
  if (!any_active) return LeaveVisibleSetMode();
  if (const std::optional<uint32_t> count = CountFromIndexes()) {
    DropVisibleSet();
    visible_mode_ = true;
    bitmaps_due_ = true;
    visible_count_ = *count;
    return;
  }
  BuildVisibleSet();
}

void TLocalCursor::BuildVisibleSet() {
  // Built aside: a build that fails leaves the visible set as it was.
  TRecordsBitmap range_records;
  std::vector<TRecordsBitmap> bitmaps = BuildFilterBitmaps(range_records);
  range_bitmap_ = std::move(range_records);
  for (size_t i = 0, built = 0; i < filters_.size(); ++i) {
    if (filters_[i]->Active()) filters_[i]->Bitmap() = std::move(bitmaps[built++]);
  }
  visible_mode_ = true;
  bitmaps_due_ = false;
  CombineVisibleSet();
}

void TLocalCursor::LeaveVisibleSetMode() {
  DropVisibleSet();
  visible_count_ = 0;
}

void TLocalCursor::DropVisibleSet() {
  visible_mode_ = false;
  bitmaps_due_ = false;
  DropKeyList();
  visible_ = {};
  range_bitmap_ = {};
}

TFilterRecordHost TLocalCursor::RecordHost(TConditionIndexes& indexes) {
  return TFilterRecordHost(
      Fields(), indexes,
      [this](const TFieldDefinition& field, const uint8_t* record) {
        return WholeBlob(field, record);
      },
      TableName());
}

TRecordsBitmap TLocalCursor::Candidates(const TRecordsBitmap& range_records) const {
  if (range_.active) return range_records;
  TRecordsBitmap every(table_->DataFile().NextRecordNumber() - 1);
  every.SetAll();
  return every;
}

std::vector<TRecordsBitmap> TLocalCursor::BuildFilterBitmaps(TRecordsBitmap& range_records) {
  TConditionIndexes indexes(*table_);
  TFilterAnalysis analysis(indexes, Fields());
  TFilterRecordHost host = RecordHost(indexes);
  TBitmapBuilder builder(analysis, indexes, *this, host, LocaleID());
  range_records = RangeBitmap(indexes);
  const TRecordsBitmap start = Candidates(range_records);
  TRecordsBitmap passed_so_far = start;
  std::vector<TRecordsBitmap> bitmaps;
  for (const auto& filter : filters_) {
    if (!filter->Active()) continue;
    const bool after_others = filter->EvaluateLast() && filter->Level() != TFilterLevel::kOptimized;
    TRecordsBitmap& bitmap = bitmaps.emplace_back(after_others ? passed_so_far : start);
    builder.Build(*filter, bitmap, after_others || range_.active);
    passed_so_far.AndWith(bitmap);
  }
  return bitmaps;
}

TRecordsBitmap TLocalCursor::RangeBitmap(TConditionIndexes& indexes) const {
  TRecordsBitmap records(indexes.LastRecord());
  if (!range_.active || RangeEmpty()) return records;
  TKeySpan span{.low = range_.start.empty() ? Keys().LowestKey() : range_.start,
                .high = range_.end.empty() ? Keys().HighestKey() : range_.end};
  indexes.Read({IndexNumber(), {{std::move(span)}}, false}, records);
  return records;
}

void TLocalCursor::CombineVisibleSet() {
  visible_ = Candidates(range_bitmap_);
  for (const auto& filter : filters_) {
    if (filter->Active()) visible_.AndWith(filter->Bitmap());
  }
  visible_count_ = visible_.Count();
  DropKeyList();
}

void TLocalCursor::Scan(TRecordsBitmap& bitmap, bool restricted, const TKeep& keep) {
  if (!restricted) bitmap.SetAll();
  std::vector<uint8_t> record(RecordSize());
  // Writers get their turn a number of times during a long scan; what they
  // change meanwhile makes the next synchronisation rebuild the bitmaps.
  const uint32_t pause_every = std::max<uint32_t>(
      1, bitmap.Count() /
             std::max<uint32_t>(1, TDataEngine::Instance().settings.table_max_read_lock_count));
  TScanReader reader(table_->DataFile(), this, bitmap, !Options().no_free_chain);
  uint32_t visited = 0;
  uint32_t slot = 0;
  while (bitmap.FindNext(slot)) {
    if (++visited % pause_every == 0) {
      LetWritersIn();
      reader.Forget();
    }
    const uint8_t* bytes = reader.Record(slot, pause_every - visited % pause_every);
    // The table changed under the run: this one record through the cache.
    if (bytes == nullptr && ReadSlot(slot, TReadDirection::kNone, record.data())) {
      bytes = record.data();
    }
    if (bytes == nullptr || bytes[kRecordStatusOffset] == kRecordDeleted || !keep(bytes, slot)) {
      bitmap.Exclude(slot);
    }
  }
}

void TLocalCursor::LetWritersIn() {
  if (!NeedsBracket()) return;
  if (!table_bracket_) return table_->ReleaseMissReadLock();
  table_bracket_ = false;
  table_->EndRead();
  // A table bracket that fails to begin has ended itself already.
  table_->BeginRead();
  table_bracket_ = true;
}

std::string TLocalCursor::WholeBlob(const TFieldDefinition& field, const uint8_t* record) {
  const TBlobReference stored{BlobLocation(field, record), BlobChangeNumber(field, record)};
  std::optional<std::vector<uint8_t>> value = ReadStoredBlob(field, stored);
  // Another owner of the chain: the record changed while it was read.
  if (!value) RaiseError(TESSIL_KEYORRECDELETED);
  return std::string(value->begin(), value->end());
}

bool TLocalCursor::Passes(TFilter& filter, const uint8_t* record, uint32_t slot,
                          TEvaluationHost& host) {
  if (filter.IsCallback()) return filter.Callback()(record, RecordSize(), slot);
  TExpToken& condition = *filter.Condition();
  Evaluate(condition, record, &host, LocaleID());
  return !condition.is_null && IsTrue(condition);
}

bool TLocalCursor::InsideRange(const uint8_t* record) const {
  if (!range_.active) return true;
  const TKeyBytes key = BuildKey(record);
  return (range_.start.empty() || Keys().Compare(key.data(), range_.start.data()) >= 0) &&
         (range_.end.empty() || Keys().Compare(key.data(), range_.end.data()) <= 0);
}

void TLocalCursor::NoteWritten(uint32_t slot, const uint8_t* record) {
  if (!visible_mode_) return;
  BuildDueBitmaps();
  const uint32_t last = table_->DataFile().NextRecordNumber() - 1;
  visible_.SetSize(last);
  range_bitmap_.SetSize(last);
  const bool in_range = record != nullptr && InsideRange(record);
  in_range ? range_bitmap_.Include(slot) : range_bitmap_.Exclude(slot);
  bool visible = in_range;
  TConditionIndexes indexes(*table_);
  TFilterRecordHost host = RecordHost(indexes);
  for (const auto& filter : filters_) {
    if (!filter->Active()) continue;
    TRecordsBitmap& bitmap = filter->Bitmap();
    bitmap.SetSize(last);
    const bool passes = record != nullptr && Passes(*filter, record, slot, host);
    passes ? bitmap.Include(slot) : bitmap.Exclude(slot);
    visible = visible && passes;
  }
  const bool was_visible = visible_.Test(slot);
  visible ? visible_.Include(slot) : visible_.Exclude(slot);
  if (visible != was_visible) visible ? ++visible_count_ : --visible_count_;
  ListWritten(slot, record);
}

}  // namespace tessil
