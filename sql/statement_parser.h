// TStatementParser: reads the text of one SQL statement into a TDataQuery.
// It drives the expression parser's lexer for the statement's own words and
// calls the expression levels, each with the options its clause allows, for
// every embedded expression.
//
// A parser object is made for one statement or one sub-query and holds no
// state of its own beyond the parser, the checker and where the statement
// started; all it reads goes into the query it is given. The error
// description ("SELECT SQL statement" ...) is switched to the statement's
// words once they are read and put back when a nested query ends, so that the
// rest of the outer statement reports its own words.
//
// Every failure raises TESSIL_SQLPARSE through the parser or the checker with
// the line and column of the offending token.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "expr/expression_parser.h"
#include "expr/expression_verifier.h"
#include "sql/data_query.h"

namespace tessil {

class TStatementParser {
 public:
  TStatementParser(TExpressionParser& parser, TExpressionVerifier& verifier);

  // Parses the whole statement at the current token into `root` and requires
  // its end.
  void ParseStatement(TDataQuery& root);
  // Parses the SELECT at the current token into `query`, a sub-query of IN
  // (...) or the source of an INSERT; its end is left to the caller.
  void ParseNestedSelect(TDataQuery& query);

 private:
  // Makes a query the parser's current query (the one new nodes refer to and
  // sub-queries are added to) until the scope ends.
  class TQueryScope {
   public:
    TQueryScope(TExpressionParser& parser, TDataQuery& query)
        : parser_(parser), saved_(parser.CurrentQuery()) {
      parser.SetCurrentQuery(&query);
    }
    ~TQueryScope() { parser_.SetCurrentQuery(saved_); }
    TQueryScope(const TQueryScope&) = delete;
    TQueryScope& operator=(const TQueryScope&) = delete;

   private:
    TExpressionParser& parser_;
    TDataQuery* saved_;
  };

  using TWords = std::span<const std::string_view>;

  // --- common pieces (statement_parser.cpp) -----------------------------------
  // The token is an identifier equal to one of `words`, ignoring case.
  bool TokenIsOneOf(TWords words) const;
  bool TokenIsOneOf(std::initializer_list<std::string_view> words) const {
    return TokenIsOneOf(TWords(words.begin(), words.size()));
  }
  // Makes the source text from `from` (the statement's start) to here, in
  // upper case, the description of every further message.
  void SetDescription(size_t from);
  void SetDescription() { SetDescription(statement_start_); }
  void RequireEnd();
  std::string ParseTableName();
  // [IF EXISTS] table, into the query's table statement.
  void ParseTableTarget(TDataQuery& query);
  // AS name, or a bare name that is not one of `stop_words`; empty for none.
  std::string ParseCorrelationName(TWords stop_words);
  // ExpectKeyword, then advance.
  void NeedWord(std::string_view word);
  // [IF EXISTS] or, with `not_exists`, [IF NOT EXISTS]; whether it was given.
  bool ParseIf(bool not_exists);
  bool ParseIfExists() { return ParseIf(false); }
  bool ParseIfNotExists() { return ParseIf(true); }
  // An optional ASC, ASCENDING, DESC or DESCENDING; true for the last two.
  bool ParseDescending();
  uint32_t ParseInteger();
  std::string ParseStringLiteral(std::string_view expected);
  std::string ParseName(std::string_view expected);
  std::string ParseColumnName();
  TLocaleOption ParseLocale();
  std::string ParseConstantText();
  char ParseCharacter();

  // --- SELECT (select_parser.cpp) ---------------------------------------------
  void ParseSelect(TDataQuery& query, bool top_level);
  void ParseSelectBody(TDataQuery& query, bool branch);
  void ParseSelectList(TDataQuery& query);
  void ParseOrderBy(TDataQuery& query);
  void ParseTailOptions(TDataQuery& query);
  void ParseSetOperations(TDataQuery& query);
  static TWords SelectStopWords(const TDataQuery& query);

  // --- FROM (source_parser.cpp) -----------------------------------------------
  // Sources separated by ",", each with its joins. With `update_target`, the
  // first one must be the updated table (source 1) and is not added again.
  void ParseSources(TDataQuery& query, TWords stop_words, bool update_target);
  void ParseSource(TDataQuery& query, TWords stop_words, bool update_target);
  void ParseJoins(TDataQuery& query);
  void CheckUpdateTarget(TDataQuery& query, const TSourceTable& source) const;

  // --- INSERT, UPDATE, DELETE (dml_parser.cpp) --------------------------------
  void ParseInsert(TDataQuery& query);
  void ParseInsertTargets(TDataQuery& query);
  void ParseUpdate(TDataQuery& query);
  void ParseDelete(TDataQuery& query);
  void ParseDmlTail(TDataQuery& query);
  void ParseCommitOptions(TDataQuery& query);

  // --- CREATE TABLE and its pieces (create_table_parser.cpp) ------------------
  void ParseCreate(TDataQuery& query);
  void ParseCreateTable(TDataQuery& query);
  void ParseFieldName(TCreateField& field);
  void ParseColumnType(TCreateField& field, bool soft);
  void ParseColumnAttributes(TCreateField& field);
  void ParseColumnKey(TCreateField& field);
  std::string ParseDefaultValue(std::string_view expected);
  bool TokenStartsPrimaryKey() const;
  TCreateIndex ParsePrimaryKey();
  void ParseIndexFlags(TCreateIndex& index);
  void ParseIndexColumns(TCreateIndex& index);
  std::optional<TKeyCompression> ParseCompression();

  // --- table options (table_options_parser.cpp) -------------------------------
  bool TokenStartsTableOption() const;
  void ParseTableOptions(TTableOptions& options, bool alter);
  void ParseTextIndex(TTableOptions& options);
  void ParseUserVersion(TTableOptions& options);

  // --- ALTER TABLE and CREATE INDEX (alter_parser.cpp) ------------------------
  void ParseAlterTable(TDataQuery& query);
  TAlterAction ParseAlterAction();
  void ParseAddAction(TAlterAction& action);
  void ParseRedefineAction(TAlterAction& action);
  void ParseDropAction(TAlterAction& action);
  void ParseCreateIndex(TDataQuery& query);

  // --- the other statements (maintenance_parser.cpp) --------------------------
  void ParseTableStatement(TDataQuery& query, TStatementType type);
  void ParseTableOnlyTail(TDataQuery& query);
  void ParseTransferOptions(TTransferOptions& options);
  void ParseDrop(TDataQuery& query);
  void ParseDropIndex(TDataQuery& query);
  void ParseTransaction(TDataQuery& query, TStatementType type);

  TExpressionParser& parser_;
  TExpressionVerifier& verifier_;
  size_t statement_start_ = 0;
};

}  // namespace tessil
