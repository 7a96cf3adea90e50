/*
 * Reads the arguments in one pass, and a flag that needs a value takes the next argument.
 */
#include "app/demo_options.h"

namespace tessil {

std::optional<TDemoOptions> TDemoOptions::Parse(const std::vector<std::string>& arguments) {
  TDemoOptions options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool has_value = i + 1 < arguments.size();
    if (argument == "--click") {
      ++options.clicks;
    } else if (argument == "--quit") {
      options.quit = true;
    } else if (argument == "--folder" && has_value) {
      options.folder = arguments[++i];
    } else if (argument == "--screenshot" && has_value) {
      options.screenshot = arguments[++i];
    } else {
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace tessil
