// The parsed parts of CREATE TABLE, ALTER TABLE, CREATE INDEX and the
// maintenance statements, as the statement parser leaves them for the DDL
// steps that carry them out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"
#include "expr/exp_lexer.h"
#include "expr/exp_token.h"
#include "sql/query_parts.h"

namespace tessil {

enum class TNullability : uint8_t { Unset, NotNull, Nullable };
enum class TColumnKey : uint8_t { None, PrimaryKey, Unique };

// A column of CREATE TABLE, or the column that ALTER TABLE adds or redefines.
class TCreateField {
 public:
  std::string name;
  TSourcePos pos;
  // REDEFINE only: the new name, empty when the column keeps its name.
  std::string new_name;
  // The data type as parsed: type, subtype and its length or precision and
  // scale arguments. Null when REDEFINE keeps the type.
  std::unique_ptr<TExpToken> type;
  uint32_t size = 0;                 // characters or bytes of a string or bytes column
  uint8_t scale = 0;                 // decimal places of a DECIMAL column
  std::optional<uint32_t> position;  // AT n
  std::optional<std::string> description;
  TNullability nullability = TNullability::Unset;
  TColumnKey key = TColumnKey::None;
  // Stored as text; a sign stays in front of a number.
  std::optional<std::string> default_value;
  std::optional<std::string> min_value;
  std::optional<std::string> max_value;
  std::optional<TCharCase> char_case;  // NOCHANGE is kKeep
  std::optional<uint32_t> compress;
};

class TCreateIndexField {
 public:
  std::string column;
  TSourcePos pos;
  bool descending = false;
};

// CREATE INDEX, or the primary key of CREATE and ALTER TABLE.
class TCreateIndex {
 public:
  std::string name;  // the CONSTRAINT name of a primary key, may be empty
  bool unique = false;
  bool no_case = false;
  bool primary = false;
  std::vector<TCreateIndexField> fields;
  std::optional<TKeyCompression> compression;
};

// The table options of CREATE and ALTER TABLE.
struct TTableOptions {
  std::vector<std::string> text_index_columns;
  std::optional<std::string> stop_words;
  std::optional<std::string> space_chars;
  std::optional<std::string> include_chars;
  std::optional<std::string> description;
  std::optional<uint32_t> index_page_size;
  std::optional<uint32_t> blob_block_size;
  std::optional<TLocaleOption> locale;
  std::optional<std::string> password;
  std::optional<uint32_t> user_major_version;
  std::optional<uint32_t> user_minor_version;
  std::optional<uint32_t> last_autoinc;
  bool no_backup = false;  // ALTER TABLE only
};

enum class TAlterKind : uint8_t {
  AddColumn,
  RedefineColumn,
  DropColumn,
  AddPrimaryKey,
  RedefinePrimaryKey,
  DropPrimaryKey,
};

// One action of ALTER TABLE.
class TAlterAction {
 public:
  TAlterKind kind = TAlterKind::AddColumn;
  // IF EXISTS, or IF NOT EXISTS for ADD.
  bool if_exists = false;
  bool if_not_exists = false;
  TCreateField field;  // the column of ADD and REDEFINE; DROP uses its name
  TCreateIndex key;    // the primary key of its actions
};

// The options of EXPORT TABLE and IMPORT TABLE.
struct TTransferOptions {
  std::string file_name;
  char delimiter = ',';
  bool with_headers = false;
  std::vector<std::string> columns;
  std::optional<std::string> date_format;
  std::optional<std::string> time_format;
  std::optional<char> decimal_separator;
};

// What the statements of one table (types 5 to 17) name besides their parts.
struct TTableStatement {
  std::string table_name;
  TSourcePos pos;
  bool if_exists = false;
  bool if_not_exists = false;
  bool exclusive = false;
  std::string index_name;      // CREATE INDEX, DROP INDEX, OPTIMIZE TABLE ON
  std::string new_table_name;  // RENAME TABLE ... TO
  bool no_backup = false;      // OPTIMIZE TABLE
  bool force_index_rebuild = false;
  TTransferOptions transfer;  // EXPORT and IMPORT TABLE
};

// START TRANSACTION, ROLLBACK and COMMIT.
struct TTransactionStatement {
  std::vector<std::string> tables;  // START TRANSACTION WITH
  bool work = false;
  bool flush = false;
};

}  // namespace tessil
