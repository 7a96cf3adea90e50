// TStringList: an ordered list of text lines, as SQL texts and parameter
// lists keep them. OnChange runs after every change, so that an owner (a
// query's SQL text) can react to it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessil {

class TStringList {
 public:
  using TNotifyEvent = std::function<void(TStringList& sender)>;

  size_t Count() const { return lines_.size(); }
  const std::string& operator[](size_t index) const { return lines_.at(index); }
  const std::vector<std::string>& Lines() const { return lines_; }

  void Add(std::string line);
  void Clear();
  // The lines joined, each ended by a line feed.
  std::string Text() const;
  // Splits at line feeds, carriage returns and carriage return + line feed;
  // a last line without an end counts as well.
  void SetText(std::string_view text);
  // Replaces the lines by those of the file at `path`. Raises
  // EDatabaseError "Cannot open file '%s'" when it cannot be read.
  void LoadFromFile(const std::string& path);
  // Copies the lines of `other`; nothing happens (no OnChange) when they are
  // the same.
  void Assign(const TStringList& other);
  // The index of the first line equal to `line`, letter case aside; -1.
  int IndexOf(std::string_view line) const;

  TNotifyEvent OnChange;

 private:
  void Changed();

  std::vector<std::string> lines_;
};

}  // namespace tessil
