// TVerifyLog: what a verify or a repair tells its caller: log lines through
// the cursor's message callback (each cut to 255 characters), steps through
// its status callback, and whether any fault was found. A repair's fault
// lines end ", error fixed"; a verify's do not.
#pragma once

#include <cstdint>
#include <string>

#include "engine/cursors/data_cursor.h"

namespace tessil {

class TVerifyLog {
 public:
  TVerifyLog(const TCursorCallbacks& callbacks, bool repair)
      : callbacks_(callbacks), repair_(repair) {}

  bool Repair() const { return repair_; }
  // No fault has been logged.
  bool Sound() const { return sound_; }
  void MarkFaulty() { sound_ = false; }

  void Line(const std::string& text) const;
  // A fault: `text`, with ", error fixed" in a repair.
  void Fault(const std::string& text);
  // A fault a repair cannot mend: `text`, with ", error cannot be fixed" in
  // a repair.
  void Unfixable(const std::string& text);
  // A fault of the record in slot `slot` with RecordID `id`: `text` + " for
  // physical record # " + slot + " (logical record ID of " + id + ")", with
  // ", error fixed" in a repair.
  void RecordFault(const std::string& text, uint32_t slot, int32_t id);
  // " (logical record ID of " + id + ")".
  static std::string RecordIDText(int32_t id);
  // Step `subject` ("headers" ...) as "Verifying headers" or "Repairing
  // headers", `percent` done.
  void Step(const std::string& subject, int percent) const;
  void NamedStep(const std::string& text, int percent) const;
  // "Verification of table " or "Repair of table " + `table` + " " + `what`
  // + " at " + the local date and time.
  void Milestone(const std::string& table, const std::string& what) const;
  // The local date and time now, as the log shows it.
  static std::string Now();

 private:
  const TCursorCallbacks& callbacks_;
  bool repair_;
  bool sound_ = true;
};

}  // namespace tessil
