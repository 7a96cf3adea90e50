// TDemoOptions: what the demo's command line asks for, so that a script can
// run it and check it: the folder of the database and its SQL file (the
// program's own folder without one), how often to press the button once the
// window is up, a PNG file to save the window to after that, and whether to
// close then.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessil {

struct TDemoOptions {
  static constexpr const char* kUsage =
      "usage: tessil-demo [--folder DIR] [--click]... [--screenshot FILE] [--quit]\n"
      "  --folder DIR       the database folder and its sql.txt (default: the program's folder)\n"
      "  --click            press the button once after start (repeatable)\n"
      "  --screenshot FILE  save the window as a PNG after the clicks\n"
      "  --quit             close after the clicks and the screenshot\n";

  std::optional<std::string> folder;
  int clicks = 0;
  std::optional<std::string> screenshot;
  bool quit = false;

  // The options of `arguments` (the program's name not among them);
  // nullopt for an unknown one or a missing value.
  static std::optional<TDemoOptions> Parse(const std::vector<std::string>& arguments);
};

}  // namespace tessil
