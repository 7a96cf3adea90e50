// TDemoHandlers: what the demo form does, without the form: its start-up
// (FormCreate) and its button (Button1Click), over the form's components,
// a log that takes one line at a time and a grid that can hold off its
// updates. The Qt form only wires its controls to these.
//
// A click: "Open Started <time>" -> load the SQL file (closing the query
// opened by the click before) -> grid update begins -> open the query ->
// "Open Finished <time>" -> grid update ends (the grid fetches and paints
// its first rows) -> "EndUpdate <time>" -> "Done ". Nothing is caught: a
// missing SQL file or a failing open ends the click with its exception
// after the first line, with the grid's update ended again.
#pragma once

#include <functional>
#include <string>

namespace tessil {

class TDemoComponents;

class TDemoHandlers {
 public:
  using TLogLine = std::function<void(const std::string& line)>;
  struct TGridUpdates {
    std::function<void()> begin_update;
    std::function<void()> end_update;
  };

  TDemoHandlers(TDemoComponents& components, TLogLine log, TGridUpdates grid);

  // Points the database at `folder` (the program's folder, or the one the
  // user chose), where the tables and the SQL file are. Requires the
  // database to be closed.
  void FormCreate(const std::string& folder);
  // The timed open. Raises EDatabaseError "Cannot open file '%s'" for a
  // missing SQL file, "No SQL statement available" for an empty one, and
  // the engine errors of the open (ETESSILEngineError).
  void Button1Click();

  // The local date and time as the log shows it: yyyy-mm-dd hh:mm:ss.zzz.
  static std::string Now();

 private:
  void Log(const char* event, bool with_time = true);

  TDemoComponents& components_;
  TLogLine log_;
  TGridUpdates grid_;
  std::string folder_;
};

}  // namespace tessil
