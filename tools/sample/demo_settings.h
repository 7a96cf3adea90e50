// The settings the demo program and the maker of its sample database share:
// the table the demo opens, its password, and the file beside the database
// that holds the demo's SQL text.
#pragma once

#include <cstdint>

namespace tessil {

// The password of the demo's encrypted table: what the demo answers when the
// engine asks, and what the sample maker enciphers with unless told otherwise.
inline constexpr const char* kDemoTablePassword = "plumbo";
inline constexpr const char* kDemoTableName = "Topic";
// The demo loads its query from this file in the database folder.
inline constexpr const char* kDemoSqlFileName = "sql.txt";
inline constexpr const char* kDemoSql = "SELECT * FROM Topic";
inline constexpr uint32_t kDemoDefaultRows = 1'000'000;

}  // namespace tessil
