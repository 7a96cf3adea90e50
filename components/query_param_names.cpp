#include "components/query_param_names.h"

namespace tessil {
namespace {

bool IsNameChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '!' || c == '$' || c == '@' || (c >= 128 && c <= 254);
}

// Walks a statement once, copying everything but the parameter names.
class TParamNameScanner {
 public:
  explicit TParamNameScanner(std::string_view text) : text_(text) {}

  TNamedStatement Scan() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '-' && Next() == '-') {
        CopyUntil("\n", /*include_end=*/false);
      } else if (c == '/' && Next() == '*') {
        CopyUntil("*/", /*include_end=*/true);
      } else if (c == '\'' || c == '"') {
        CopyQuoted(c);
      } else if (c == '[') {
        CopyUntil("]", /*include_end=*/true);
      } else if (c == ':') {
        ++pos_;
        ReadName();
      } else {
        out_.text += c;
        ++pos_;
      }
    }
    return std::move(out_);
  }

 private:
  char Next() const { return pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0'; }

  // Copies from the current character up to `end` (with it when asked), or
  // to the end of the text.
  void CopyUntil(std::string_view end, bool include_end) {
    size_t stop = text_.find(end, pos_ + 1);
    if (stop == std::string_view::npos) {
      stop = text_.size();
    } else if (include_end) {
      stop += end.size();
    }
    out_.text.append(text_.substr(pos_, stop - pos_));
    pos_ = stop;
  }

  // The text between `quote`s from the current one; a doubled quote is one
  // character of the text. Ends at the closing quote or the end of the text.
  std::string ReadQuoted(char quote) {
    std::string value;
    ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c != quote) {
        value += c;
      } else if (pos_ < text_.size() && text_[pos_] == quote) {
        value += quote;
        ++pos_;
      } else {
        break;
      }
    }
    return value;
  }

  void CopyQuoted(char quote) {
    const size_t start = pos_;
    ReadQuoted(quote);
    out_.text.append(text_.substr(start, pos_ - start));
  }

  void ReadName() {
    std::string name;
    if (pos_ < text_.size() && text_[pos_] == '"') {
      name = ReadQuoted('"');
    } else if (pos_ < text_.size() && text_[pos_] == '[') {
      const size_t close = text_.find(']', pos_);
      const size_t end = close == std::string_view::npos ? text_.size() : close;
      name = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = close == std::string_view::npos ? end : end + 1;
    } else {
      while (pos_ < text_.size() && IsNameChar(static_cast<unsigned char>(text_[pos_])))
        name += text_[pos_++];
    }
    out_.text += '?';
    if (!name.empty()) out_.param_names.push_back(std::move(name));
  }

  std::string_view text_;
  size_t pos_ = 0;
  TNamedStatement out_;
};

}  // namespace

TNamedStatement ReplaceParamNames(std::string_view statement) {
  return TParamNameScanner(statement).Scan();
}

}  // namespace tessil
