/*
 * Tests a lookup string field on the items dataset. Peer takes each record's Score, finds the
 * record of a second dataset over the same table whose Id equals that score, and shows that
 * record's Name. SetUp defines the Id, Score and Peer fields on the still-closed items dataset, so
 * each test can change the lookup definition before opening it. ExpectedPeer models the answer
 * from the sample rows and returns an empty string when no Id matches.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/integer_field.h"
#include "framework/smallint_field.h"
#include "framework/string_field.h"
#include "tests/components/component_test_support.h"

namespace tessil {
namespace {

// Items look up, by their Score, the name of the item whose Id that score
// is: a score above the row count finds nothing.
class DataSetLookupTest : public ComponentTest {
 protected:
  // ExpectedPeer relies on the row with Id n being the n-th sample item, so any score outside
  // 1..kRows finds no record.
  static constexpr int kRows = 40;

  void SetUp() override {
    ComponentTest::SetUp();
    CreateItems(SampleItems(kRows));
    // names opens at once and stays on its first record; items stays closed so its fields can be
    // defined first.
    names = ItemsDataSet();
    items = ItemsDataSet(false);
    auto* id = new TIntegerField(&form);
    id->SetFieldName("Id");
    id->SetDataSet(items);
    auto* score = new TSmallintField(&form);
    score->SetFieldName("Score");
    score->SetDataSet(items);
    peer = new TStringField(&form, 20);
    peer->SetFieldName("Peer");
    // As a lookup field, Peer is not a stored column of items; its value comes from the lookup
    // definition.
    peer->SetFieldKind(TFieldKind::fkLookup);
    // The lookup is defined before the field joins items, and the checks of that definition run
    // only when items opens.
    DefinePeer();
    peer->SetDataSet(items);
  }

  void DefinePeer() {
    peer->SetLookupDataSet(names);
    peer->SetKeyFields("Score");
    peer->SetLookupKeyFields("Id");
    peer->SetLookupResultField("Name");
  }

  static std::string ExpectedPeer(int score) {
    // For example, with kRows 40, score 0 or score 41 gives an empty string, and the expectation
    // below then also requires Peer to be null.
    if (score < 1 || score > kRows) return "";
    return SampleItems(kRows)[size_t(score - 1)].name;
  }

  TComponent form;
  TTableDataSet* names = nullptr;
  TTableDataSet* items = nullptr;
  TStringField* peer = nullptr;
};

TEST_F(DataSetLookupTest, EachRecordShowsTheLookedUpValue) {
  items->Open();
  int rows = 0;
  for (; !items->Eof(); items->Next(), ++rows) {
    const int score = items->FieldByName("Score").AsInteger();
    EXPECT_EQ(peer->AsString(), ExpectedPeer(score)) << "score " << score;
    EXPECT_EQ(peer->IsNull(), ExpectedPeer(score).empty());
  }
  EXPECT_EQ(rows, kRows);
  // The lookup leaves the lookup dataset where it stood.
  EXPECT_EQ(names->FieldByName("Id").AsInteger(), 1);
}

TEST_F(DataSetLookupTest, SeveralKeyFieldsMatchAsOne) {
  // Both datasets read the same table, so matching on Id and Score together finds the record
  // itself and Peer shows the record's own name.
  peer->SetKeyFields("Id;Score");
  peer->SetLookupKeyFields("Id;Score");
  items->Open();
  for (; !items->Eof(); items->Next())
    EXPECT_EQ(peer->AsString(), SampleItems(kRows)[size_t(items->RecNo() - 1)].name);
}

TEST_F(DataSetLookupTest, AClosedOrFreedLookupDataSetGivesNoValue) {
  names->Close();
  items->Open();
  EXPECT_TRUE(peer->IsNull());
  items->Close();
  // The freed dataset is forgotten: the field is incomplete, not dangling.
  std::erase_if(data_sets, [&](const auto& data_set) { return data_set.get() == names; });
  EXPECT_EQ(peer->LookupDataSet(), nullptr);
  // With its dataset gone, the field fails the completeness check at Open, as a null dataset
  // would.
  EXPECT_THROW(items->Open(), EDatabaseError);
}

TEST_F(DataSetLookupTest, IncompleteOrCircularDefinitionsAreRefusedAtOpen) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string error;
  };
  const Case cases[] = {
      {"no key fields", [&] { peer->SetKeyFields(""); },
       "Lookup information for field 'Peer' is incomplete"},
      {"no result field", [&] { peer->SetLookupResultField(""); },
       "Lookup information for field 'Peer' is incomplete"},
      {"no dataset", [&] { peer->SetLookupDataSet(nullptr); },
       "Lookup information for field 'Peer' is incomplete"},
      {"itself", [&] { peer->SetLookupDataSet(items); }, "Circular data links are not allowed"},
      {"unknown key field", [&] { peer->SetKeyFields("Missing"); }, "Field 'Missing' not found"},
  };
  for (const Case& c : cases) {
    // DefinePeer restores the whole definition before each case, so each case changes exactly one
    // part.
    DefinePeer();
    c.change();
    try {
      items->Open();
      ADD_FAILURE() << c.what << ": opened";
    } catch (const EDatabaseError& error) {
      EXPECT_EQ(error.what(), c.error) << c.what;
    }
    // A refused Open leaves items inactive, so the next case can open it again.
    EXPECT_FALSE(items->Active()) << c.what;
  }
}

}  // namespace
}  // namespace tessil
