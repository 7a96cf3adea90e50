/*
 * Works the nested loops through Advance, which goes down a level when a source yields a row and
 * back up when it runs out. Next chooses where each round starts and rejects rows failing the scan
 * expression. NextDriverRow counts driver rows for progress. ReportProgress may set stopped_,
 * which ends both loops.
 */
#include "sql/row_producer.h"

#include <algorithm>

namespace tessil {

TRowProducer::TRowProducer(TSelectSource& driver, std::vector<std::unique_ptr<TJoinStep>> steps,
                           TExpToken* scan, TEvaluationHost& host)
    : driver_(driver), steps_(std::move(steps)), scan_(scan), host_(host) {
  driver_.Rewind();
}

void TRowProducer::SetProgress(TSelectProgress callback, uint16_t step) {
  progress_ = std::move(callback);
  progress_step_ = std::max<uint16_t>(step, 1);
  // At least 1, so the percentage never divides by zero: an empty driver gives a total of 1.
  driver_total_ = uint64_t(std::max(driver_.Cursor().GetRecordCount(), 1));
}

bool TRowProducer::Next() {
  while (!stopped_) {
    // The first call reads the driver's first row; later ones advance the
    // last join first.
    const size_t level = started_ && !next_driver_row_ ? steps_.size() : 0;
    started_ = true;
    next_driver_row_ = false;
    if (!Advance(level)) {
      hold_.reset();
      ReportProgress(true);
      return false;
    }
    if (scan_ == nullptr || ConditionHolds(*scan_, host_, driver_.Cursor().LocaleID())) return true;
  }
  return false;
}

// Level 0 is the driver, level k the k-th join step.
bool TRowProducer::Advance(size_t level) {
  while (true) {
    // Counts reads at every level, so a long inner loop renews the hold too.
    if (hold_ != nullptr && ++rows_read_ % kRowsPerHold == 0) hold_->Renew();
    const bool got = level == 0 ? NextDriverRow() : steps_[level - 1]->Next(host_);
    if (got) {
      if (level == steps_.size()) return true;
      steps_[level]->Start(host_);
      ++level;
    } else {
      if (level == 0 || stopped_) return false;
      --level;
    }
  }
}

bool TRowProducer::NextDriverRow() {
  if (!driver_.NextRow(host_)) return false;
  ++driver_rows_;
  ReportProgress(false);
  return !stopped_;
}

void TRowProducer::ReportProgress(bool done) {
  if (!progress_) return;
  const int percent = done ? 100 : int(std::min<uint64_t>(driver_rows_ * 100 / driver_total_, 100));
  // With step 10, last 20 and 250 of 1000 driver rows read, 25 - 20 = 5 is below 10, so nothing is
  // reported.
  if (!done && percent - last_percent_ < progress_step_) return;
  // Keeps the final 100 from being reported twice.
  if (done && last_percent_ == 100) return;
  last_percent_ = percent;
  if (!progress_(percent)) stopped_ = true;
}

}  // namespace tessil
