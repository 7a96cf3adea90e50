// TRowProducer: the nested loops that produce the candidate rows of a
// SELECT: the driver source read row by row, each join step positioned for
// the rows before it, the last step advanced first. Each candidate row must
// pass the scan expression. Progress is the share of the driver's rows read.
// With a read hold, the source tables' read locks are held while the rows
// are produced, given back and taken again every kRowsPerHold rows read from
// any source (a long inner loop under few driver rows counts too), and given
// back for good at the end.
//
// States: made -> Next ... -> false at the end (or when the progress
// callback asked to stop).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sql/join_step.h"
#include "sql/select_source.h"
#include "sql/source_read_hold.h"

namespace tessil {

// Told the percentage done; false asks to stop.
using TSelectProgress = std::function<bool(int percent)>;

class TRowProducer {
 public:
  TRowProducer(TSelectSource& driver, std::vector<std::unique_ptr<TJoinStep>> steps,
               TExpToken* scan, TEvaluationHost& host);

  // Progress is reported whenever it has grown by `step` percent.
  void SetProgress(TSelectProgress callback, uint16_t step);
  void HoldReads(std::unique_ptr<TSourceReadHold> hold) { hold_ = std::move(hold); }
  // The next candidate row: every source holds its part of it.
  bool Next();
  bool Stopped() const { return stopped_; }
  // The next Next reads the driver's next row, leaving the rest of the
  // current one's joined rows unread (a data change visits a row once).
  void SkipToNextDriverRow() { next_driver_row_ = true; }
  const std::vector<std::unique_ptr<TJoinStep>>& Steps() const { return steps_; }

 private:
  bool Advance(size_t level);
  bool NextDriverRow();
  void ReportProgress(bool done);

  static constexpr uint64_t kRowsPerHold = 4096;

  TSelectSource& driver_;
  std::unique_ptr<TSourceReadHold> hold_;
  std::vector<std::unique_ptr<TJoinStep>> steps_;
  TExpToken* scan_;
  TEvaluationHost& host_;
  bool started_ = false;
  bool next_driver_row_ = false;
  bool stopped_ = false;
  TSelectProgress progress_;
  uint16_t progress_step_ = 100;
  int last_percent_ = 0;
  uint64_t driver_rows_ = 0;
  uint64_t rows_read_ = 0;  // by every level, for renewing the read hold
  uint64_t driver_total_ = 0;
};

}  // namespace tessil
