// What the component tests share: a fresh engine component per test, a
// session and a database on a temporary folder, a table "items" with a
// field of the common types and three indexes, a dataset over a table of
// the database, and a model of the rows to check datasets against.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/tessil_database.h"
#include "components/tessil_db_data_set.h"
#include "components/tessil_engine.h"
#include "components/tessil_session.h"
#include "consts/data_types.h"
#include "engine/cursors/data_cursor.h"
#include "engine/tables/data_directory.h"
#include "framework/field.h"
#include "tests/engine/index/test_definitions.h"
#include "tests/platform/temp_folder.h"

namespace tessil {

// A dataset over one table of its database, opened through a cursor of its
// own (as the query component will open one over a statement's result).
class TTableDataSet : public TTESSILDBDataSet {
 public:
  explicit TTableDataSet(TComponent* owner = nullptr) : TTESSILDBDataSet(owner) {}

  std::string TableName;
  std::string IndexName;  // "" for the primary index
  bool ReadOnly = false;
  // Open yields no cursor ("Error creating table handle").
  bool NoCursor = false;
  // Physical order instead of an index.
  bool NaturalOrder = false;
  // A filter the cursor holds before the dataset sees it, as a live query
  // result's WHERE condition is.
  std::string CursorFilter;

 protected:
  std::unique_ptr<TDataCursor> CreateCursor() override {
    if (NoCursor) return nullptr;
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*Database()->DataDirectory());
    cursor->SetTableName(TableName);
    cursor->SetOptions({.read_only = ReadOnly, .natural_order_on_open = NaturalOrder});
    cursor->OpenCursor();
    if (!IndexName.empty()) cursor->SwitchIndex(IndexName);
    if (!CursorFilter.empty()) cursor->ActivateFilter(cursor->AddFilter(CursorFilter));
    return cursor;
  }
};

// One row of "items" as the model keeps it.
struct TItem {
  int32_t id = 0;
  std::string name{};  // empty: NULL
  int32_t score = 0;
  double price = 0;
  bool active = false;
};

inline TTableDefinition ItemsTable() {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Id", kTypeInteger),
                       MakeField(2, "Name", kTypeString, 20),
                       MakeField(3, "Score", kTypeSmallInt),
                       MakeField(4, "Price", kTypeFloat),
                       MakeField(5, "Active", kTypeBoolean),
                       MakeField(6, "Born", kTypeDate),
                       MakeField(7, "Notes", kTypeBlob, 0, kSubTypeMemo)};
  definition.indexes = {MakeIndex("", {1}, true), MakeIndex("ByName", {2}, false),
                        MakeIndex("ByScore", {3, 1}, true)};
  definition.indexes[1].case_insensitive = true;
  return definition;
}

// The rows the tests start from: ids 1..count, names and scores that repeat
// in a pattern, so that filters, ranges and searches meet several rows.
inline std::vector<TItem> SampleItems(int count) {
  std::vector<TItem> items;
  for (int i = 1; i <= count; ++i) {
    items.push_back({.id = i,
                     .name = "item" + std::to_string(i % 17),
                     .score = (i * 37) % 101,
                     .price = i * 1.25,
                     .active = i % 3 == 0});
  }
  return items;
}

// Every test gets a fresh engine component, the session "Work", and the
// database "db" on a temporary folder.
class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = new TTESSILSession();
    session->SetSessionName("Work");
    session->SetLockWaitTime(2);
    database = new TTESSILDatabase(session);
    database->SetDatabaseName("db");
    database->SetDirectory(folder.Path());
  }
  void TearDown() override {
    data_sets.clear();
    TTESSILEngine::Release();
  }

  // Creates "items" and fills it with `items` through a dataset.
  void CreateItems(const std::vector<TItem>& items) {
    database->Open();
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*database->DataDirectory());
    cursor->SetTableName("items");
    cursor->SetOptions({.exclusive = true});
    cursor->CreateTable(ItemsTable());
    TTableDataSet& data_set = *ItemsDataSet();
    for (const TItem& item : items)
      AppendItem(data_set, item);
    data_set.Close();
  }

  // A new dataset over "items" of "db" in "Work", open unless asked.
  TTableDataSet* ItemsDataSet(bool open = true, const std::string& index = {}) {
    data_sets.push_back(std::make_unique<TTableDataSet>());
    TTableDataSet* data_set = data_sets.back().get();
    data_set->SetSessionName("Work");
    data_set->SetDatabaseName("db");
    data_set->TableName = "items";
    data_set->IndexName = index;
    if (open) data_set->Open();
    return data_set;
  }

  static void AppendItem(TDataSet& data_set, const TItem& item) {
    data_set.Append();
    data_set.FieldByName("Id").SetAsInteger(item.id);
    if (!item.name.empty()) data_set.FieldByName("Name").SetAsString(item.name);
    data_set.FieldByName("Score").SetAsInteger(item.score);
    data_set.FieldByName("Price").SetAsFloat(item.price);
    data_set.FieldByName("Active").SetAsBoolean(item.active);
    data_set.Post();
  }

  // An open dataset over "items" of "db" in a second session "Other" of
  // this process: another user of the table.
  TTableDataSet& OtherUser() {
    auto* other = new TTESSILSession();  // owned by the engine component
    other->SetSessionName("Other");
    auto* other_database = new TTESSILDatabase(other);
    other_database->SetDatabaseName("db");
    other_database->SetDirectory(folder.Path());
    TTableDataSet& data_set = *ItemsDataSet(false);
    data_set.SetSessionName("Other");
    data_set.Open();
    return data_set;
  }

  // The ids the dataset shows, first to last.
  static std::vector<int32_t> Ids(TDataSet& data_set) {
    std::vector<int32_t> ids;
    for (data_set.First(); !data_set.Eof(); data_set.Next())
      ids.push_back(data_set.FieldByName("Id").AsInteger());
    return ids;
  }

  TTempFolder folder;
  TTESSILSession* session = nullptr;  // owned by the engine component
  TTESSILDatabase* database = nullptr;
  std::vector<std::unique_ptr<TTableDataSet>> data_sets;
};

}  // namespace tessil
