// What the SQL statement parser says it expected where a statement goes
// wrong; each text fills the "Expected ... but instead found" message.
#pragma once

namespace tessil::sql_expected {

// Every keyword that can open a statement, kept in one text so that a single message names them
// all.
inline constexpr const char* kStatement =
    "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, "
    "IMPORT, VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT";
inline constexpr const char* kAfterCreate = "TABLE, INDEX, UNIQUE, or NOCASE";
inline constexpr const char* kAfterDrop = "TABLE or INDEX";
inline constexpr const char* kEndOfStatement = "end of statement";
inline constexpr const char* kTableName = "table name";
inline constexpr const char* kCorrelationName = "table correlation name";
inline constexpr const char* kExistsOrNot = "EXISTS or NOT";
// Spelled like the type names "Integer" and "String" in kDataTypes, not in lower case like the
// descriptive phrases.
inline constexpr const char* kInteger = "Integer";
inline constexpr const char* kString = "String";
inline constexpr const char* kFileName = "file name";
inline constexpr const char* kLocaleCode = "locale code";
inline constexpr const char* kLocaleConstant = "locale constant";
inline constexpr const char* kValuesOrSelect = "VALUES or SELECT";
inline constexpr const char* kUpdateTableName = "UPDATE table name";
inline constexpr const char* kUpdateCorrelationName = "UPDATE table correlation name";
// The "and/or" wording means either option, or both, may follow.
inline constexpr const char* kCommitOptions = "INTERVAL and/or FLUSH";
inline constexpr const char* kCharCase = "UPPER, LOWER, or NOCHANGE";
inline constexpr const char* kDefaultValue = "default expression";
inline constexpr const char* kMinimumValue = "minimum expression";
inline constexpr const char* kMaximumValue = "maximum expression";
// The four compression choices, given in the same "A, B, or C" form as the other keyword lists.
inline constexpr const char* kCompression = "FULL, DUPBYTE, TRAILBYTE, or NONE";
inline constexpr const char* kUserVersion = "MAJOR or MINOR";
inline constexpr const char* kIndexName = "index name";
inline constexpr const char* kAlterAction = "ADD, DROP, or REDEFINE";
inline constexpr const char* kDateFormat = "date format string";
inline constexpr const char* kTimeFormat = "time format string";
inline constexpr const char* kColumnName = "column name";
// Unlike every other text here, this one ends with a space, so whatever the message puts after it
// is set off by a space.
inline constexpr const char* kDuplicateSource = "Duplicate table or table correlation name ";

}  // namespace tessil::sql_expected
