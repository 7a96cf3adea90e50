/*
 * Runs the demo's start-up and its timed open against the components, and writes each step through
 * the log callback. TUpdateBracket pairs the grid's begin and end callbacks so that the end runs
 * exactly once: either through End after the open, or through the destructor when the open throws.
 * Now gives local wall-clock time with milliseconds for the log lines.
 */
#include "app/demo_handlers.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/demo_components.h"
#include "components/tessil_database.h"
#include "components/tessil_query.h"
#include "tools/sample/demo_settings.h"

namespace tessil {
namespace {

// Ends the grid's update on every way out of the open, as the grid's own
// update counter would be left raised otherwise.
class TUpdateBracket {
 public:
  explicit TUpdateBracket(const TDemoHandlers::TGridUpdates& grid) : grid_(grid) {
    // An empty callback is skipped, so handlers built without grid callbacks still run.
    if (grid_.begin_update) grid_.begin_update();
  }
  ~TUpdateBracket() {
    if (!ended_) End();
  }
  TUpdateBracket(const TUpdateBracket&) = delete;
  TUpdateBracket& operator=(const TUpdateBracket&) = delete;

  void End() {
    // ended_ is set before end_update is called, so if end_update throws, the destructor does not
    // call it a second time.
    ended_ = true;
    if (grid_.end_update) grid_.end_update();
  }

 private:
  const TDemoHandlers::TGridUpdates& grid_;
  bool ended_ = false;
};

}  // namespace

TDemoHandlers::TDemoHandlers(TDemoComponents& components, TLogLine log, TGridUpdates grid)
    : components_(components), log_(std::move(log)), grid_(std::move(grid)) {}

void TDemoHandlers::FormCreate(const std::string& folder) {
  folder_ = folder;
  // A separator is added when the folder lacks one: "/data" becomes "/data/" and "/data/" stays as
  // it is. An empty folder stays empty, so the SQL file is then looked up by its bare name.
  if (!folder_.empty() && folder_.back() != std::filesystem::path::preferred_separator)
    folder_ += std::filesystem::path::preferred_separator;
  components_.TESSILDatabase1().SetDirectory(folder_);
}

void TDemoHandlers::Button1Click() {
  Log("Open Started");
  TTESSILQuery& query = components_.TESSILQuery1();
  // The file is loaded before the update begins, so a missing file throws with the grid untouched.
  query.SQL().LoadFromFile(folder_ + kDemoSqlFileName);
  TUpdateBracket update(grid_);
  // Each click refills the password budget just before the open.
  components_.StartPasswordRound();
  query.Open();
  Log("Open Finished");
  // The update ends before "EndUpdate" is logged, so that line's time includes the grid's first
  // fetch and paint.
  update.End();
  Log("EndUpdate");
  Log("Done", false);
}

std::string TDemoHandlers::Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(text + length, sizeof text - length, ".%03d", int(milliseconds));
  return text;
}

void TDemoHandlers::Log(const char* event, bool with_time) {
  // Each line is the event, one blank, and the time when it has one.
  log_(std::string(event) + " " + (with_time ? Now() : std::string()));
}

}  // namespace tessil
