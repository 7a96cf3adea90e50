/*
 * Turns verify and repair events into text for the cursor's callbacks. Fault, Unfixable and
 * RecordFault mark the run unsound and pass their text to Line, which cuts it to kMaxLogLine
 * characters for the message callback. Step and Milestone add the wording of the mode, and
 * NamedStep hands text and percent to the status callback. When a callback is not set, the
 * matching calls log nothing.
 */
#include "engine/cursors/table_verify_log.h"

#include "engine/core/date_time.h"
#include "engine/core/local_clock.h"
#include "engine/core/utf8.h"

namespace tessil {
namespace {

constexpr size_t kMaxLogLine = 255;

}  // namespace

void TVerifyLog::Line(const std::string& text) const {
  if (callbacks_.message) callbacks_.message(std::string(Utf8Prefix(text, kMaxLogLine)));
}

void TVerifyLog::Fault(const std::string& text) {
  // Cleared before logging, so Sound() reports false even when no message callback is set.
  sound_ = false;
  Line(repair_ ? text + ", error fixed" : text);
}

void TVerifyLog::Unfixable(const std::string& text) {
  sound_ = false;
  Line(repair_ ? text + ", error cannot be fixed" : text);
}

// For example, text "Bad key", slot 7 and id 42 give "Bad key for physical record # 7 (logical
// record ID of 42)".
void TVerifyLog::RecordFault(const std::string& text, uint32_t slot, int32_t id) {
  Fault(text + " for physical record # " + std::to_string(slot) + RecordIDText(id));
}

std::string TVerifyLog::RecordIDText(int32_t id) {
  return " (logical record ID of " + std::to_string(id) + ")";
}

void TVerifyLog::Step(const std::string& subject, int percent) const {
  NamedStep((repair_ ? "Repairing " : "Verifying ") + subject, percent);
}

void TVerifyLog::NamedStep(const std::string& text, int percent) const {
  if (callbacks_.status) callbacks_.status(text, percent);
}

void TVerifyLog::Milestone(const std::string& table, const std::string& what) const {
  Line(std::string(repair_ ? "Repair of table " : "Verification of table ") + table + " " + what +
       " at " + Now());
}

std::string TVerifyLog::Now() {
  const TLocalMoment now = LocalNow();
  return FormatDate(now.day) + " " + FormatTime(int32_t(now.time));
}

}  // namespace tessil
