// One "name = value" line per column, the names right-aligned, a blank line
// between rows: for rows too wide to read as a table.
#include <algorithm>
#include <string_view>

#include "tools/sql/result_writer.h"

namespace tessil {
namespace {

constexpr std::string_view kNullText = "NULL";

class TLineWriter : public TResultWriter {
 public:
  explicit TLineWriter(FILE* out) : out_(out) {}

  void Begin(const std::vector<std::string>& columns) override {
    names_ = columns;
    name_width_ = 0;
    for (const std::string& name : columns)
      name_width_ = std::max(name_width_, name.size());
    first_row_ = true;
  }

  void Row(const TRowCells& cells) override {
    std::string text = first_row_ ? "" : "\n";
    first_row_ = false;
    for (size_t i = 0; i < cells.size(); ++i) {
      text += std::string(name_width_ - names_[i].size(), ' ') + names_[i] + " = " +
              cells[i].value_or(std::string(kNullText)) + "\n";
    }
    std::fwrite(text.data(), 1, text.size(), out_);
  }

  void End() override { std::fflush(out_); }

 private:
  FILE* out_;
  std::vector<std::string> names_;
  size_t name_width_ = 0;
  bool first_row_ = true;
};

}  // namespace

std::unique_ptr<TResultWriter> MakeLineWriter(FILE* out) {
  return std::make_unique<TLineWriter>(out);
}

}  // namespace tessil
