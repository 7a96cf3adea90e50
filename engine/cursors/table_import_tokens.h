// TImportTokenizer: splits a delimited text file into the tokens of an
// import: values, delimiters, line ends and the end of the data.
//
// The file is read in blocks of 65,528 bytes; a token that a block cuts
// off is read again once the next block is appended behind it. A UTF-8
// byte-order mark at the start is skipped. Blanks before a value are
// skipped; a value beginning with a single or double quote runs to the
// matching quote not followed by a second one (so it may hold delimiters
// and line breaks), with every doubled quote read as one; any other value
// runs to the next delimiter or line end, its trailing blanks dropped.
// A line ends with a line feed, or a carriage return and a line feed.
//
// Each token carries the line (from 1) and the column (1-based byte in the
// line) where it begins; a malformed text raises 11309 (TESSIL_IMPORTERROR)
// with the place of the fault.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/files/engine_file.h"

namespace tessil {

struct TImportToken {
  enum class TKind : uint8_t { kValue, kDelimiter, kLineEnd, kEnd };
  TKind kind = TKind::kEnd;
  std::string text;  // for kValue
  uint32_t line = 1;
  uint32_t column = 1;
};

// Raises 11309 (TESSIL_IMPORTERROR) for table `table` with `message` and
// the place of the fault.
[[noreturn]] void RaiseImportError(std::string_view table, const std::string& message,
                                   uint32_t line, uint32_t column);

class TImportTokenizer {
 public:
  // `file` is open for reading and outlives the tokenizer; `table` names
  // the table in errors.
  TImportTokenizer(TEngineFile& file, char delimiter, std::string table);

  TImportToken Next();
  // The bytes read from the file so far.
  uint64_t BytesRead() const { return bytes_read_; }

 private:
  // Appends the next block; false at the end of the file. Keeps the bytes
  // from `keep_from` on, dropping those before it.
  bool ReadBlock(size_t& keep_from);
  bool IsBlank(char c) const { return (c == ' ' || c == '\t') && c != delimiter_; }
  // The token at pos_, or none when the block ends before it does.
  bool Scan(TImportToken& token);
  bool ScanQuoted(TImportToken& token);
  bool ScanLineEnd(TImportToken& token);
  // Moves past a token that ends at `end`, counting the lines it crosses.
  void Advance(size_t end);
  uint32_t ColumnAt(size_t at) const;
  [[noreturn]] void Fail(const std::string& message, size_t at) const;

  TEngineFile& file_;
  const char delimiter_;
  const std::string table_;
  std::string data_;
  size_t pos_ = 0;
  bool at_file_end_ = false;
  bool started_ = false;
  uint64_t bytes_read_ = 0;
  uint32_t line_ = 1;
  // Where the current line starts in data_ (negative once it was dropped:
  // the column then counts from the bytes dropped too).
  int64_t line_start_ = 0;
};

}  // namespace tessil
