// The table options of CREATE TABLE and ALTER TABLE.
#include "consts/sql_messages.h"
#include "sql/statement_parser.h"

namespace tessil {

namespace e = sql_expected;

namespace {

// The words that end a column list of CREATE TABLE as its first table option.
constexpr std::string_view kTableOptionStarts[] = {"TEXT",   "DESCRIPTION", "BLOB",
                                                   "LOCALE", "ENCRYPTED",   "USER"};

}  // namespace

bool TStatementParser::TokenStartsTableOption() const {
  return TokenIsOneOf(kTableOptionStarts);
}

// Each optional, in this order: TEXT INDEX, DESCRIPTION, INDEX PAGE SIZE,
// BLOB BLOCK SIZE, LOCALE, ENCRYPTED WITH, USER ... VERSION (twice), LAST
// AUTOINC, and for ALTER TABLE NOBACKUP.
void TStatementParser::ParseTableOptions(TTableOptions& options, bool alter) {
  if (parser_.SkipKeyword("TEXT")) ParseTextIndex(options);
  if (parser_.SkipKeyword("DESCRIPTION")) options.description = ParseStringLiteral(e::kString);
  if (parser_.SkipKeyword("INDEX")) {
    NeedWord("PAGE");
    NeedWord("SIZE");
    options.index_page_size = ParseInteger();
  }
  if (parser_.SkipKeyword("BLOB")) {
    NeedWord("BLOCK");
    NeedWord("SIZE");
    options.blob_block_size = ParseInteger();
  }
  if (parser_.SkipKeyword("LOCALE")) options.locale = ParseLocale();
  if (parser_.SkipKeyword("ENCRYPTED")) {
    NeedWord("WITH");
    options.password = ParseStringLiteral(e::kString);
  }
  for (int twice = 0; twice < 2 && parser_.SkipKeyword("USER"); ++twice)
    ParseUserVersion(options);
  if (parser_.SkipKeyword("LAST")) {
    NeedWord("AUTOINC");
    options.last_autoinc = ParseInteger();
  }
  if (alter) options.no_backup = parser_.SkipKeyword("NOBACKUP");
}

// TEXT INDEX (columns) [STOP WORDS c] [SPACE CHARS c] [INCLUDE CHARS c]
void TStatementParser::ParseTextIndex(TTableOptions& options) {
  NeedWord("INDEX");
  parser_.NeedSymbol('(');
  do {
    options.text_index_columns.push_back(ParseColumnName());
  } while (parser_.SkipSymbol(','));
  parser_.NeedSymbol(')');
  const std::pair<std::string_view, std::string_view> kConstants[] = {
      {"STOP", "WORDS"}, {"SPACE", "CHARS"}, {"INCLUDE", "CHARS"}};
  std::optional<std::string>* targets[] = {&options.stop_words, &options.space_chars,
                                           &options.include_chars};
  for (size_t i = 0; i < std::size(kConstants); ++i) {
    if (!parser_.SkipKeyword(kConstants[i].first)) continue;
    NeedWord(kConstants[i].second);
    *targets[i] = ParseConstantText();
  }
}

// USER MAJOR VERSION n or USER MINOR VERSION n.
void TStatementParser::ParseUserVersion(TTableOptions& options) {
  if (!TokenIsOneOf({"MAJOR", "MINOR"})) parser_.RaiseExpected(e::kUserVersion);
  std::optional<uint32_t>& version =
      parser_.TokenIsKeyword("MAJOR") ? options.user_major_version : options.user_minor_version;
  parser_.NextToken();
  NeedWord("VERSION");
  version = ParseInteger();
}

}  // namespace tessil
