// The demo's table "Topic": its 13 columns and one row of them as values,
// written into a record buffer of the table. Shared by the sample-database
// maker and the benchmarks, which build the same table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/field_definition.h"

namespace tessil {

inline constexpr int kTopicColumns = 13;

// One row of "Topic". An empty text is stored as NULL (as every String
// field stores it); a missing EditDate is NULL too.
struct TTopicRow {
  int32_t id;
  std::string categories;
  std::string uid;
  bool approve;
  std::string title;
  std::string reference;
  int16_t product;
  double insert_date;
  std::optional<double> edit_date;
  std::string keywords;
  int16_t priority;
  int16_t user;
  bool recycle_bin;
};

// The 13 fields in the demo's order: ID (Integer, an AutoInc one when
// `auto_increment_id`), CategoriesID, UID, Approve, Title, Reference,
// ProductID, InsertDate, EditDate, Keywords, PriorityID, UserID, RecycleBin.
std::vector<TFieldDefinition> TopicFields(bool auto_increment_id);

// Writes `row` into `record` (all zero before) of a table of `fields`
// (TopicFields, completed by the table's definition checks).
void FillTopicRecord(const std::vector<TFieldDefinition>& fields, const TTopicRow& row,
                     uint8_t* record);

}  // namespace tessil
