// BLOB streams used where their dataset no longer stands: after it moved to
// another record, deleted the record, closed or was freed. A stream then
// reads nothing of another record, writes nowhere, and never touches freed
// memory (the sanitizer build sees to that).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "component_test_support.h"
#include "components/tessil_blob_stream.h"

namespace tessil {
namespace {

class BlobStreamAttackTest : public ComponentTest {
 protected:
  // "docs" (Id, memo Notes) with two records, "first value" and "second value".
  void SetUp() override {
    ComponentTest::SetUp();
    database->Open();
    TTableDefinition definition;
    definition.fields = {MakeField(1, "Id", kTypeInteger),
                         MakeField(2, "Notes", kTypeBlob, 0, kSubTypeMemo)};
    definition.indexes = {MakeIndex("", {1}, true)};
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*database->DataDirectory());
    cursor->SetTableName("docs");
    cursor->SetOptions({.exclusive = true});
    cursor->CreateTable(definition);
    TTableDataSet& docs = Docs();
    for (const auto& [id, text] : {std::pair{1, "first value"}, std::pair{2, "second value"}}) {
      docs.Append();
      docs.FieldByName("Id").SetAsInteger(id);
      docs.FieldByName("Notes").SetAsString(text);
      docs.Post();
    }
    docs.First();
  }

  TTableDataSet& Docs() {
    TTableDataSet& data_set = *ItemsDataSet(false);
    data_set.TableName = "docs";
    data_set.Open();
    return data_set;
  }

  static std::unique_ptr<TTESSILBlobStream> Stream(TTableDataSet& docs, TBlobStreamMode mode) {
    return docs.CreateBlobStream(docs.FieldByName("Notes"), mode);
  }

  // What a read of the stream gives now.
  static std::string ReadAll(TTESSILBlobStream& stream) {
    std::string text(64, '\0');
    stream.Seek(0, TStreamOrigin::soBeginning);
    text.resize(size_t(stream.Read(text.data(), int64_t(text.size()))));
    return text;
  }
};

TEST_F(BlobStreamAttackTest, AStreamNeverReadsAnotherRecordsValue) {
  TTableDataSet& docs = Docs();
  auto stream = Stream(docs, TBlobStreamMode::bmRead);
  EXPECT_EQ(ReadAll(*stream), "first value");
  docs.Next();
  ASSERT_EQ(docs.FieldByName("Id").AsInteger(), 2);
  const std::string after_move = ReadAll(*stream);
  EXPECT_TRUE(after_move.empty() || after_move == "first value") << after_move;
  stream.reset();
  EXPECT_EQ(docs.FieldByName("Notes").AsString(), "second value");
}

TEST_F(BlobStreamAttackTest, AStreamOutlivingItsRecordOrDataSetDoesNothing) {
  TTableDataSet& docs = Docs();
  {
    auto reading = Stream(docs, TBlobStreamMode::bmRead);
    docs.Delete();
    const std::string after_delete = ReadAll(*reading);
    EXPECT_TRUE(after_delete.empty() || after_delete == "first value") << after_delete;
  }
  EXPECT_EQ(docs.FieldByName("Notes").AsString(), "second value");
  // Freed while the stream lives: the stream lets go of it.
  auto orphan = Stream(docs, TBlobStreamMode::bmRead);
  data_sets.clear();
  EXPECT_FALSE(orphan->Opened());
  EXPECT_EQ(ReadAll(*orphan), "");
  orphan.reset();
  EXPECT_EQ(Docs().FieldByName("Notes").AsString(), "second value");
}

}  // namespace
}  // namespace tessil
