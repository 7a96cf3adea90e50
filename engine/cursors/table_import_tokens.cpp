/*
 * Splits a delimited text file into tokens over a sliding window, data_. Next skips blanks, notes
 * the line and column at pos_ and asks Scan for a token. When Scan returns false because the
 * window ends inside the token, ReadBlock drops the bytes before the token's start, appends the
 * next block, and the scan starts again from that start. Every scanner returns false only while
 * at_file_end_ is false, so the retries stop once the file is used up. Only Advance moves line_;
 * Fail works out the place of a fault further on without changing any state.
 */
#include "engine/cursors/table_import_tokens.h"

#include <algorithm>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"

namespace tessil {
namespace {

constexpr size_t kBlockSize = 65528;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsQuote(char c) {
  return c == '"' || c == '\'';
}

// How a message shows the character that broke a rule.
std::string Shown(char c) {
  if (c == '\0') return "#0";
  if (c == '\r') return "carriage return";
  if (c == '\n') return "line feed";
  return std::string(1, c);
}

// Doubled quotes of either kind read as one.
std::string Undoubled(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    result += text[at];
    // For example, a value written as a''b reads as a'b, and three single quotes read as two. This
    // applies to unquoted values too.
    if (IsQuote(text[at]) && at + 1 < text.size() && text[at + 1] == text[at]) ++at;
  }
  return result;
}

}  // namespace

void RaiseImportError(std::string_view table, const std::string& message, uint32_t line,
                      uint32_t column) {
  TDataEngine::Instance().RaiseError(
      TESSIL_IMPORTERROR, {.table = table, .detail = message, .line = line, .column = column});
}

TImportTokenizer::TImportTokenizer(TEngineFile& file, char delimiter, std::string table)
    : file_(file), delimiter_(delimiter), table_(std::move(table)) {}

void TImportTokenizer::Fail(const std::string& message, size_t at) const {
  // The fault may lie lines past the token's start: a quoted value spans
  // line breaks.
  uint32_t line = line_;
  int64_t line_start = line_start_;
  for (size_t before = pos_; before < at; ++before) {
    if (data_[before] == '\n') {
      ++line;
      line_start = static_cast<int64_t>(before + 1);
    }
  }
  RaiseImportError(table_, message, line,
                   static_cast<uint32_t>(static_cast<int64_t>(at) - line_start + 1));
}

uint32_t TImportTokenizer::ColumnAt(size_t at) const {
  return static_cast<uint32_t>(static_cast<int64_t>(at) - line_start_ + 1);
}

bool TImportTokenizer::ReadBlock(size_t& keep_from) {
  if (at_file_end_) return false;
  // line_start_ shifts by the bytes dropped so that columns stay right; it goes negative when the
  // current line began in the dropped part.
  data_.erase(0, keep_from);
  line_start_ -= static_cast<int64_t>(keep_from);
  keep_from = 0;
  const size_t old_size = data_.size();
  data_.resize(old_size + kBlockSize);
  const auto read =
      static_cast<size_t>(file_.ReadBytes(data_.data() + old_size, int32_t(kBlockSize), true));
  data_.resize(old_size + read);
  bytes_read_ += read;
  // A short read marks the end. A file whose size is an exact multiple of the block size needs one
  // more read, which returns 0.
  at_file_end_ = read < kBlockSize;
  if (!started_) {
    started_ = true;
    if (std::string_view(data_).starts_with(kByteOrderMark)) {
      // keep_from makes Next resume after the mark, and line_start_ at 3 makes the first token's
      // column 3 - 3 + 1 = 1.
      keep_from = kByteOrderMark.size();
      line_start_ = static_cast<int64_t>(keep_from);
    }
  }
  return true;
}

TImportToken TImportTokenizer::Next() {
  for (;;) {
    while (pos_ < data_.size() && IsBlank(data_[pos_]))
      ++pos_;
    TImportToken token;
    token.line = line_;
    token.column = ColumnAt(pos_);
    const size_t start = pos_;
    // Blanks skipped before start are dropped together with everything else before it when the
    // window is refilled.
    if (Scan(token)) return token;
    // Invariant: a scan at the end of the file always completes.
    size_t keep = start;
    ReadBlock(keep);
    pos_ = keep;
  }
}

bool TImportTokenizer::Scan(TImportToken& token) {
  // Once the file is used up, every further call returns kEnd again.
  if (pos_ == data_.size()) {
    if (!at_file_end_) return false;
    token.kind = TImportToken::TKind::kEnd;
    return true;
  }
  const char c = data_[pos_];
  if (c == delimiter_) {
    token.kind = TImportToken::TKind::kDelimiter;
    Advance(pos_ + 1);
    return true;
  }
  if (c == '\r' || c == '\n') return ScanLineEnd(token);
  // A NUL outside quotes raises at its own position.
  if (c == '\0') Fail("Invalid expression " + Shown(c) + " found in Import data", pos_);
  token.kind = TImportToken::TKind::kValue;
  if (IsQuote(c)) return ScanQuoted(token);
  const char stops[] = {delimiter_, '\r', '\n', '\0'};
  const size_t end = std::string_view(data_).find_first_of(std::string_view(stops, 4), pos_);
  // With no stop character in the window and more file to read, the value may go on in the next
  // block.
  if (end == std::string::npos && !at_file_end_) return false;
  // When no stop character is found, substr runs to the end of the window: a last value with no
  // line end.
  std::string_view text = std::string_view(data_).substr(pos_, end - pos_);
  // Leading blanks were skipped in Next. IsBlank excludes the delimiter, so with a tab delimiter,
  // tabs are kept.
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  token.text = Undoubled(text);
  Advance(end == std::string::npos ? data_.size() : end);
  return true;
}

bool TImportTokenizer::ScanLineEnd(TImportToken& token) {
  token.kind = TImportToken::TKind::kLineEnd;
  if (data_[pos_] == '\n') {
    Advance(pos_ + 1);
    return true;
  }
  // A carriage return that is the last byte of the window needs the next byte; at the end of the
  // file that raises.
  if (pos_ + 1 == data_.size()) {
    if (!at_file_end_) return false;
    Fail("Expected line feed but instead found the end of the data in Import data", pos_ + 1);
  }
  // A lone carriage return raises: in "a\rb" the message names b.
  if (data_[pos_ + 1] != '\n') {
    Fail("Expected line feed but instead found " + Shown(data_[pos_ + 1]) + " in Import data",
         pos_ + 1);
  }
  Advance(pos_ + 2);
  return true;
}

bool TImportTokenizer::ScanQuoted(TImportToken& token) {
  const char quote = data_[pos_];
  std::string text;
  for (size_t at = pos_ + 1;;) {
    const size_t close = data_.find(quote, at);
    // A closing quote at the last byte might be the first of a doubled pair, so more is read
    // first. At the end of the file it is taken as the close.
    if (close == std::string::npos || close + 1 == data_.size()) {
      if (!at_file_end_) return false;
      if (close == std::string::npos) Fail("Missing " + Shown(quote) + " in Import data", pos_);
    }
    text.append(data_, at, close - at);
    // Inside quotes, 'it''s' reads as it's.
    if (close + 1 < data_.size() && data_[close + 1] == quote) {
      text += quote;
      at = close + 2;
      continue;
    }
    size_t end = close + 1;
    while (end < data_.size() && IsBlank(data_[end]))
      ++end;
    // The blanks after the closing quote may run to the end of the window, so the character that
    // follows them is not yet known.
    if (end == data_.size() && !at_file_end_) return false;
    // After the closing quote only blanks may come before a delimiter, a line end or the end of
    // the file, so 'ab'x raises at x.
    if (end < data_.size() && data_[end] != delimiter_ && data_[end] != '\r' && data_[end] != '\n')
      Fail("Invalid expression " + Shown(data_[end]) + " found in Import data", end);
    // A NUL inside quotes raises at the opening quote.
    if (text.find('\0') != std::string::npos)
      Fail("Invalid expression #0 found in Import data", pos_);
    token.text = std::move(text);
    Advance(end);
    return true;
  }
}

void TImportTokenizer::Advance(size_t end) {
  // Line feeds inside quoted values are counted too, which keeps line_ right for the tokens after
  // them.
  for (size_t at = pos_; at < end; ++at) {
    if (data_[at] == '\n') {
      ++line_;
      line_start_ = static_cast<int64_t>(at + 1);
    }
  }
  pos_ = end;
}

}  // namespace tessil
