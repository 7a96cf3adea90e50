// CSV after RFC 4180: fields are quoted when they hold a comma, a quote, a
// line break or nothing at all (so that an empty text differs from NULL);
// a quote inside is doubled. Lines end in a plain line feed, as the other
// tools of the system write them.
#include <string_view>

#include "tools/sql/result_writer.h"

namespace tessil {
namespace {

bool NeedsQuotes(std::string_view text) {
  return text.empty() || text.find_first_of(",\"\r\n") != std::string_view::npos;
}

std::string CsvField(std::string_view text) {
  if (!NeedsQuotes(text)) return std::string(text);
  std::string field = "\"";
  for (char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + "\"";
}

class TCsvWriter : public TResultWriter {
 public:
  explicit TCsvWriter(FILE* out) : out_(out) {}

  void Begin(const std::vector<std::string>& columns) override {
    TRowCells names(columns.begin(), columns.end());
    Row(names);
  }

  void Row(const TRowCells& cells) override {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) line += ',';
      if (cells[i]) line += CsvField(*cells[i]);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out_);
  }

  void End() override { std::fflush(out_); }

 private:
  FILE* out_;
};

}  // namespace

std::unique_ptr<TResultWriter> MakeCsvWriter(FILE* out) {
  return std::make_unique<TCsvWriter>(out);
}

}  // namespace tessil
