/*
 * Builds the plan report's lines: Add splits a message at each CR LF pair, AddWrapped breaks each
 * piece into lines of at most kWidth characters, and the section helpers combine these with
 * headings and empty lines.
 */
#include "sql/plan_report.h"

#include "expr/tree_text.h"

namespace tessil {

void TPlanReport::Add(std::string_view message) {
  size_t start = 0;
  while (true) {
    const size_t end = message.find("\r\n", start);
    // When no CR LF remains, end is npos and substr takes the rest; a message that ends in CR LF
    // gives a final empty line.
    AddWrapped(message.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return;
    start = end + 2;
  }
}

void TPlanReport::AddWrapped(std::string_view line) {
  while (line.size() > kWidth) {
    // The break comes at the last blank at or before column kWidth; a 100-character line with its
    // last such blank at 75 gives a 75-character line, and the leading blanks of the remainder are
    // dropped.
    size_t cut = line.rfind(' ', kWidth);
    if (cut == std::string_view::npos || cut == 0) cut = kWidth;  // one long word
    lines_.emplace_back(line.substr(0, cut));
    line.remove_prefix(cut);
    while (!line.empty() && line.front() == ' ')
      line.remove_prefix(1);
  }
  lines_.emplace_back(line);
}

void TPlanReport::AddHeading(std::string_view heading) {
  lines_.emplace_back(heading);
  lines_.emplace_back(heading.size(), '-');
  AddEmpty();
}

void TPlanReport::AddExpression(const TExpToken& expression) {
  Add("The expression:");
  AddEmpty();
  Add(TreeText(&expression));
  AddEmpty();
}

void TPlanReport::AddScanExpressions(const std::vector<const TExpToken*>& parts) {
  AddHeading("Scan Expression Execution");
  for (const TExpToken* part : parts) {
    AddExpression(*part);
    Add("is UN-OPTIMIZED and will be applied to each candidate row in the result set as the "
        "result set is generated");
    AddEmpty();
  }
}

std::string_view LevelName(int level) {
  switch (level) {
    case 2:
      return "OPTIMIZED";
    case 1:
      return "PARTIALLY-OPTIMIZED";
    default:
      return "UN-OPTIMIZED";
  }
}

}  // namespace tessil
