// TPlanReport: the plain-text report of what running a statement did and
// why. The steps that decide append to it while they work, so its sections
// follow the order of execution. A message is word-wrapped at 80 columns
// (broken at blanks, and at CR LF pairs); a rule is 80 "=" (statement) or
// 80 "-" (sub-query, branch).
//
// A report that is not wanted is never made: callers hold a null pointer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessil {

class TExpToken;

class TPlanReport {
 public:
  // Appends `message`, wrapped at 80 columns.
  void Add(std::string_view message);
  void AddEmpty() { lines_.emplace_back(); }
  void AddRule(char character) { lines_.emplace_back(kWidth, character); }
  // A section heading underlined by as many "-" as it has characters, and
  // an empty line.
  void AddHeading(std::string_view heading);
  // "The expression:", the expression's text and an empty line around it.
  void AddExpression(const TExpToken& expression);
  // The "Scan Expression Execution" section: each of `parts` is checked on
  // every candidate row.
  void AddScanExpressions(const std::vector<const TExpToken*>& parts);

  const std::vector<std::string>& Lines() const { return lines_; }
  std::vector<std::string> TakeLines() { return std::move(lines_); }

  static constexpr size_t kWidth = 80;

 private:
  void AddWrapped(std::string_view line);

  std::vector<std::string> lines_;
};

// "OPTIMIZED", "PARTIALLY-OPTIMIZED" or "UN-OPTIMIZED" for a filter level.
std::string_view LevelName(int level);

}  // namespace tessil
