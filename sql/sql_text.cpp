#include "sql/sql_text.h"

#include "engine/core/names.h"
#include "expr/function_table.h"
#include "expr/name_chars.h"
#include "expr/sql_types.h"
#include "sql/data_query.h"

namespace tessil {

namespace {

// Words that a statement or an expression reads as its own at some place; a
// name equal to one of them is quoted.
// Blank-separated, with a blank at either end.
constexpr std::string_view kStatementWords =
    " ADD ALL ALTER AS ASC ASCENDING AT AUTOINC BLOB BLOCK BY CHARCASE CHARS CODE COLUMN "
    " COLUMNS COMMIT COMPRESS CONSTRAINT CREATE DATE DECIMAL DEFAULT DELETE DELIMITER DESC "
    " DESCENDING DESCRIPTION DISTINCT DROP EMPTY ENCRYPTED EXCEPT EXCLUSIVE EXISTS EXPORT "
    " FALSE FLUSH FORCEINDEXREBUILD FROM FULL GROUP HAVING HEADERS IDENTITY IF IMPORT "
    " INCLUDE INDEX INNER INSERT INTERSECT INTERVAL INTO JOIN JOINOPTIMIZECOSTS KEY LAST "
    " LEFT LOCALE MAJOR MAX MAXIMUM MIN MINIMUM MINOR NOBACKUP NOCASE NOJOINOPTIMIZE NOT "
    " NULL NULLABLE ON ORDER OUTER PAGE PRIMARY RANGE REDEFINE RIGHT SELECT SET SIZE SPACE "
    " STOP TEXT TIME TO TOP TRUE UNION UNIQUE USER VALUES VERSION WITH WORDS WORK ";

bool ReadsAsPlainName(std::string_view name) {
  if (name.empty() || !IsNameStart(name.front())) return false;
  for (char c : name) {
    if (!IsNamePart(c)) return false;
  }
  std::string word = " ";
  for (char c : name)
    word += AsciiUpper(c);
  if (kStatementWords.find(word + " ") != std::string_view::npos) return false;
  // Where a name is read as an expression, these would be calls or types.
  return FindFunction(name) == nullptr && FindSqlType(name) == nullptr;
}

// `text` between `quote`s, with `quote` and every character in `doubled`
// written twice.
std::string Quoted(std::string_view text, char quote, std::string_view doubled) {
  std::string out(1, quote);
  for (char c : text) {
    out += c;
    if (doubled.find(c) != std::string_view::npos) out += c;
  }
  return out + quote;
}

}  // namespace

std::string NameText(std::string_view name) {
  // Inside double quotes both '' and "" stand for one character.
  return ReadsAsPlainName(name) ? std::string(name) : Quoted(name, '"', "\"'");
}

std::string StringText(std::string_view text) {
  return Quoted(text, '\'', "'");
}

std::string ConstantText(std::string_view text) {
  std::string out;
  size_t run_start = 0;
  const auto flush_run = [&](size_t end) {
    if (end == run_start) return;
    if (!out.empty()) out += " + ";
    out += StringText(text.substr(run_start, end - run_start));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= ' ') continue;
    flush_run(i);
    if (!out.empty()) out += " + ";
    out += "#" + std::to_string(c);
    run_start = i + 1;
  }
  flush_run(text.size());
  return out.empty() ? "''" : out;
}

std::string LocaleText(const TLocaleOption& locale) {
  return locale.name.empty() ? "LOCALE CODE " + std::to_string(locale.code)
                             : "LOCALE " + NameText(locale.name);
}

std::string StatementText(const TDataQuery& query) {
  switch (query.type) {
    case TStatementType::Select:
    case TStatementType::Insert:
    case TStatementType::Update:
    case TStatementType::Delete:
      return QueryText(query);
    default:
      return DdlText(query);
  }
}

}  // namespace tessil
