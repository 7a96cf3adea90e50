// The demo's table "Topic" (13 columns) for the cursor benchmark, filled
// with the same generated rows on both sides: a table of ours (encrypted, as
// the demo's, or plain) in a folder of its own, and a plain SQLite table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/field_definition.h"
#include "engine/storage/table_definition.h"
#include "tools/sample/topic_record.h"

struct sqlite3;

namespace tessil {

inline constexpr const char* kTopicPassword = "plumbo";
// The page-cache budget of our tables' data and of their indexes: SQLite's
// default cache, 2 MB, so that both sides work with as much memory.
inline constexpr int32_t kTopicCacheBytes = 2 << 20;

// Row `i` (from 0): ID i + 1, texts of the lengths a help-desk table holds.
TTopicRow TopicRow(uint32_t i);
// Row `i` as TopicRow gives it, but with Keywords of four words from a
// help desk's vocabulary of 40 (each word in about one row of ten) and
// an InsertDate that is a real timestamp, one row a minute from 2020-01-01:
// for searches by word and by date.
TTopicRow SearchableTopicRow(uint32_t i);
// Makes row `i`; TopicRow or SearchableTopicRow.
using TTopicRowMaker = TTopicRow (*)(uint32_t i);

// "Topic": its primary index on ID and, with `by_product`, a secondary
// index on ProductID; enciphered with kTopicPassword when `encrypted`.
TTableDefinition TopicDefinition(bool encrypted, bool by_product = false);
// Gives the started engine kTopicCacheBytes for each kind of table page.
void SetTopicCacheBudget();

// Creates "Topic" with `rows` rows in `folder` (which must exist), inserted
// in ID order through the table layer, enciphered with kTopicPassword when
// `encrypted`; requires a started engine.
void BuildTessilTopic(const std::string& folder, uint32_t rows, bool encrypted);
// Creates the SQLite database `path` with the same rows (or those
// `make_row` makes), inserted in one transaction by a prepared statement,
// with the index on ProductID first when `by_product`.
void BuildSqliteTopic(const std::string& path, uint32_t rows, bool by_product = false,
                      TTopicRowMaker make_row = TopicRow);
// Aborts with SQLite's message unless `result` tells of success.
void CheckSqlite(int result, sqlite3* db);
// Runs `sql`, which returns no rows, on `db`.
void ExecSqlite(sqlite3* db, const char* sql);

}  // namespace tessil
