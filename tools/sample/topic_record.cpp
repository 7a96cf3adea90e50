/*
 * Builds the column list of the "Topic" table and writes one TTopicRow into a record buffer of
 * that table. TopicFields numbers the fields 1 to 13 in the demo's order. FillTopicRecord depends
 * on that order, because it writes f[0] through f[12] by position and not by name.
 */
#include "tools/sample/topic_record.h"

#include "consts/data_types.h"
#include "engine/storage/record_values.h"

namespace tessil {
namespace {

constexpr uint16_t kTopicTextSize = 250;
constexpr uint16_t kTopicUidSize = 50;

// Only the number, name, type, declared size and sub-type are set, and every other member keeps
// TFieldDefinition's default; types without a declared size pass 0.
TFieldDefinition Field(uint16_t number, const char* name, uint8_t type, uint16_t size = 0,
                       uint8_t sub_type = kSubTypeNone) {
  TFieldDefinition field;
  field.field_number = number;
  field.name = name;
  field.data_type = type;
  field.declared_size = size;
  field.sub_type = sub_type;
  return field;
}

}  // namespace

std::vector<TFieldDefinition> TopicFields(bool auto_increment_id) {
  // Only ID can be auto-increment; with false it is a plain Integer that takes the row's id as
  // written.
  const uint8_t id_sub_type = auto_increment_id ? kSubTypeAutoInc : kSubTypeNone;
  return {Field(1, "ID", kTypeInteger, 0, id_sub_type),
          Field(2, "CategoriesID", kTypeString, kTopicTextSize),
          Field(3, "UID", kTypeString, kTopicUidSize),
          Field(4, "Approve", kTypeBoolean),
          Field(5, "Title", kTypeString, kTopicTextSize),
          Field(6, "Reference", kTypeString, kTopicTextSize),
          Field(7, "ProductID", kTypeSmallInt),
          Field(8, "InsertDate", kTypeTimestamp),
          Field(9, "EditDate", kTypeTimestamp),
          Field(10, "Keywords", kTypeString, kTopicTextSize),
          Field(11, "PriorityID", kTypeSmallInt),
          Field(12, "UserID", kTypeSmallInt),
          Field(13, "RecycleBin", kTypeBoolean)};
}

void FillTopicRecord(const std::vector<TFieldDefinition>& f, const TTopicRow& row,
                     uint8_t* record) {
  SetIntegerField(f[0], record, row.id);
  SetStringField(f[1], record, row.categories, 0);
  SetStringField(f[2], record, row.uid, 0);
  // Booleans go through the integer setter.
  SetIntegerField(f[3], record, row.approve);
  SetStringField(f[4], record, row.title, 0);
  SetStringField(f[5], record, row.reference, 0);
  SetIntegerField(f[6], record, row.product);
  SetFloatField(f[7], record, row.insert_date);
  // A missing EditDate is not written at all, so it stays NULL only because the record must be all
  // zero beforehand.
  if (row.edit_date) SetFloatField(f[8], record, *row.edit_date);
  SetStringField(f[9], record, row.keywords, 0);
  SetIntegerField(f[10], record, row.priority);
  SetIntegerField(f[11], record, row.user);
  SetIntegerField(f[12], record, row.recycle_bin);
}

}  // namespace tessil
