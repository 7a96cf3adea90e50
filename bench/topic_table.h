// The demo's table "Topic" (13 columns) for the cursor benchmark, filled
// with the same generated rows on both sides: a table of ours (encrypted, as
// the demo's, or plain) in a folder of its own, and a plain SQLite table.
#pragma once

#include <cstdint>
#include <string>

namespace tessil {

inline constexpr const char* kTopicPassword = "plumbo";
inline constexpr int kTopicColumns = 13;

struct TTopicRow {
  int32_t id;
  std::string categories;
  std::string uid;
  bool approve;
  std::string title;
  std::string reference;
  int16_t product;
  double insert_date;
  double edit_date;
  std::string keywords;
  int16_t priority;
  int16_t user;
  bool recycle_bin;
};

// Row `i` (from 0): ID i + 1, texts of the lengths a help-desk table holds.
TTopicRow TopicRow(uint32_t i);

// Creates "Topic" with `rows` rows in `folder` (which must exist), inserted
// in ID order through the table layer, enciphered with kTopicPassword when
// `encrypted`; requires a started engine.
void BuildTessilTopic(const std::string& folder, uint32_t rows, bool encrypted);
// Creates the SQLite database `path` with the same rows.
void BuildSqliteTopic(const std::string& path, uint32_t rows);

}  // namespace tessil
