/*
 * Keeps ordered lines and calls Changed after edits; Clear on an empty list and Assign of equal
 * lines skip it.
 */
#include "framework/string_list.h"

#include <fstream>
#include <iterator>

#include "engine/core/engine_error.h"
#include "engine/core/names.h"

namespace tessil {

void TStringList::Add(std::string line) {
  lines_.push_back(std::move(line));
  Changed();
}

void TStringList::Clear() {
  if (lines_.empty()) return;
  lines_.clear();
  Changed();
}

std::string TStringList::Text() const {
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    // Each line ends in a line feed: ["a","b"] gives "a\nb\n".
    text += '\n';
  }
  return text;
}

void TStringList::SetText(std::string_view text) {
  lines_.clear();
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines_.emplace_back(text.substr(start, i - start));
    // A carriage return plus a line feed ends one line: "a\r\nb" gives "a" and "b", but "a\n\nb"
    // keeps an empty middle line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A trailing line feed adds no empty line, so the output of Text splits back into the same
  // lines.
  if (start < text.size()) lines_.emplace_back(text.substr(start));
  Changed();
}

void TStringList::LoadFromFile(const std::string& path) {
  // Binary mode leaves carriage returns in place for SetText to split on.
  std::ifstream file(path, std::ios::binary);
  if (!file) throw DatabaseError("Cannot open file '%s'", path);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  SetText(text);
}

void TStringList::Assign(const TStringList& other) {
  if (lines_ == other.lines_) return;
  lines_ = other.lines_;
  Changed();
}

int TStringList::IndexOf(std::string_view line) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (SameName(lines_[i], line)) return static_cast<int>(i);
  }
  return -1;
}

void TStringList::Changed() {
  if (OnChange) OnChange(*this);
}

}  // namespace tessil
