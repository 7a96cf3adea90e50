// TFilterRecordHost: the evaluation host of filters. Column values come
// from the record being tested (1-based positions in the cursor's fields);
// BLOB values are read whole through the cursor; TEXTSEARCH asks the text
// index's word rules.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursors/filters/condition_indexes.h"
#include "engine/storage/field_definition.h"
#include "expr/evaluation_host.h"

namespace tessil {

class TFilterRecordHost : public TEvaluationHost {
 public:
  // The whole value of a BLOB field of a record.
  using TBlobReader =
      std::function<std::string(const TFieldDefinition& field, const uint8_t* record)>;

  // `table_name` names the cursor's table to custom functions.
  TFilterRecordHost(const std::vector<TFieldDefinition>& fields, TConditionIndexes& indexes,
                    TBlobReader blob_reader, std::string table_name);

  void LoadColumn(const void* record, TExpToken& column) override;
  bool TextSearch(const void* record, const TExpToken& column, std::string_view words) override;
  std::string SourceTableName(const TExpToken& /*column*/) const override { return table_name_; }

 private:
  const TFieldDefinition& FieldOf(const TExpToken& column) const;
  std::string TextOf(const TFieldDefinition& field, const uint8_t* record) const;
  // The text of a String field as the record holds it.
  // Stores `text` as the value of `column`, counting the terminating zero
  // in its size when `terminated`.
  static void StoreText(std::string_view text, bool terminated, TExpToken& column);
  static std::string_view StoredText(const TFieldDefinition& field, const uint8_t* record,
                                     bool is_null);

  const std::vector<TFieldDefinition>& fields_;
  TConditionIndexes& indexes_;
  TBlobReader blob_reader_;
  std::string table_name_;
};

}  // namespace tessil
