// What INSERT, UPDATE and DELETE refuse, with the exact message and place,
// and what a statement that fails on one of its rows leaves behind: nothing
// of its own, but the intervals COMMIT INTERVAL committed before the failure,
// or, inside an explicit transaction, its rows in that transaction.
#include <gtest/gtest.h>

#include "consts/error_codes.h"
#include "tests/sql/dml_test_support.h"

namespace tessil::test {
namespace {

struct TRefusal {
  const char* sql;
  uint16_t code;
  const char* message;  // null: any
  uint32_t column;      // 0: any
};

TEST_F(DmlTest, RefusedStatementsGiveTheirMessages) {
  const TRefusal cases[] = {
      {"INSERT INTO items (Id, Name) VALUES (1)", TESSIL_SQLPARSE,
       "The number of columns must match match the number of values", 24},
      {"INSERT INTO items (Id) VALUES (1, 'a')", TESSIL_SQLPARSE,
       "The number of columns must match match the number of values", 35},
      {"INSERT INTO items VALUES (1, 'a')", TESSIL_SQLPARSE,
       "The number of columns must match match the number of values", 30},
      {"INSERT INTO items (Id, Name) SELECT Id FROM stock", TESSIL_SQLPARSE,
       "The number of columns must match match the number of values", 37},
      {"UPDATE items SET s.Stock = 1 FROM items JOIN stock s ON s.ItemId = items.Id",
       TESSIL_SQLPARSE, "Only columns from the table being updated can be assigned a value", 18},
      {"UPDATE items SET Qty = 1 FROM items RIGHT OUTER JOIN stock ON stock.ItemId = items.Id",
       TESSIL_SQLPARSE, "items table cannot be the target of a RIGHT OUTER JOIN", 0},
      {"INSERT INTO items (Id, Qty) VALUES (9, 'many')", TESSIL_SQLEXEC,
       "Internal error: type mismatch between column Qty and constant value 'many' in INSERT "
       "statement",
       0},
      {"UPDATE items SET Qty = 'many' WHERE Id = 1", TESSIL_SQLEXEC,
       "Internal error: type mismatch between column Qty and constant value 'many' in UPDATE "
       "statement",
       0},
      {"UPDATE items SET Nope = 1", TESSIL_SQLPARSE, nullptr, 18},
      {"INSERT INTO items (Id, Nope) VALUES (1, 2)", TESSIL_SQLPARSE, nullptr, 24},
      {"UPDATE items SET Qty = 1 WHERE x.Id = 1", TESSIL_SQLPARSE, nullptr, 0},
      {"INSERT INTO items (Id) VALUES (Qty)", TESSIL_SQLPARSE, nullptr, 32},
      {"INSERT INTO log (Stamp) VALUES (1)", TESSIL_REQDERR, nullptr, 0},
      {"INSERT INTO items (Id) VALUES (1)", TESSIL_KEYVIOL, nullptr, 0},
      {"DELETE FROM missing", TESSIL_OSENOENT, nullptr, 0},
      {"INSERT INTO missing SELECT * FROM items", TESSIL_OSENOENT, nullptr, 0},
  };
  for (const TRefusal& c : cases) {
    SCOPED_TRACE(c.sql);
    const TParseFailure failure = Failure(c.sql);
    EXPECT_EQ(failure.code, c.code);
    if (c.message != nullptr) {
      EXPECT_EQ(failure.detail, c.message);
    }
    if (c.column != 0) {
      EXPECT_EQ(failure.column, c.column);
    }
  }
  EXPECT_EQ(Items(), Sorted({"1|bolt|10|0.5", "2|nut|20|0.25", "3|gear|5|12", "4|cog|0|3"}));
}

// parts: six rows in physical order with Qty 5, 5, 5, 0, 5, 5 (Id 1 to 6):
// lowering every Qty fails on the fourth row (Qty has a minimum of 0).
class FailingRowTest : public DmlTest {
 protected:
  void SetUp() override {
    DmlTest::SetUp();
    TTableDefinition parts;
    TFieldDefinition qty = MakeField(2, "Qty", kTypeInteger);
    qty.minimum_value = "0";
    parts.fields = {MakeField(1, "Id", kTypeInteger), qty};
    parts.indexes = {MakeIndex("", {1}, true)};
    MakeTable("parts", parts,
              {{"1", "5"}, {"2", "5"}, {"3", "5"}, {"4", "0"}, {"5", "5"}, {"6", "5"}});
  }
  std::vector<std::string> Quantities() { return Query("SELECT Qty FROM parts"); }
};

struct TFailingCase {
  const char* sql;
  uint16_t code;
  std::vector<std::string> quantities_after;
};

TEST_F(FailingRowTest, AFailingRowUndoesWhatWasNotCommitted) {
  const TFailingCase cases[] = {
      {"UPDATE parts SET Qty = Qty - 1", TESSIL_MINVALERR, {"5", "5", "5", "0", "5", "5"}},
      // The first interval of two rows was committed; the third row was not.
      {"UPDATE parts SET Qty = Qty - 1 COMMIT INTERVAL 2",
       TESSIL_MINVALERR,
       {"4", "4", "5", "0", "5", "5"}},
      // The fourth row's Id collides with the fifth's.
      {"UPDATE parts SET Id = Id + 1 WHERE Id >= 4",
       TESSIL_KEYVIOL,
       {"4", "4", "5", "0", "5", "5"}},
      // The second row copied finds its Id taken by the first copy.
      {"INSERT INTO parts (Id, Qty) SELECT Qty + 10, Qty FROM parts",
       TESSIL_KEYVIOL,
       {"4", "4", "5", "0", "5", "5"}},
      {"INSERT INTO parts (Id, Qty) SELECT Id + 10, Qty - 1 FROM parts COMMIT INTERVAL 1",
       TESSIL_MINVALERR,
       {"4", "4", "5", "0", "5", "5", "3", "3", "4"}},
  };
  for (const TFailingCase& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Failure(c.sql).code, c.code);
    EXPECT_EQ(Quantities(), c.quantities_after);
    EXPECT_FALSE(folder_object_->InTransaction());
  }
}

TEST_F(FailingRowTest, InsideATransactionTheChangesJoinIt) {
  folder_object_->StartTransaction();
  EXPECT_EQ(Failure("UPDATE parts SET Qty = Qty - 1").code, TESSIL_MINVALERR);
  ASSERT_TRUE(folder_object_->InTransaction());
  EXPECT_EQ(Quantities(), (std::vector<std::string>{"4", "4", "4", "0", "5", "5"}));
  EXPECT_EQ(Change("DELETE FROM parts WHERE Qty = 4"), 3u);
  folder_object_->Rollback();
  EXPECT_EQ(Quantities(), (std::vector<std::string>{"5", "5", "5", "0", "5", "5"}));
  folder_object_->StartTransaction();
  EXPECT_EQ(Change("DELETE FROM parts WHERE Qty = 5"), 5u);
  folder_object_->Commit();
  EXPECT_EQ(Quantities(), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace tessil::test
