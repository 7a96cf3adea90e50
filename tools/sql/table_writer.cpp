// Aligned columns in a frame of "+", "-" and "|", with the column names as a
// header. The rows are kept until the end, since every row decides the
// widths. Widths count characters, not bytes, so that UTF-8 text lines up;
// line breaks and tabs inside a value are shown as \n, \r and \t so that
// each row stays on one line.
#include <algorithm>
#include <string_view>

#include "tools/sql/result_writer.h"

namespace tessil {
namespace {

constexpr std::string_view kNullText = "NULL";

// The number of UTF-8 characters: every byte but the continuation bytes.
size_t DisplayWidth(std::string_view text) {
  return size_t(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  }));
}

std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else {
      line += c;
    }
  }
  return line;
}

class TTableWriter : public TResultWriter {
 public:
  explicit TTableWriter(FILE* out) : out_(out) {}

  void Begin(const std::vector<std::string>& columns) override {
    names_ = columns;
    rows_.clear();
    widths_.clear();
    for (const std::string& name : columns)
      widths_.push_back(DisplayWidth(name));
  }

  void Row(const TRowCells& cells) override {
    std::vector<std::string> row;
    for (size_t i = 0; i < cells.size(); ++i) {
      row.push_back(cells[i] ? OneLine(*cells[i]) : std::string(kNullText));
      widths_[i] = std::max(widths_[i], DisplayWidth(row.back()));
    }
    rows_.push_back(std::move(row));
  }

  void End() override {
    std::string text = Rule() + Line(names_) + Rule();
    for (const std::vector<std::string>& row : rows_)
      text += Line(row);
    if (!rows_.empty()) text += Rule();
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
    rows_.clear();
  }

 private:
  std::string Rule() const {
    std::string rule = "+";
    for (size_t width : widths_)
      rule += std::string(width + 2, '-') + "+";
    return rule + "\n";
  }

  std::string Line(const std::vector<std::string>& cells) const {
    std::string line = "|";
    for (size_t i = 0; i < cells.size(); ++i) {
      line += " " + cells[i] + std::string(widths_[i] - DisplayWidth(cells[i]), ' ') + " |";
    }
    return line + "\n";
  }

  FILE* out_;
  std::vector<std::string> names_;
  std::vector<size_t> widths_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace

std::unique_ptr<TResultWriter> MakeTableWriter(FILE* out) {
  return std::make_unique<TTableWriter>(out);
}

}  // namespace tessil
