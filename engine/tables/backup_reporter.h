// TBackupReporter: the log messages and progress of one backup or restore,
// passed to the folder's callbacks. Log messages are cut to 255 bytes; the
// progress of copying a table file is reported under a step text made from
// the file's name ("orders (data)", "orders (indexes)", "orders (BLOBs)"),
// and files of other kinds are not reported.
#pragma once

#include <string>

#include "engine/core/progress_reporter.h"
#include "engine/tables/backup_format.h"

namespace tessil {

class TBackupReporter {
 public:
  TBackupReporter(const TBackupCallbacks& callbacks, int progress_step)
      : callbacks_(callbacks), progress_step_(progress_step) {}

  void Log(const std::string& message) const;
  // The progress of copying the table file `file_name` (with or without a
  // folder), for the file copy operations.
  TProgressCallback ProgressOf(const std::string& file_name) const;
  int ProgressStep() const { return progress_step_; }

  // The step text of `file_name`; empty for a file that is no table file.
  static std::string StepText(const std::string& file_name);

 private:
  const TBackupCallbacks& callbacks_;
  int progress_step_;
};

}  // namespace tessil
