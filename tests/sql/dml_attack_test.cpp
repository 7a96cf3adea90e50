// Hostile uses of INSERT, UPDATE and DELETE: statements that read the table
// they change, changes that fail half-way (the indexes must still match the
// records), values of the wrong kind, enormous values and statements, and
// table names that try to leave the database folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/names.h"
#include "expr/custom_functions.h"
#include "tests/sql/dml_test_support.h"

namespace tessil::test {
namespace {

class DmlAttackTest : public DmlTest {
 protected:
  // Checks `table` whole: its indexes hold exactly the keys of its records.
  bool TableIsSound(const std::string& table) {
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*folder_object_);
    cursor->SetTableName(table);
    cursor->SetOptions({.exclusive = true});
    return cursor->VerifyTable({});
  }
  // The rows that the secondary index ByQty leads to, sorted.
  std::vector<std::string> ItemsByQty(const std::string& where) {
    return Sorted(Query("SELECT Id, Qty FROM items WHERE " + where));
  }
};

struct TReadingCase {
  const char* sql;
  uint32_t rows_affected;
  std::vector<std::string> items_after;  // Id|Name|Qty|Price, sorted
};

// Each of these reads the rows it changes; the answer is the one that
// reading the table as it stood before the statement gives (as SQLite does).
TEST_F(DmlAttackTest, AStatementReadsItsTargetAsItWasBefore) {
  const TReadingCase cases[] = {
      // A key changed ahead of the reading is not met again.
      {"UPDATE items SET Id = Id + 10",
       4,
       {"11|bolt|10|0.5", "12|nut|20|0.25", "13|gear|5|12", "14|cog|0|3"}},
      {"UPDATE items SET Qty = Qty + 100 WHERE Qty < 50",
       4,
       {"1|bolt|110|0.5", "2|nut|120|0.25", "3|gear|105|12", "4|cog|100|3"}},
      // The sub-query's rows are those before the change: re-read after
      // each row, the later rows would no longer match.
      {"UPDATE items SET Qty = Qty + 5 WHERE Qty + 5 IN (SELECT Qty FROM items)",
       2,
       {"1|bolt|10|0.5", "2|nut|20|0.25", "3|gear|10|12", "4|cog|5|3"}},
      {"DELETE FROM items WHERE Qty IN (SELECT Qty + 10 FROM items)",
       2,
       {"3|gear|5|12", "4|cog|0|3"}},
      {"INSERT INTO items (Id, Name, Qty) SELECT Id + 4, Name, Qty FROM items",
       4,
       {"1|bolt|10|0.5", "2|nut|20|0.25", "3|gear|5|12", "4|cog|0|3", "5|bolt|10|NULL",
        "6|nut|20|NULL", "7|gear|5|NULL", "8|cog|0|NULL"}},
  };
  for (const TReadingCase& c : cases) {
    SCOPED_TRACE(c.sql);
    Run("DELETE FROM items");
    Run("INSERT INTO items (Id, Name, Qty, Price) VALUES (1, 'bolt', 10, 0.5)");
    Run("INSERT INTO items (Id, Name, Qty, Price) VALUES (2, 'nut', 20, 0.25)");
    Run("INSERT INTO items (Id, Name, Qty, Price) VALUES (3, 'gear', 5, 12)");
    Run("INSERT INTO items (Id, Name, Qty, Price) VALUES (4, 'cog', 0, 3)");
    EXPECT_EQ(Change(c.sql), c.rows_affected);
    EXPECT_EQ(Items(), c.items_after);
    EXPECT_TRUE(TableIsSound("items"));
  }
}

struct THalfWayCase {
  const char* sql;
  uint16_t code;
};

// The change fails on a later row: the rows before it are undone in the
// records and in every index, and the table checks whole.
TEST_F(DmlAttackTest, AChangeFailingHalfWayLeavesRecordsAndIndexesAsBefore) {
  const std::vector<std::string> before = Items();
  const THalfWayCase cases[] = {
      {"UPDATE items SET Qty = Qty - 6", TESSIL_MINVALERR},
      {"UPDATE items SET Id = 2 WHERE Id <> 3", TESSIL_KEYVIOL},
      {"INSERT INTO items (Id, Qty) SELECT Id + 10, Qty - 6 FROM items", TESSIL_MINVALERR},
  };
  for (const THalfWayCase& c : cases) {
    SCOPED_TRACE(c.sql);
    const uint16_t code = Failure(c.sql).code;
    EXPECT_NE(code, 0);
    EXPECT_EQ(Items(), before);
    EXPECT_EQ(ItemsByQty("Qty >= 0"), Sorted({"1|10", "2|20", "3|5", "4|0"}));
    EXPECT_FALSE(folder_object_->InTransaction());
    EXPECT_TRUE(TableIsSound("items"));
  }
}

// Another session holds the lock of the third row: a DELETE of every row
// stops there, and the two rows before it come back.
TEST_F(DmlAttackTest, ADeleteMeetingALockedRowPutsBackTheRowsBefore) {
  const std::vector<std::string> before = Items();
  TDataSession other;
  TSessionSettings quick = other.Settings();
  quick.lock_retry_count = 1;
  quick.lock_wait_time = 1;
  other.SetSettings(quick);
  session_->SetSettings(quick);
  TDataDirectory& other_folder = other.OpenDatabase("Other", folder_.Path());
  {
    std::unique_ptr<TDataCursor> holder = TDataCursor::Create(other_folder);
    holder->SetTableName("items");
    holder->OpenCursor();
    holder->SwitchIndexNumber(kNaturalOrder);
    std::vector<uint8_t> record(holder->RecordSize());
    holder->MoveToBeginning();
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(holder->GetNextRecord(record.data()), 0);
    holder->LockRecord();
    const uint16_t code = Failure("DELETE FROM items").code;
    EXPECT_TRUE(code == TESSIL_LOCKED || code == TESSIL_RECLOCKFAILED) << code;
    EXPECT_EQ(Items(), before);
    EXPECT_FALSE(folder_object_->InTransaction());
    holder->UnlockRecord(uint32_t(holder->GetPhysicalRecordNumber()));
    holder->CloseCursor();
  }
  other.CloseDatabase(&other_folder);
  EXPECT_TRUE(TableIsSound("items"));
  EXPECT_EQ(Change("DELETE FROM items"), 4u);
}

struct TParameterCase {
  const char* value;
  bool runs;
};

// A parameter's text is converted to its column at every execution; one
// that does not convert fails with the engine's error and writes nothing.
TEST_F(DmlAttackTest, ParametersOfTheWrongKindFailCleanly) {
  const TParameterCase cases[] = {
      {"12", true},
      {"abc", false},
      {"99999999999999999999", false},
  };
  TQueryStatement statement(folder_object_);
  statement.Prepare("INSERT INTO items (Id, Qty) VALUES (?, ?)", 1, 1);
  ASSERT_EQ(statement.Params().size(), 2u);
  int32_t id = 10;
  for (const TParameterCase& c : cases) {
    SCOPED_TRACE(c.value);
    statement.Params()[0]->SetInteger(++id);
    statement.Params()[1]->SetString(c.value);
    bool ran = true;
    try {
      statement.Execute();
    } catch (const ETESSILEngineError& error) {
      ran = false;
      EXPECT_EQ(error.ErrorCode(), TESSIL_SQLEXEC) << error.what();
      if (c.runs) ADD_FAILURE() << error.what();
    }
    EXPECT_EQ(ran, c.runs);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM items WHERE Id = " + std::to_string(id)),
              std::vector<std::string>{c.runs ? "1" : "0"});
  }
  EXPECT_TRUE(TableIsSound("items"));
}

// Values far longer than their column, and a statement of thousands of
// rows' worth of text, end as values or as an engine error, never a crash.
TEST_F(DmlAttackTest, EnormousValuesAndStatements) {
  const std::string long_text(200'000, 'x');
  const uint16_t code = Failure("INSERT INTO log (Text) VALUES ('" + long_text + "')").code;
  if (code == 0) {
    EXPECT_EQ(Query("SELECT Text FROM log"), std::vector<std::string>{long_text.substr(0, 20)});
  }
  EXPECT_EQ(Change("UPDATE items SET Notes = '" + long_text + "' WHERE Id = 1"), 1u);
  EXPECT_EQ(Query("SELECT LENGTH(Notes) FROM items WHERE Id = 1"),
            std::vector<std::string>{"200000"});
  // Long lists, as programs write them.
  std::string list = "0";
  std::string alternatives = "Id = 0";
  for (int i = 1; i < 5000; ++i) {
    list += ", " + std::to_string(i * 2);
    if (i < 500) alternatives += " OR Id = " + std::to_string(i * 2);
  }
  EXPECT_EQ(Change("UPDATE items SET Qty = 7 WHERE Id IN (" + list + ")"), 2u);
  EXPECT_EQ(Change("UPDATE items SET Qty = 8 WHERE " + alternatives), 2u);
  EXPECT_EQ(Query("SELECT Qty FROM items WHERE Id = 2"), std::vector<std::string>{"8"});
  EXPECT_TRUE(TableIsSound("items"));
}

// A failed insert gives @@IDENTITY no value that is not in the table.
TEST_F(DmlAttackTest, AFailedInsertLeavesTheIdentityOfTheLastOneThatRan) {
  EXPECT_EQ(Change("INSERT INTO log (Text) VALUES ('first')"), 1u);
  const std::vector<std::string> first = Query("SELECT @@IDENTITY");
  EXPECT_EQ(first, Query("SELECT Seq FROM log"));
  const char* failing[] = {
      "INSERT INTO log (Stamp) VALUES (1)",
      "INSERT INTO log (Text) SELECT CASE WHEN Id = 3 THEN NULL ELSE Name END FROM items",
  };
  for (const char* sql : failing) {
    SCOPED_TRACE(sql);
    EXPECT_NE(Failure(sql).code, 0);
    EXPECT_EQ(Query("SELECT @@IDENTITY"), first);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM log"), std::vector<std::string>{"1"});
  }
  EXPECT_EQ(Change("INSERT INTO log (Text) VALUES ('second')"), 1u);
  EXPECT_EQ(Query("SELECT @@IDENTITY"), Query("SELECT MAX(Seq) FROM log"));
  EXPECT_TRUE(TableIsSound("log"));
}

enum class TDamage { kTruncated, kOverwritten };

struct TDamageCase {
  const char* file;
  TDamage damage;
};

// One of the table's files damaged while no one had it open: every
// statement runs or fails with an engine error, never a crash, and REPAIR
// TABLE makes a table that checks whole again.
TEST_F(DmlAttackTest, StatementsOnADamagedTable) {
  const TDamageCase cases[] = {
      {"items.idx", TDamage::kTruncated},   {"items.idx", TDamage::kOverwritten},
      {"items.dat", TDamage::kTruncated},   {"items.dat", TDamage::kOverwritten},
      {"items.blb", TDamage::kOverwritten},
  };
  Change("UPDATE items SET Notes = 'a memo of some length' WHERE Id < 3");
  const std::filesystem::path folder(folder_.Path());
  const std::filesystem::path saved(private_folder_.Path());
  session_->CloseDatabase(folder_object_);
  for (const char* file : {"items.dat", "items.idx", "items.blb"})
    std::filesystem::copy_file(folder / file, saved / file);
  for (const TDamageCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.damage == TDamage::kTruncated ? " cut" : " overwritten"));
    const std::filesystem::path damaged = folder / c.file;
    const auto size = std::filesystem::file_size(damaged);
    if (c.damage == TDamage::kTruncated) {
      // The data file loses part of its last record only: cut into its
      // header and field definitions, it is beyond mending.
      std::filesystem::resize_file(damaged,
                                   c.file == std::string("items.dat") ? size - 10 : size / 2);
    } else {
      std::fstream bytes(damaged, std::ios::in | std::ios::out | std::ios::binary);
      bytes.seekp(std::streamoff(size / 2));
      const std::string garbage(std::min<uintmax_t>(size / 2, 2048), '\xa5');
      bytes.write(garbage.data(), std::streamsize(garbage.size()));
    }
    folder_object_ = &session_->OpenDatabase("Test", folder_.Path());
    for (const char* sql :
         {"SELECT * FROM items", "UPDATE items SET Qty = Qty + 1", "DELETE FROM items WHERE Id = 2",
          "INSERT INTO items (Id, Notes) VALUES (9, 'new')", "SELECT Notes FROM items"}) {
      SCOPED_TRACE(sql);
      const uint16_t code = Failure(sql).code;
      EXPECT_TRUE(code == 0 || code >= 8000) << code;
    }
    EXPECT_EQ(Failure("REPAIR TABLE items").code, 0);
    EXPECT_TRUE(TableIsSound("items"));
    session_->CloseDatabase(folder_object_);
    for (const char* file : {"items.dat", "items.idx", "items.blb"})
      std::filesystem::copy_file(saved / file, folder / file,
                                 std::filesystem::copy_options::overwrite_existing);
  }
  folder_object_ = &session_->OpenDatabase("Test", folder_.Path());
  EXPECT_EQ(Items().size(), 4u);
}

// Nesting far deeper than any real statement: an engine error or a value,
// never a stack overflow.
TEST_F(DmlAttackTest, DeeplyNestedValuesFailCleanly) {
  constexpr int kDepth = 100'000;
  const std::string nested = std::string(kDepth, '(') + "1" + std::string(kDepth, ')');
  const uint16_t code = Failure("UPDATE items SET Qty = " + nested + " WHERE Id = 1").code;
  if (code != 0) {
    EXPECT_EQ(code, TESSIL_SQLPARSE);
  }
  std::string negations;
  for (int i = 0; i < kDepth; ++i)
    negations += "NOT ";
  const uint16_t not_code = Failure("DELETE FROM items WHERE " + negations + "(Id = 1)").code;
  if (not_code != 0) {
    EXPECT_EQ(not_code, TESSIL_SQLPARSE);
  }
  EXPECT_TRUE(TableIsSound("items"));
}

// A table that SELECT INTO makes belongs to the database folder, as one
// that CREATE TABLE makes does: a name with a path is refused and nothing
// is written outside the folder.
TEST_F(DmlAttackTest, SelectIntoStaysInsideTheFolder) {
  const std::filesystem::path outside = std::filesystem::path(folder_.Path()).parent_path();
  for (const char* name : {"\"../escaped\"", "\"sub/escaped\""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Failure(std::string("SELECT Id INTO ") + name + " FROM items").code, TESSIL_OSEACCES);
    EXPECT_FALSE(std::filesystem::exists(outside / "escaped.dat"));
  }
  EXPECT_EQ(Run("SELECT Id INTO \"it's \"\"quoted\"\"\" FROM items")->RowsAffected(), 4u);
  EXPECT_EQ(Change("DELETE FROM \"it's \"\"quoted\"\"\" WHERE Id > 2"), 2u);
  EXPECT_EQ(Sorted(Query("SELECT Id FROM \"it's \"\"quoted\"\"\"")), Sorted({"1", "2"}));
}

// Custom functions that a data change calls on every row: FAIL_AT(n) raises
// when n is 3, DROP_NEXT(n) deletes the item n + 1 through a statement of
// its own, BUMP(n) changes item n (the row being changed) through one.
// Each returns n otherwise.
class TReenteringFunctions : public TCustomFunctionRegistry {
 public:
  explicit TReenteringFunctions(TDataDirectory& folder) : folder_(folder) {
    for (const char* name : {"FAIL_AT", "DROP_NEXT", "BUMP"})
      declarations_.push_back({name, {kTypeInteger, 0}, {{kTypeInteger, 0}}});
    SetCustomFunctionRegistry(this);
  }
  ~TReenteringFunctions() override { SetCustomFunctionRegistry(nullptr); }

  const TCustomFunctionDeclaration* Find(std::string_view name) const override {
    for (const TCustomFunctionDeclaration& declaration : declarations_) {
      if (SameName(declaration.name, name)) return &declaration;
    }
    return nullptr;
  }

  std::optional<std::vector<uint8_t>> Call(const TCustomFunctionCall& call) override {
    if (call.buffer[0] == 0) return std::nullopt;
    const int32_t n = LoadLE<int32_t>(call.buffer.data() + 1);
    if (SameName(call.name, "FAIL_AT") && n == 3) throw std::runtime_error("no answer for 3");
    if (SameName(call.name, "DROP_NEXT"))
      Run("DELETE FROM items WHERE Id = " + std::to_string(n + 1));
    if (SameName(call.name, "BUMP"))
      Run("UPDATE items SET Price = 99 WHERE Id = " + std::to_string(n));
    std::vector<uint8_t> result(sizeof n);
    StoreLE<int32_t>(result.data(), n);
    return result;
  }

 private:
  void Run(const std::string& sql) {
    TQueryStatement statement(&folder_);
    statement.Prepare(sql, 1, 1);
    statement.Execute();
  }

  TDataDirectory& folder_;
  std::vector<TCustomFunctionDeclaration> declarations_;
};

// A statement that fails leaves the items as they were before it; one that
// runs may leave any rows, as long as the table checks whole.
struct TFunctionCase {
  const char* sql;
  bool fails;
};

TEST_F(DmlAttackTest, AFunctionThatRaisesOrReentersLeavesTheTableSound) {
  TReenteringFunctions functions(*folder_object_);
  const TFunctionCase cases[] = {
      {"UPDATE items SET Qty = FAIL_AT(Id)", true},
      {"DELETE FROM items WHERE FAIL_AT(Id) > 0", true},
      {"INSERT INTO items (Id, Qty) SELECT FAIL_AT(Id) + 10, Qty FROM items", true},
      // The row changed under the statement is met with the engine's error.
      {"UPDATE items SET Qty = BUMP(Id)", true},
      {"UPDATE items SET Qty = DROP_NEXT(Id) WHERE Id < 3", false},
  };
  for (const TFunctionCase& c : cases) {
    SCOPED_TRACE(c.sql);
    const std::vector<std::string> before = Items();
    bool failed = false;
    try {
      Run(c.sql);
    } catch (const std::exception& error) {
      failed = true;
      if (!c.fails) ADD_FAILURE() << error.what();
    }
    EXPECT_EQ(failed, c.fails);
    if (c.fails) {
      EXPECT_EQ(Items(), before);
    }
    EXPECT_FALSE(folder_object_->InTransaction());
    EXPECT_TRUE(TableIsSound("items"));
  }
}

}  // namespace
}  // namespace tessil::test
