/*
 * Checks how a table dataset gets its fields. On open, default fields are built from the table's
 * columns and are dropped again on close. Persistent fields, created with another component as
 * owner, are bound to columns by name, and every mismatched or missing column gives a specific
 * error. Calculated fields are filled by OnCalcFields for each record. OpenError turns an
 * EDatabaseError thrown by Open into its message, or returns "no error" when Open succeeds.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/boolean_field.h"
#include "framework/integer_field.h"
#include "framework/smallint_field.h"
#include "framework/string_field.h"
#include "tests/components/component_test_support.h"

namespace tessil {
namespace {

using DataSetFieldsTest = ComponentTest;

// Only EDatabaseError is caught; any other exception escapes and fails the test.
std::string OpenError(TDataSet& data_set) {
  try {
    data_set.Open();
  } catch (const EDatabaseError& error) {
    return error.what();
  }
  return "no error";
}

TEST_F(DataSetFieldsTest, DefaultFieldsFollowTheColumns) {
  CreateItems(SampleItems(2));
  TTableDataSet& data_set = *ItemsDataSet();
  // Seven columns in table order, matching the types array below one to one.
  ASSERT_EQ(data_set.FieldCount(), 7u);
  const TFieldType types[] = {TFieldType::ftInteger, TFieldType::ftString,  TFieldType::ftSmallint,
                              TFieldType::ftFloat,   TFieldType::ftBoolean, TFieldType::ftDate,
                              TFieldType::ftMemo};
  for (size_t i = 0; i < data_set.FieldCount(); ++i)
    EXPECT_EQ(data_set.Fields(i).DataType(), types[i]) << data_set.Fields(i).FieldName();
  // The lowercase name still finds the Name column, so lookup by name ignores case; 20 is the
  // column's declared width.
  EXPECT_EQ(data_set.FieldByName("name").Size(), 20);
  // Only Id belongs to the current index, which is why FindKey with two values fails in the attack
  // tests.
  EXPECT_TRUE(data_set.GetIsIndexField(data_set.FieldByName("Id")));
  EXPECT_FALSE(data_set.GetIsIndexField(data_set.FieldByName("Name")));
  data_set.Close();
  EXPECT_EQ(data_set.FieldCount(), 0u);  // default fields go with the close
}

TEST_F(DataSetFieldsTest, PersistentFieldsBindByName) {
  CreateItems(SampleItems(3));
  TTableDataSet& data_set = *ItemsDataSet(false);
  TComponent form;
  auto* score = new TSmallintField(&form);
  // "SCORE" binds to the Score column because binding is by name without regard to case.
  score->SetFieldName("SCORE");
  score->SetDataSet(&data_set);
  auto* id = new TIntegerField(&form);
  id->SetFieldName("Id");
  id->SetDataSet(&data_set);
  data_set.Open();
  // Only the persistent fields, in their order, bound to their columns.
  ASSERT_EQ(data_set.FieldCount(), 2u);
  EXPECT_EQ(&data_set.Fields(0), score);
  // FieldNo is the column's 1-based position: Id is the first column and Score the third.
  EXPECT_EQ(id->FieldNo(), 1);
  EXPECT_EQ(score->FieldNo(), 3);
  EXPECT_EQ(score->AsInteger(), SampleItems(3)[0].score);
  EXPECT_EQ(data_set.FindField("Name"), nullptr);
  // A field cannot leave a dataset while it is open; after Close the same call is allowed, as the
  // delete below shows.
  EXPECT_THROW(score->SetDataSet(nullptr), EDatabaseError);  // the dataset is open
  data_set.Close();
  EXPECT_EQ(data_set.FieldCount(), 2u);  // persistent fields stay
  delete id;                             // leaves the dataset
  EXPECT_EQ(data_set.FieldCount(), 1u);
  data_set.Open();
  EXPECT_EQ(score->AsInteger(), SampleItems(3)[0].score);
  data_set.Close();
}

TEST_F(DataSetFieldsTest, BindingErrors) {
  CreateItems(SampleItems(1));
  struct Case {
    const char* name;
    TFieldType type;
    int size;
    const char* error;
  };
  // Integer and SmallInt count as different types, and a string field must match the column width
  // exactly (30 against 20).
  const Case cases[] = {
      {"Missing", TFieldType::ftInteger, 0, "Field 'Missing' not found"},
      {"Name", TFieldType::ftInteger, 0,
       "Type mismatch for field 'Name', expecting: Integer actual: String"},
      {"Active", TFieldType::ftString, 5,
       "Type mismatch for field 'Active', expecting: String actual: Boolean"},
      {"Score", TFieldType::ftInteger, 0,
       "Type mismatch for field 'Score', expecting: Integer actual: SmallInt"},
      {"Name", TFieldType::ftString, 30,
       "Size mismatch for field 'Name', expecting: 30 actual: 20"},
  };
  for (const Case& c : cases) {
    TTableDataSet& data_set = *ItemsDataSet(false);
    TComponent form;
    TField* field = c.type == TFieldType::ftString
                        ? static_cast<TField*>(new TStringField(&form, c.size))
                        : static_cast<TField*>(new TIntegerField(&form));
    field->SetFieldName(c.name);
    field->SetDataSet(&data_set);
    EXPECT_EQ(OpenError(data_set), c.error);
    EXPECT_FALSE(data_set.Active());
    // A failed open must give back its hold on the database, so the use count returns to 0 for
    // each case.
    EXPECT_EQ(database->UseCount(), 0) << c.name;  // the failed open let go
    delete field;
  }
}

TEST_F(DataSetFieldsTest, CalculatedFieldsAreComputedPerRecord) {
  CreateItems(SampleItems(4));
  TTableDataSet& data_set = *ItemsDataSet(false);
  TComponent form;
  auto* id = new TIntegerField(&form);
  id->SetFieldName("Id");
  id->SetDataSet(&data_set);
  auto* doubled = new TIntegerField(&form);
  doubled->SetFieldName("Doubled");
  // A calculated field has no column; its value comes only from OnCalcFields.
  doubled->SetFieldKind(TFieldKind::fkCalculated);
  doubled->SetDataSet(&data_set);
  auto* label = new TStringField(&form, 12);
  label->SetFieldName("Label");
  label->SetFieldKind(TFieldKind::fkCalculated);
  label->SetDataSet(&data_set);
  // Runs for each record as it is fetched, reading the bound Id field and writing both calculated
  // fields.
  data_set.OnCalcFields = [&](TDataSet&) {
    doubled->SetAsInteger(id->AsInteger() * 2);
    label->SetAsString("#" + id->AsString());
  };
  data_set.Open();
  // The rows come in Id order 1 to 4, so expected tracks the Id of the current record.
  for (int expected = 1; !data_set.Eof(); data_set.Next(), ++expected) {
    EXPECT_EQ(doubled->AsInteger(), expected * 2);
    EXPECT_EQ(label->AsString(), "#" + std::to_string(expected));
  }
  // Lookup also computes calculated fields for the found row, so Label is "#3" without moving
  // there.
  EXPECT_EQ(data_set.Lookup("Id", 3, "Label").AsString(), "#3");
  data_set.Close();
}

}  // namespace
}  // namespace tessil
