// What field definitions ask of records posted through a cursor: required
// fields, minimum and maximum values of each type, default values (the clock
// and GUID words too), and auto-increment values that never repeat, not even
// across processes.
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "consts/error_codes.h"
#include "engine/core/local_clock.h"
#include "engine/cursors/record_rules.h"
#include "expr/text_forms.h"
#include "tests/engine/cursors/cursor_test_support.h"

namespace tessil {
namespace {

constexpr const char* kRules = "rules";

// Copies the limits in as text, so each field type has to parse its own form; size is passed on
// for the String and BCD fields that need one.
TFieldDefinition Limited(uint16_t number, const char* name, uint8_t type, const char* minimum,
                         const char* maximum, uint16_t size = 0) {
  TFieldDefinition field = MakeField(number, name, type, size);
  field.minimum_value = minimum;
  field.maximum_value = maximum;
  return field;
}

// Every field limited; Count is auto-increment and Code required.
TTableDefinition RulesTable() {
  TTableDefinition definition;
  // Count gets no limits, and an insert fills it with the next counter value; Code is a String of
  // 10 with no limits.
  definition.fields = {MakeField(1, "Count", kTypeInteger, 0, kSubTypeAutoInc),
                       MakeField(2, "Code", kTypeString, 10),
                       Limited(3, "Small", kTypeSmallInt, "-5", "5"),
                       Limited(4, "Whole", kTypeInteger, "10", "20"),
                       Limited(5, "Big", kTypeLargeInt, "0", "9000000000"),
                       Limited(6, "Real", kTypeFloat, "0.5", "1.5"),
                       Limited(7, "Day", kTypeDate, "2000-01-01", "2000-12-31"),
                       Limited(8, "Clock", kTypeTime, "08:00", "17:00"),
                       Limited(9, "Stamp", kTypeTimestamp, "2000-01-01", "2001-01-01"),
                       Limited(10, "Name", kTypeString, "b", "m", 10),
                       Limited(11, "Amount", kTypeBcd, "1.5", "2.5", 10)};
  // The vector is zero-based, so fields[1] is field 2, Code: an insert with Code NULL must fail
  // with TESSIL_REQDERR.
  definition.fields[1].required = true;
  // The unnamed index runs over Count, so every record inserted in one test needs its own Count
  // value.
  definition.indexes = {MakeIndex("", {1}, true)};
  return definition;
}

class RecordRulesTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    // The table object is closed right after creation, so the cursor opened next reads the table
    // from the folder.
    folder_object_ = &OpenFolder(*session_);
    folder_object_->CloseTableObject(folder_object_->CreateTableObject(kRules, RulesTable()));
    cursor_ = Open(*folder_object_);
  }
  void TearDown() override {
    // The cursor goes first, while the session and folder that TableTest::TearDown releases still
    // exist.
    cursor_.reset();
    TableTest::TearDown();
  }
  // Static so it can open a cursor on another folder too, as the child process does with its own
  // session; the table name has to be set before OpenCursor.
  static std::unique_ptr<TDataCursor> Open(TDataDirectory& folder) {
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(folder);
    cursor->SetTableName(kRules);
    cursor->OpenCursor();
    return cursor;
  }
  // A record that passes every check.
  std::vector<uint8_t> Valid() const {
    // The vector starts zeroed, so Count stays 0 and the engine assigns it; every other value sits
    // inside its limits, e.g. Whole 15 in 10..20 and Name "cat" between "b" and "m".
    std::vector<uint8_t> record(cursor_->RecordSize());
    const auto field = [&](uint32_t number) -> const TFieldDefinition& {
      return cursor_->Field(number);
    };
    SetStringField(field(2), record.data(), "x", 0);
    SetIntegerField(field(3), record.data(), 0);
    SetIntegerField(field(4), record.data(), 15);
    SetIntegerField(field(5), record.data(), 5);
    SetFloatField(field(6), record.data(), 1.0);
    SetIntegerField(field(7), record.data(), TextToDate("2000-06-01"));
    SetIntegerField(field(8), record.data(), TextToTime("12:00"));
    SetFloatField(field(9), record.data(), TextToTimestamp("2000-06-01 12:00"));
    SetStringField(field(10), record.data(), "cat", 0);
    SetBcdField(field(11), record.data(), "2");
    return record;
  }

  // Opens a TRecordRules on the table's data file; the tests use it only to turn a case's text
  // into field bytes.
  TRecordRules Rules() const {
    return TRecordRules(folder_object_->OpenTableByName(kRules, {}).DataFile(), kRules);
  }

  // Points to the folder from OpenFolder; the fixture never deletes it.
  TDataDirectory* folder_object_ = nullptr;
  std::unique_ptr<TDataCursor> cursor_;
};

TEST_F(RecordRulesTest, EachLimitOfEachTypeIsChecked) {
  struct TCase {
    uint32_t field;
    const char* value;  // in the canonical text form; "" for NULL
    uint16_t error;
  };
  // Limits are inclusive: Small 5 and Name "m" pass, while 6 and "n" fail, one step past the
  // maximum.
  const TCase cases[] = {
      {2, "", TESSIL_REQDERR},
      {3, "-6", TESSIL_MINVALERR},
      {3, "5", 0},
      {3, "6", TESSIL_MAXVALERR},
      {4, "9", TESSIL_MINVALERR},
      {4, "21", TESSIL_MAXVALERR},
      {5, "-1", TESSIL_MINVALERR},
      {5, "9000000001", TESSIL_MAXVALERR},
      {6, "0.25", TESSIL_MINVALERR},
      {6, "1.75", TESSIL_MAXVALERR},
      {7, "1999-12-31", TESSIL_MINVALERR},
      {7, "2001-01-01", TESSIL_MAXVALERR},
      {8, "07:59", TESSIL_MINVALERR},
      {8, "17:00:01", TESSIL_MAXVALERR},
      {9, "1999-12-31 23:59", TESSIL_MINVALERR},
      {9, "2001-01-01 00:01", TESSIL_MAXVALERR},
      {10, "a", TESSIL_MINVALERR},
      {10, "", TESSIL_MINVALERR},  // NULL is the empty string
      {10, "n", TESSIL_MAXVALERR},
      {10, "m", 0},
      {11, "1.25", TESSIL_MINVALERR},
      {11, "3", TESSIL_MAXVALERR},
      // BCD limits hold to the last digit, where a double rounds.
      {11, "2.50000000000000001", TESSIL_MAXVALERR},
      {11, "1.49999999999999999", TESSIL_MINVALERR},
      {11, "2.500", 0},
      {11, "-2", TESSIL_MINVALERR},
      {3, "", 0},  // a NULL number is not compared
  };
  // Gives each case's record a new Count, so a refused or accepted insert never meets the unique
  // index on a repeated key.
  int32_t id = 0;
  for (const TCase& c : cases) {
    const TFieldDefinition& field = cursor_->Field(c.field);
    SCOPED_TRACE(field.name + " = '" + c.value + "'");
    std::vector<uint8_t> record = Valid();
    SetIntegerField(cursor_->Field(1), record.data(), ++id);
    // NULL comes first, so a case with "" keeps the field NULL and StoreText runs only for real
    // text.
    SetFieldNull(field, record.data());
    if (*c.value != '\0') Rules().StoreText(field, record.data(), c.value);
    // The count grows by exactly one on success and stays the same on a refusal, so a refused
    // record must leave nothing behind.
    const int32_t before = cursor_->GetTableRecordCount();
    EXPECT_EQ(test::ErrorOf([&] { cursor_->InsertRecord(record.data()); }), c.error);
    EXPECT_EQ(cursor_->GetTableRecordCount(), before + (c.error == 0 ? 1 : 0));
  }
}

TEST_F(RecordRulesTest, DefaultsOfEveryKindFillANewRecord) {
  struct TCase {
    uint8_t type;
    const char* text;
    std::string expected;  // the value's text; "today", "guid" for the clock and GUIDs
  };
  const TCase cases[] = {
      {kTypeString, "abc", "abc"},
      {kTypeString, "current_guid", "guid"},
      {kTypeDate, "2001-02-03", "2001-02-03"},
      {kTypeDate, "CURRENT_DATE", "today"},
      {kTypeTime, "10:11:12", "10:11:12.000"},
      {kTypeTimestamp, "2001-02-03 04:05", "2001-02-03 04:05:00.000"},
      {kTypeTimestamp, "CURRENT_DATE", "today 00:00"},
      {kTypeBoolean, "true", "True"},
      {kTypeSmallInt, "-7", "-7"},
      {kTypeWord, "65535", "65535"},
      {kTypeInteger, "123456", "123456"},
      {kTypeLargeInt, "9000000000", "9000000000"},
      {kTypeFloat, "2.5", "2.5"},
      {kTypeBcd, "12.25", "12.25"},
  };
  const std::string today = DateToText(LocalNow().day);
  TTableDefinition definition;
  for (const TCase& c : cases) {
    // Field numbers follow the order of the cases, so the check loop below can read field n
    // against cases[n-1].
    const uint16_t number = uint16_t(definition.fields.size() + 1);
    TFieldDefinition field =
        MakeField(number, "F" + std::to_string(number), c.type, c.type == kTypeString ? 40 : 0);
    if (c.type == kTypeBcd) field.declared_size = 4;
    field.default_value = c.text;
    definition.fields.push_back(field);
  }
  definition.indexes = {MakeIndex("", {}, true)};
  folder_object_->CloseTableObject(folder_object_->CreateTableObject("defaults", definition));
  std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*folder_object_);
  cursor->SetTableName("defaults");
  cursor->OpenCursor();
  std::vector<uint8_t> record(cursor->RecordSize());
  // InitRecord alone must apply every default: nothing is inserted, and the record is read back as
  // it stands.
  cursor->InitRecord(record.data());
  for (uint32_t number = 1; number <= std::size(cases); ++number) {
    const TCase& c = cases[number - 1];
    SCOPED_TRACE(c.text);
    // A field left NULL reads as the text "NULL", which matches no expected value.
    const std::string value = FieldValueText(cursor->Field(number), record.data()).value_or("NULL");
    if (c.expected == "guid") {
      EXPECT_EQ(value.size(), 38u);
      EXPECT_EQ(value.front(), '{');
    } else if (c.expected.starts_with("today")) {
      EXPECT_EQ(value.substr(0, 10), today);
      if (c.expected.size() > 5) {
        EXPECT_EQ(value.substr(11, 5), "00:00");
      }
    } else {
      EXPECT_EQ(value, c.expected);
    }
  }
}

TEST_F(RecordRulesTest, AutoIncrementValuesNeverRepeat) {
  const auto insert = [&] {
    std::vector<uint8_t> record = Valid();
    const uint16_t error = test::ErrorOf([&] { cursor_->InsertRecord(record.data()); });
    // Success and failure share one int64: a positive value is the Count the engine wrote into the
    // record, and a refusal becomes the negated error code, e.g. -TESSIL_MAXVALERR.
    return error != 0 ? -int64_t(error) : GetIntegerField(cursor_->Field(1), record.data()).value();
  };
  ASSERT_EQ(insert(), 1);
  // A change that raises the value above the last one given out: the next
  // insert goes on from there.
  std::vector<uint8_t> record(cursor_->RecordSize());
  ASSERT_EQ(cursor_->GetCurrentRecord(record.data()), 0);
  ASSERT_EQ(cursor_->GetCurrentRecord(record.data(), true), 0);
  // Count goes from 1 to 2, above the last value given out; a counter that ignored this change
  // would hand out 2 again.
  SetIntegerField(cursor_->Field(1), record.data(), 2);
  cursor_->ModifyRecord(record.data());
  EXPECT_EQ(insert(), 3);
  // At the largest Integer the counter stops instead of wrapping.
  TDataTable& table = folder_object_->OpenTableByName(kRules, {});
  // The counter is set in the data file under a write, forced into the header, and the table
  // closed, so the cursor's next insert reads max - 1.
  table.BeginWrite();
  table.DataFile().SetLastAutoIncValue(std::numeric_limits<int32_t>::max() - 1);
  table.WriteChanges({.force_data_header = true});
  table.EndWrite();
  folder_object_->CloseTableObject(table);
  // max - 1 + 1 gives the largest Integer, the last value that can be handed out.
  EXPECT_EQ(insert(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(insert(), -int64_t(TESSIL_MAXVALERR));
  EXPECT_EQ(insert(), -int64_t(TESSIL_MAXVALERR));
  // Three records: the first (modified to 2), 3, and the largest Integer; both refused inserts
  // left nothing.
  EXPECT_EQ(cursor_->GetTableRecordCount(), 3);
  // LASTAUTOINC: the value of this cursor's last successful insert, not
  // another cursor's.
  EXPECT_EQ(cursor_->LastAutoIncrement(), std::numeric_limits<int32_t>::max());
  // A newly opened cursor has made no insert, so it reports 0.
  EXPECT_EQ(Open(*folder_object_)->LastAutoIncrement(), 0);
}

TEST_F(RecordRulesTest, AutoIncrementValuesNeverRepeatAcrossProcesses) {
  constexpr int kEach = 20;
  // The other process inherits them: neither may give up while the other
  // writes.
  UsePatientTableLocks();
  // Built once in the parent, then copied into each insert, including those the child makes.
  const std::vector<uint8_t> valid = Valid();
  const auto insert = [&valid](TDataCursor& cursor) {
    std::vector<uint8_t> record = valid;
    cursor.InsertRecord(record.data());
    // A missing Count comes back as 0, which fails the check below that the smallest value is 1.
    return int32_t(GetIntegerField(cursor.Field(1), record.data()).value_or(0));
  };
  // The child opens its own session on the same folder path, so both counters go through the
  // table's files.
  TChildProcess other([&](TChildProcess& self) {
    TDataSession session;
    std::unique_ptr<TDataCursor> cursor = Open(session.OpenDatabase("Other", folder_.Path()));
    for (int i = 0; i < kEach; ++i)
      self.Send(insert(*cursor));
  });
  // A multiset keeps duplicates, so comparing its size with the set built below shows any repeated
  // value.
  std::multiset<int32_t> values;
  for (int i = 0; i < kEach; ++i)
    values.insert(insert(*cursor_));
  for (int i = 0; i < kEach; ++i)
    values.insert(other.Receive(kPatience).value_or(0));
  EXPECT_EQ(values.size(), size_t(2 * kEach));
  EXPECT_EQ(std::set<int32_t>(values.begin(), values.end()).size(), values.size());
  // 40 distinct values running from 1 to 40 can only be 1 through 40, so there are no gaps and no
  // repeats.
  EXPECT_EQ(*values.begin(), 1);
  EXPECT_EQ(*values.rbegin(), 2 * kEach);
}

}  // namespace
}  // namespace tessil
