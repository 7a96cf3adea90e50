// What the SELECT tests share: a database folder and a private folder for
// result tables, tables made through a cursor from rows of text values, and
// running a statement into rows of text ("NULL" for a NULL, fields joined
// by "|").
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "consts/data_types.h"
#include "engine/core/data_session.h"
#include "engine/cursors/data_cursor.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
#include "sql/query_statement.h"
#include "tests/engine/index/test_definitions.h"
#include "tests/platform/temp_folder.h"

namespace tessil::test {

using TCells = std::vector<std::optional<std::string>>;

class SelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = std::make_unique<TDataSession>();
    session_->SetPrivateDirectory(private_folder_.Path());
    folder_object_ = &session_->OpenDatabase("Test", folder_.Path());
  }
  void TearDown() override {
    session_->CloseDatabase(folder_object_);
    session_.reset();
  }

  // Makes table `name` from `definition` and inserts `rows` (text values
  // converted by each field's type; nullopt for NULL).
  void MakeTable(const std::string& name, TTableDefinition definition,
                 const std::vector<TCells>& rows) {
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*folder_object_);
    cursor->SetTableName(name);
    cursor->SetOptions({.exclusive = true});
    cursor->CreateTable(std::move(definition));
    FillTable(name, rows);
  }

  // Inserts `rows` into the existing table `name`, as MakeTable does.
  void FillTable(const std::string& name, const std::vector<TCells>& rows) {
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*folder_object_);
    cursor->SetTableName(name);
    cursor->SetOptions({.exclusive = true});
    cursor->OpenCursor();
    std::vector<uint8_t> record(cursor->RecordSize());
    // One transaction: the rows reach the files once, at the commit.
    folder_object_->StartTransaction();
    for (const TCells& row : rows)
      InsertRow(*cursor, record.data(), row);
    folder_object_->Commit();
    cursor->CloseCursor();
  }

  // Inserts `row` through `cursor`, using `record` (RecordSize bytes); the
  // fields after the row's cells keep their defaults.
  static void InsertRow(TDataCursor& cursor, uint8_t* record, const TCells& row) {
    cursor.InitRecord(record);
    for (size_t i = 0; i < row.size(); ++i)
      SetCell(cursor.Field(uint32_t(i + 1)), record, row[i]);
    cursor.InsertRecord(record);
  }

  static void SetCell(const TFieldDefinition& field, uint8_t* record,
                      const std::optional<std::string>& text) {
    if (!text.has_value()) return SetFieldNull(field, record);
    switch (field.data_type) {
      case kTypeString:
        return SetStringField(field, record, *text, 0);
      case kTypeFloat:
        return SetFloatField(field, record, std::stod(*text));
      default:
        return SetIntegerField(field, record, std::stoll(*text));
    }
  }

  std::unique_ptr<TQueryResult> Run(const std::string& text, bool live = false) {
    TQueryStatement statement(folder_object_);
    statement.SetRequestLive(live);
    statement.Prepare(text, 1, 1);
    return statement.Execute();
  }

  // The rows of `result` in its order, each cell written by `cell` (NULL
  // as "NULL"), joined by "|".
  using TCellText = std::function<std::string(const TFieldDefinition&, const uint8_t*)>;
  static std::vector<std::string> RowsOf(TQueryResult& result, const TCellText& cell = PlainCell) {
    TDataCursor& cursor = result.Cursor();
    std::vector<std::string> rows;
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.MoveToBeginning();
    while (cursor.GetNextRecord(record.data()) == 0) {
      std::string row;
      for (const TResultColumn& column : result.Columns()) {
        if (!row.empty()) row += "|";
        const TFieldDefinition& field = cursor.Field(column.field);
        row += IsFieldNull(field, record.data()) ? "NULL" : cell(field, record.data());
      }
      rows.push_back(row);
    }
    return rows;
  }
  static std::string PlainCell(const TFieldDefinition& field, const uint8_t* record) {
    return FieldValueText(field, record).value_or("NULL");
  }

  std::vector<std::string> Query(const std::string& text) {
    std::unique_ptr<TQueryResult> result = Run(text);
    return RowsOf(*result);
  }

  static std::vector<std::string> Sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  TTempFolder folder_;
  TTempFolder private_folder_;
  std::unique_ptr<TDataSession> session_;
  TDataDirectory* folder_object_ = nullptr;
};

}  // namespace tessil::test
