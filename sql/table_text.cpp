// Printing table options, the statements on one table and the transaction
// statements back as SQL.
#include <string>

#include "sql/data_query.h"
#include "sql/sql_text.h"

namespace tessil {

namespace {

// Gives nothing when the option is absent, otherwise a leading space, the words and the decimal
// value: 4096 for "INDEX PAGE SIZE" gives " INDEX PAGE SIZE 4096". TableOptionsText relies on that
// leading space.
std::string NumberOption(const char* words, const std::optional<uint32_t>& value) {
  return value ? std::string(" ") + words + " " + std::to_string(*value) : std::string();
}

// Works like NumberOption, but the value is printed through ConstantText.
std::string TextOption(const char* words, const std::optional<std::string>& value) {
  return value ? std::string(" ") + words + " " + ConstantText(*value) : std::string();
}

// Joins the names with ", " and puts no separator before the first; an empty list gives "".
std::string NamesText(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names)
    out += (out.empty() ? "" : ", ") + NameText(name);
  return out;
}

// DELIMITER and DECIMAL: a one-character string, or its code.
std::string CharacterText(char c) {
  // The cast keeps bytes of 128 and above from turning negative and being printed as codes; only
  // characters below a space become "#" and their decimal code, a tab giving "#9".
  return static_cast<unsigned char>(c) < ' ' ? "#" + std::to_string(static_cast<unsigned char>(c))
                                             : StringText(std::string(1, c));
}

// The clauses come in a fixed order, and each is written only when it differs from its default, so
// the comma delimiter and absent formats add nothing.
std::string TransferText(const TTransferOptions& options) {
  std::string out = NameText(options.file_name);
  if (options.delimiter != ',') out += " DELIMITER " + CharacterText(options.delimiter);
  if (options.with_headers) out += " WITH HEADERS";
  if (!options.columns.empty()) out += " COLUMNS (" + NamesText(options.columns) + ")";
  if (options.date_format) out += " DATE " + StringText(*options.date_format);
  if (options.time_format) out += " TIME " + StringText(*options.time_format);
  if (options.decimal_separator) out += " DECIMAL " + CharacterText(*options.decimal_separator);
  return out;
}

// What follows the table name, by statement.
std::string TableTailText(const TDataQuery& query) {
  const TTableStatement& table = query.table;
  switch (query.type) {
    // The ON clause appears only when an index is named; with no index the tail may be empty.
    case TStatementType::OptimizeTable:
      return (table.index_name.empty() ? "" : " ON " + NameText(table.index_name)) +
             (table.no_backup ? " NOBACKUP" : "");
    case TStatementType::ExportTable:
    case TStatementType::ImportTable:
      // EXCLUSIVE comes before the direction word, which is TO for an export and FROM for an
      // import.
      return std::string(table.exclusive ? " EXCLUSIVE" : "") +
             (query.type == TStatementType::ExportTable ? " TO " : " FROM ") +
             TransferText(table.transfer);
    case TStatementType::RepairTable:
      return table.force_index_rebuild ? " FORCEINDEXREBUILD" : "";
    case TStatementType::RenameTable:
      return " TO " + NameText(table.new_table_name);
    case TStatementType::DropIndex:
      // The index follows the table name after a dot, with no space.
      return table.index_name.empty() ? "" : "." + NameText(table.index_name);
    // Other statement types print nothing after the table name.
    default:
      return {};
  }
}

std::string TransactionText(const TDataQuery& query) {
  const TTransactionStatement& transaction = query.transaction;
  switch (query.type) {
    case TStatementType::StartTransaction:
      return transaction.tables.empty() ? "START TRANSACTION"
                                        : "START TRANSACTION WITH " + NamesText(transaction.tables);
    case TStatementType::Rollback:
      return transaction.work ? "ROLLBACK WORK" : "ROLLBACK";
    // COMMIT covers every transaction type other than START TRANSACTION and ROLLBACK.
    default:
      return std::string("COMMIT") + (transaction.work ? " WORK" : "") +
             (transaction.flush ? " FLUSH" : "");
  }
}

}  // namespace

// Each clause begins with a space. The stop-word and character options are printed only inside a
// TEXT INDEX clause, so they are dropped when no text index columns are set.
std::string TableOptionsText(const TTableOptions& options) {
  std::string out;
  if (!options.text_index_columns.empty()) {
    out += " TEXT INDEX (" + NamesText(options.text_index_columns) + ")" +
           TextOption("STOP WORDS", options.stop_words) +
           TextOption("SPACE CHARS", options.space_chars) +
           TextOption("INCLUDE CHARS", options.include_chars);
  }
  if (options.description) out += " DESCRIPTION " + StringText(*options.description);
  out += NumberOption("INDEX PAGE SIZE", options.index_page_size);
  out += NumberOption("BLOB BLOCK SIZE", options.blob_block_size);
  if (options.locale) out += " " + LocaleText(*options.locale);
  if (options.password) out += " ENCRYPTED WITH " + StringText(*options.password);
  out += NumberOption("USER MAJOR VERSION", options.user_major_version);
  out += NumberOption("USER MINOR VERSION", options.user_minor_version);
  out += NumberOption("LAST AUTOINC", options.last_autoinc);
  if (options.no_backup) out += " NOBACKUP";
  // Removes the first clause's leading space; when no option is set, the empty string is returned
  // as it is.
  return out.empty() ? out : out.substr(1);
}

std::string TableStatementText(const TDataQuery& query) {
  // Relies on the enum order: every type from StartTransaction onward is printed as a transaction
  // statement.
  if (query.type >= TStatementType::StartTransaction) return TransactionText(query);
  return std::string(StatementTypeName(static_cast<uint8_t>(query.type))) +
         (query.table.if_exists ? " IF EXISTS " : " ") + NameText(query.table.table_name) +
         TableTailText(query);
}

}  // namespace tessil
