// What the filter tests share: a table "deals" whose columns cover the
// conditions an index can answer and those it cannot, generated rows with
// NULLs, mixed letter case and deleted slots, and an oracle that selects the
// rows a filter text must show by evaluating it record by record.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "consts/data_types.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/cursors/data_cursor.h"
#include "engine/cursors/filters/filter_expression.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/record_values.h"
#include "expr/evaluation_host.h"
#include "expr/expression_evaluator.h"
#include "expr/node_values.h"
#include "tests/engine/cursors/table_structure_support.h"

namespace tessil {

inline constexpr const char* kDeals = "deals";

// Indexes of "deals" by number.
inline constexpr uint8_t kDealsById = 0;
inline constexpr uint8_t kDealsByName = 1;
inline constexpr uint8_t kDealsByNameCI = 2;
inline constexpr uint8_t kDealsByScoreDesc = 3;

struct TDeal {
  int32_t id = 0;
  std::string name{};  // empty: NULL
  bool has_score = false;
  int32_t score = 0;
  std::string notes{};  // empty: NULL
  double price = 0;     // unindexed
};

// Id (unique), Name String(20), Score (descending index), Notes memo, Price
// float without an index; Name twice indexed, with and without letter case;
// Name and Notes in the text index.
inline TTableDefinition DealsTable() {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Id", kTypeInteger), MakeField(2, "Name", kTypeString, 20),
                       MakeField(3, "Score", kTypeInteger),
                       MakeField(4, "Notes", kTypeBlob, 0, kSubTypeMemo),
                       MakeField(5, "Price", kTypeFloat)};
  definition.indexes = {MakeIndex("", {1}, true), MakeIndex("ByName", {2}, false),
                        MakeIndex("ByNameCI", {2}, false),
                        MakeIndex("ByScoreDesc", {3}, false, TKeyCompression::kFull, {true})};
  definition.indexes[kDealsByNameCI].case_insensitive = true;
  definition.full_text.fields = {2, 4};
  definition.attributes.index_page_size = 1024;
  return definition;
}

inline const std::vector<std::string>& DealNames() {
  static const std::vector<std::string> names = {"Smith", "smith", "Smoke", "Sm*", "Brown",
                                                 "brown", "Zed",   "Adams", "",    "Smythe"};
  return names;
}

inline const std::vector<std::string>& NoteWords() {
  static const std::vector<std::string> words = {"apple", "banana", "bandana", "cherry",
                                                 "date",  "the",    "fig",     "grape"};
  return words;
}

inline std::vector<TDeal> GenerateDeals(int count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<TDeal> deals;
  for (int id = 1; id <= count; ++id) {
    TDeal deal;
    deal.id = id;
    deal.name = DealNames()[random() % DealNames().size()];
    deal.has_score = random() % 7 != 0;
    deal.score = int32_t(random() % 26) - 5;
    const int words = int(random() % 4);
    for (int w = 0; w < words; ++w)
      deal.notes += (w > 0 ? " " : "") + NoteWords()[random() % NoteWords().size()];
    deal.price = double(random() % 10000) / 100;
    deals.push_back(deal);
  }
  return deals;
}

inline void InsertDeal(TDataCursor& cursor, const TDeal& deal) {
  std::vector<uint8_t> record(cursor.RecordSize());
  cursor.InitRecord(record.data());
  SetIntegerField(cursor.Field(1), record.data(), deal.id);
  if (!deal.name.empty()) SetStringField(cursor.Field(2), record.data(), deal.name, 0);
  if (deal.has_score) SetIntegerField(cursor.Field(3), record.data(), deal.score);
  if (!deal.notes.empty()) {
    cursor.OpenBlob(4, record.data(), false, TBlobOpenMode::kReadWrite, true);
    cursor.WriteBlob(4, record.data(), false, uint32_t(deal.notes.size()),
                     reinterpret_cast<const uint8_t*>(deal.notes.data()), 0);
  }
  SetFloatField(cursor.Field(5), record.data(), deal.price);
  cursor.InsertRecord(record.data());
  cursor.FreeBlobs(true);
}

inline int32_t DealId(const uint8_t* record) {
  return LoadLE<int32_t>(record + kRecordPrefixSize + 1);
}

// The ids a cursor shows from its beginning, in its order.
inline std::vector<int32_t> ShownIds(TDataCursor& cursor) {
  std::vector<int32_t> ids;
  std::vector<uint8_t> record(cursor.RecordSize());
  cursor.MoveToBeginning();
  while (cursor.GetNextRecord(record.data()) == 0)
    ids.push_back(DealId(record.data()));
  return ids;
}

// Loads columns from a record buffer, BLOBs through the cursor, and answers
// TEXTSEARCH by splitting at blanks: word for word what the text index of
// "deals" holds for its simple texts.
class TDealsHost : public TEvaluationHost {
 public:
  explicit TDealsHost(TDataCursor& cursor) : cursor_(cursor) {}

  void LoadColumn(const void* record, TExpToken& column) override {
    auto* bytes = const_cast<uint8_t*>(static_cast<const uint8_t*>(record));
    const TFieldDefinition& field = cursor_.Field(column.field_no);
    column.is_null = IsFieldNull(field, bytes);
    if (field.data_type == kTypeString || field.IsBlob()) {
      const std::string text = Text(column.field_no, bytes);
      column.Reserve(uint32_t(text.size()) + 1);
      std::copy(text.begin(), text.end(), column.Data());
      column.Data()[text.size()] = 0;
      column.size = uint32_t(text.size()) + 1;
      return;
    }
    const std::span<const uint8_t> value = FieldBytes(field, bytes);
    column.Reserve(uint32_t(value.size()));
    std::copy(value.begin(), value.end(), column.Data());
    column.size = uint32_t(value.size());
  }

  bool TextSearch(const void* record, const TExpToken& column, std::string_view search) override {
    auto* bytes = const_cast<uint8_t*>(static_cast<const uint8_t*>(record));
    std::set<std::string> words;
    std::istringstream text(Upper(Text(column.field_no, bytes)));
    for (std::string word; text >> word;)
      words.insert(word);
    std::istringstream wanted{Upper(std::string(search))};
    bool any = false;
    for (std::string word; wanted >> word;) {
      if (word == "THE") continue;  // a stop word
      any = true;
      const bool prefix = word.back() == '*';
      if (prefix) word.pop_back();
      const auto match = words.lower_bound(word);
      const bool found =
          match != words.end() && (prefix ? match->starts_with(word) : *match == word);
      if (!found) return false;
    }
    return any;
  }

 private:
  std::string Text(uint16_t number, uint8_t* record) {
    const TFieldDefinition& field = cursor_.Field(number);
    if (IsFieldNull(field, record)) return {};
    if (!field.IsBlob()) return GetStringField(field, record).value_or("");
    return BlobText(cursor_, number, record);
  }
  static std::string Upper(std::string text) {
    for (char& c : text)
      c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }

  TDataCursor& cursor_;
};

// Sets the engine's TableFilterIndexThreshold for a scope.
class TThresholdSetting {
 public:
  explicit TThresholdSetting(uint8_t percent)
      : kept_(TDataEngine::Instance().settings.table_filter_index_threshold) {
    TDataEngine::Instance().settings.table_filter_index_threshold = percent;
  }
  ~TThresholdSetting() { TDataEngine::Instance().settings.table_filter_index_threshold = kept_; }
  TThresholdSetting(const TThresholdSetting&) = delete;
  TThresholdSetting& operator=(const TThresholdSetting&) = delete;

 private:
  uint8_t kept_;
};

class FilterTest : public TableStructureTest {
 protected:
  void SetUp() override {
    TableStructureTest::SetUp();
    Create(DealsTable(), kDeals);
    cursor_ = Cursor(kDeals, false);
    cursor_->OpenCursor();
  }
  void TearDown() override {
    cursor_.reset();
    TableStructureTest::TearDown();
  }

  // Inserts `deals`, then deletes every one whose id `deleted` holds.
  void Fill(const std::vector<TDeal>& deals, const std::set<int32_t>& deleted = {}) {
    for (const TDeal& deal : deals)
      InsertDeal(*cursor_, deal);
    std::vector<uint8_t> record(cursor_->RecordSize());
    cursor_->SwitchIndexNumber(kDealsById);
    for (const int32_t id : deleted) {
      SetIntegerField(cursor_->Field(1), record.data(), id);
      ASSERT_TRUE(cursor_->FindKey({.record = record.data()}, record.data()));
      cursor_->DeleteRecord(record.data());
    }
  }

  // The ids of the live records for which `text` evaluates true, record by
  // record in physical order, with the filter's options.
  std::vector<int32_t> OracleIds(const std::string& text, const TFilterOptions& options = {}) {
    std::unique_ptr<TExpToken> tree =
        PrepareFilterExpression(text, *cursor_, kDeals, options, cursor_->LocaleID());
    TDealsHost host(*cursor_);
    const uint8_t index = cursor_->IndexNumber();
    cursor_->SwitchIndexNumber(kNaturalOrder);
    std::vector<int32_t> ids;
    std::vector<uint8_t> record(cursor_->RecordSize());
    cursor_->MoveToBeginning();
    while (cursor_->GetNextRecord(record.data()) == 0) {
      if (record[kRecordStatusOffset] == kRecordDeleted) continue;
      Evaluate(*tree, record.data(), &host, cursor_->LocaleID());
      if (!tree->is_null && IsTrue(*tree)) ids.push_back(DealId(record.data()));
    }
    cursor_->SwitchIndexNumber(index);
    return ids;
  }

  std::unique_ptr<TDataCursor> cursor_;
};

}  // namespace tessil
