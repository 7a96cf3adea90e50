// What the INSERT, UPDATE and DELETE tests share: small tables with the
// rules that make a change fail (a unique index, a minimum, a required
// field), running a data change for its rows affected, and reading a table
// back as sorted rows of text.
//
//   items(Id primary, Name, Qty >= 0, Price, Notes memo)
//   stock(Id primary, ItemId indexed, Stock)
//   log(Seq autoinc primary, Text required, Stamp default 7)
#pragma once

#include <string>
#include <vector>

#include "engine/core/engine_error.h"
#include "tests/expr/expr_test_util.h"
#include "tests/sql/select_test_support.h"

namespace tessil::test {

class DmlTest : public SelectTest {
 protected:
  void SetUp() override {
    SelectTest::SetUp();
    TTableDefinition items;
    TFieldDefinition qty = MakeField(3, "Qty", kTypeInteger);
    qty.minimum_value = "0";
    items.fields = {MakeField(1, "Id", kTypeInteger), MakeField(2, "Name", kTypeString, 20), qty,
                    MakeField(4, "Price", kTypeFloat),
                    MakeField(5, "Notes", kTypeBlob, 0, kSubTypeMemo)};
    items.indexes = {MakeIndex("", {1}, true), MakeIndex("ByQty", {3}, false)};
    MakeTable("items", items,
              {{"1", "bolt", "10", "0.5", std::nullopt},
               {"2", "nut", "20", "0.25", std::nullopt},
               {"3", "gear", "5", "12", std::nullopt},
               {"4", "cog", "0", "3", std::nullopt}});
    TTableDefinition stock;
    stock.fields = {MakeField(1, "Id", kTypeInteger), MakeField(2, "ItemId", kTypeInteger),
                    MakeField(3, "Stock", kTypeInteger)};
    stock.indexes = {MakeIndex("", {1}, true), MakeIndex("ByItem", {2}, false)};
    MakeTable("stock", stock, {{"1", "1", "7"}, {"2", "2", "0"}, {"3", "2", "9"}, {"4", "9", "1"}});
    TTableDefinition log;
    TFieldDefinition text = MakeField(2, "Text", kTypeString, 20);
    text.required = true;
    TFieldDefinition stamp = MakeField(3, "Stamp", kTypeInteger);
    stamp.default_value = "7";
    log.fields = {MakeField(1, "Seq", kTypeInteger, 0, kSubTypeAutoInc), text, stamp};
    log.indexes = {MakeIndex("", {1}, true)};
    MakeTable("log", log, {});
  }

  // Runs a data change; its rows affected.
  uint32_t Change(const std::string& sql) { return Run(sql)->RowsAffected(); }

  // The failure of running `sql`; code 0 when it ran.
  TParseFailure Failure(const std::string& sql) {
    try {
      Run(sql);
    } catch (const ETESSILEngineError& error) {
      return {error.ErrorCode(), error.ErrorDetail(), error.ErrorLine(), error.ErrorColumn()};
    }
    return {};
  }

  // Id|Name|Qty|Price of every item, sorted.
  std::vector<std::string> Items() {
    return Sorted(Query("SELECT Id, Name, Qty, Price FROM items"));
  }
};

}  // namespace tessil::test
