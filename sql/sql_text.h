// Printing parsed statements back as SQL text that parses again to the same
// statement: for tests, the plan report and whoever wants to show what was
// understood. Words come out in upper case, single blanks between them.
#pragma once

#include <string>
#include <string_view>

namespace tessil {

class TDataQuery;
struct TLocaleOption;
struct TTableOptions;
class TCreateField;
class TCreateIndex;

// The whole statement of `query` (a root query of any type).
std::string StatementText(const TDataQuery& query);

// --- pieces, shared by the printers ---------------------------------------------
// A table, column or index name: as it is when it reads as a plain name,
// else in double quotes.
std::string NameText(std::string_view name);
// A string literal holding `text` exactly.
std::string StringText(std::string_view text);
// A constant expression whose value is `text` (characters that a literal
// cannot hold are written as character codes).
std::string ConstantText(std::string_view text);

// LOCALE CODE n, or LOCALE and the name as it was given.
std::string LocaleText(const TLocaleOption& locale);

// The SELECT, INSERT, UPDATE and DELETE printers (query_text.cpp).
std::string QueryText(const TDataQuery& query);
// The DDL and maintenance printers (ddl_text.cpp, table_text.cpp).
std::string DdlText(const TDataQuery& query);
std::string ColumnDefinitionText(const TCreateField& field);
// What follows a column's name and type: " AT n DESCRIPTION '...' NOT NULL"
// and the rest, each attribute the column gives, in the order they parse.
std::string ColumnAttributesText(const TCreateField& field);
std::string PrimaryKeyText(const TCreateIndex& key);
std::string IndexColumnsText(const TCreateIndex& index);
std::string TableOptionsText(const TTableOptions& options);
std::string TableStatementText(const TDataQuery& query);

}  // namespace tessil
