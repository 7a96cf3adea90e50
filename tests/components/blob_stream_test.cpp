// BLOB streams over a field of the current record: values of every size
// written and read back through a second dataset, over plain, compressed
// and encrypted tables, with seeking and truncating; the open modes and
// their errors, streams of one edit sharing the value, and streams that
// outlive their edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "component_test_support.h"
#include "components/tessil_blob_stream.h"
#include "components/tessil_record_data_set.h"
#include "consts/component_messages.h"
#include "consts/error_codes.h"

namespace tessil {
namespace {

constexpr const char* kPassword = "stream-secret";
constexpr int64_t kChunk = 1 << 20;
constexpr uint32_t kLargeBlock = 64 << 10;
constexpr int64_t kLargeValue = 50 << 20;

struct TBlobConfig {
  const char* name;
  uint8_t compression;
  bool encrypted;
  bool large;  // also round-trips a value of kLargeValue bytes
};

// Test names show the configuration by its name.
void PrintTo(const TBlobConfig& config, std::ostream* out) {
  *out << config.name;
}

// Bytes that vary but compress, as documents and pictures do: runs of 4 KB
// cut from one tile at shifting offsets (copied, which keeps 50 MB quick in
// the unoptimized sanitizer build).
std::vector<uint8_t> Pattern(int64_t size, uint8_t seed = 0) {
  constexpr size_t kRun = 4096;
  constexpr size_t kShifts = 251;
  std::vector<uint8_t> tile(kRun + kShifts);
  for (size_t i = 0; i < tile.size(); ++i)
    tile[i] = static_cast<uint8_t>(seed + i * 7 + i / 13);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  for (size_t at = 0, run = 0; at < bytes.size(); at += kRun, ++run) {
    std::memcpy(bytes.data() + at, tile.data() + run % kShifts, std::min(kRun, bytes.size() - at));
  }
  return bytes;
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

class BlobStreamFixture : public ComponentTest {
 protected:
  // Creates "docs" (Id, binary Data, memo Notes) with one empty record.
  void MakeDocs(const TBlobConfig& config) {
    database->Open();
    session->AddPassword(kPassword);
    TTableDefinition definition;
    definition.fields = {MakeField(1, "Id", kTypeInteger), MakeField(2, "Data", kTypeBlob),
                         MakeField(3, "Notes", kTypeBlob, 0, kSubTypeMemo)};
    definition.fields[1].compression_level = config.compression;
    definition.indexes = {MakeIndex("", {1}, true)};
    definition.attributes.encrypted = config.encrypted;
    definition.attributes.password = config.encrypted ? kPassword : "";
    // A table of large values takes large blocks.
    if (config.large) definition.attributes.blob_block_size = kLargeBlock;
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*database->DataDirectory());
    cursor->SetTableName("docs");
    cursor->SetOptions({.exclusive = true});
    cursor->CreateTable(definition);
    TTableDataSet& docs = Docs();
    docs.Append();
    docs.FieldByName("Id").SetAsInteger(1);
    docs.Post();
  }

  TTableDataSet& Docs() {
    TTableDataSet& data_set = *ItemsDataSet(false);
    data_set.TableName = "docs";
    data_set.Open();
    return data_set;
  }

  static std::unique_ptr<TTESSILBlobStream> Stream(TTESSILBaseDataSet& data_set,
                                                   TBlobStreamMode mode,
                                                   const char* field = "Data") {
    return data_set.CreateBlobStream(data_set.FieldByName(field), mode);
  }

  // Writes `value` in pieces through one write-mode stream and posts it.
  static void Store(TTableDataSet& data_set, const std::vector<uint8_t>& value) {
    data_set.Edit();
    {
      auto stream = Stream(data_set, TBlobStreamMode::bmWrite);
      for (int64_t at = 0; at < int64_t(value.size()); at += kChunk) {
        const int64_t count = std::min<int64_t>(kChunk, int64_t(value.size()) - at);
        ASSERT_EQ(stream->Write(value.data() + at, count), count);
      }
    }
    data_set.Post();
  }

  // The whole value, read in pieces through a read-mode stream.
  static std::vector<uint8_t> Load(TTableDataSet& data_set, const char* field = "Data") {
    auto stream = Stream(data_set, TBlobStreamMode::bmRead, field);
    std::vector<uint8_t> value(static_cast<size_t>(stream->Size()));
    int64_t at = 0;
    while (int64_t read = stream->Read(value.data() + at, kChunk))
      at += read;
    EXPECT_EQ(at, stream->Size());
    EXPECT_EQ(stream->Read(value.data(), 1), 0);  // at the end
    return value;
  }
};

class BlobStreamTest : public BlobStreamFixture, public ::testing::WithParamInterface<TBlobConfig> {
 protected:
  void SetUp() override {
    BlobStreamFixture::SetUp();
    MakeDocs(GetParam());
  }
};

TEST_P(BlobStreamTest, ValuesRoundTripThroughASecondDataset) {
  const int64_t block = GetParam().large ? kLargeBlock : kDefaultBlobBlockSize;
  std::vector<int64_t> sizes = {0, block, 3 * block + 17};
  if (GetParam().large) sizes.push_back(kLargeValue);
  TTableDataSet& writer = Docs();
  for (const int64_t size : sizes) {
    const std::vector<uint8_t> value = Pattern(size, static_cast<uint8_t>(size));
    Store(writer, value);
    TTableDataSet& reader = Docs();
    EXPECT_TRUE(Load(reader) == value) << size << " bytes";
    EXPECT_EQ(reader.FieldByName("Data").IsNull(), size == 0);
    reader.Close();
  }
}

TEST_P(BlobStreamTest, SeekingAndTruncating) {
  TTableDataSet& docs = Docs();
  Store(docs, Pattern(1000));
  docs.Edit();
  {
    auto stream = Stream(docs, TBlobStreamMode::bmReadWrite);
    EXPECT_EQ(stream->Seek(0, TStreamOrigin::soEnd), 1000);
    EXPECT_EQ(stream->Seek(-10, TStreamOrigin::soEnd), 990);
    uint8_t tail[20] = {};
    EXPECT_EQ(stream->Read(tail, sizeof tail), 10);  // only ten are left
    EXPECT_EQ(stream->Position(), 1000);
    EXPECT_EQ(stream->Seek(-900, TStreamOrigin::soCurrent), 100);
    EXPECT_EQ(stream->Write("abc", 3), 3);
    stream->SetSize(500);
    EXPECT_EQ(stream->Size(), 500);
    stream->SetSize(600);  // the new bytes are zero
    EXPECT_EQ(stream->Seek(0, TStreamOrigin::soEnd), 600);
    EXPECT_THROW(stream->Seek(-601, TStreamOrigin::soEnd), EDatabaseError);
    EXPECT_THROW(stream->Seek(int64_t{1} << 31, TStreamOrigin::soBeginning), EDatabaseError);
  }
  docs.Post();
  std::vector<uint8_t> expected = Pattern(1000);
  std::memcpy(expected.data() + 100, "abc", 3);
  expected.resize(500);
  expected.resize(600, 0);
  EXPECT_TRUE(Load(Docs()) == expected);
}

INSTANTIATE_TEST_SUITE_P(Tables, BlobStreamTest,
                         ::testing::Values(TBlobConfig{"Plain", 0, false, true},
                                           TBlobConfig{"Compressed", 9, false, false},
                                           TBlobConfig{"Encrypted", 0, true, false},
                                           TBlobConfig{"CompressedEncrypted", 6, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class BlobStreamModesTest : public BlobStreamFixture {
 protected:
  void SetUp() override {
    BlobStreamFixture::SetUp();
    MakeDocs({"Plain", 0, false, false});
  }
};

TEST_F(BlobStreamModesTest, WritingNeedsAnEditAndAWritableField) {
  TTableDataSet& docs = Docs();
  Store(docs, Bytes("hello"));
  for (const TBlobStreamMode mode : {TBlobStreamMode::bmWrite, TBlobStreamMode::bmReadWrite}) {
    try {
      Stream(docs, mode);
      ADD_FAILURE() << "a stream for writing opened in browse state";
    } catch (const EDatabaseError& error) {
      EXPECT_STREQ(error.what(), kNotEditing);
    }
  }
  EXPECT_EQ(Stream(docs, TBlobStreamMode::bmRead)->Size(), 5);  // reading works in any state
  docs.FieldByName("Data").SetReadOnly(true);
  docs.Edit();
  try {
    Stream(docs, TBlobStreamMode::bmWrite);
    ADD_FAILURE() << "a read-only field opened for writing";
  } catch (const EDatabaseError& error) {
    EXPECT_EQ(error.what(), std::string("Field 'Data' cannot be modified"));
  }
  EXPECT_EQ(Stream(docs, TBlobStreamMode::bmRead)->Size(), 5);
  try {
    Stream(docs, TBlobStreamMode::bmRead, "Id");
    ADD_FAILURE() << "a stream opened on an Integer field";
  } catch (const ETESSILEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), TESSIL_NOTABLOB);
  }
}

TEST_F(BlobStreamModesTest, WriteModeStartsEmptyAndReadModeWritesNothing) {
  TTableDataSet& docs = Docs();
  Store(docs, Bytes("hello"));
  docs.Edit();
  {
    auto reading = Stream(docs, TBlobStreamMode::bmRead);
    EXPECT_EQ(reading->Write("xyz", 3), 0);
    reading->SetSize(1);
    EXPECT_EQ(reading->Size(), 5);
  }
  EXPECT_EQ(Stream(docs, TBlobStreamMode::bmReadWrite)->Size(), 5);
  {
    auto writing = Stream(docs, TBlobStreamMode::bmWrite);
    EXPECT_EQ(writing->Size(), 0);
    EXPECT_EQ(writing->Seek(0, TStreamOrigin::soEnd), 0);
  }
  docs.Post();
  EXPECT_TRUE(Docs().FieldByName("Data").IsNull());
}

TEST_F(BlobStreamModesTest, StreamsOfOneEditShareTheValue) {
  TTableDataSet& docs = Docs();
  Store(docs, Bytes("old"));
  docs.Edit();
  Stream(docs, TBlobStreamMode::bmWrite)->Write("abc", 3);
  {
    auto second = Stream(docs, TBlobStreamMode::bmReadWrite);
    EXPECT_EQ(second->Size(), 3);  // the first stream's value, not the stored one
    second->Seek(0, TStreamOrigin::soEnd);
    second->Write("def", 3);
  }
  EXPECT_TRUE(Load(docs) == Bytes("abcdef"));
  EXPECT_TRUE(Load(Docs()) == Bytes("old"));  // nothing stored before the post
  docs.Post();
  EXPECT_TRUE(Load(Docs()) == Bytes("abcdef"));
}

// Every edit reads the value, then changes it while the reading stream is
// still open: the cursor must let the value go with each edit, or the 129th
// would find every one of its 128 open values taken.
TEST_F(BlobStreamModesTest, EditsLeaveNoValueOpen) {
  TTableDataSet& docs = Docs();
  for (int edit = 0; edit < 130; ++edit) {
    docs.Edit();
    auto reading = Stream(docs, TBlobStreamMode::bmRead);
    Stream(docs, TBlobStreamMode::bmWrite)->Write(&edit, sizeof edit);
    reading.reset();
    docs.Post();
  }
  int last = 0;
  ASSERT_EQ(Load(docs).size(), sizeof last);
  std::memcpy(&last, Load(docs).data(), sizeof last);
  EXPECT_EQ(last, 129);
}

TEST_F(BlobStreamModesTest, AnInsertedRecordTakesItsValueFromAStream) {
  TTableDataSet& docs = Docs();
  docs.Append();
  docs.FieldByName("Id").SetAsInteger(2);
  Stream(docs, TBlobStreamMode::bmWrite, "Notes")->Write("fresh", 5);
  docs.Post();
  TTableDataSet& reader = Docs();
  ASSERT_TRUE(reader.Locate("Id", TVariant(2)));
  EXPECT_EQ(reader.FieldByName("Notes").AsString(), "fresh");
  EXPECT_TRUE(reader.FieldByName("Data").IsNull());
}

TEST_F(BlobStreamModesTest, CancelForgetsTheChange) {
  TTableDataSet& docs = Docs();
  Store(docs, Bytes("kept"));
  docs.Edit();
  Stream(docs, TBlobStreamMode::bmWrite)->Write("lost", 4);
  docs.Cancel();
  EXPECT_TRUE(Load(docs) == Bytes("kept"));
  docs.Edit();  // a new edit opens the stored value again
  EXPECT_TRUE(Load(docs) == Bytes("kept"));
  docs.Cancel();
}

TEST_F(BlobStreamModesTest, StreamsThatOutliveTheirEditOrCursorDoNothing) {
  TTableDataSet& docs = Docs();
  Store(docs, Bytes("value"));
  docs.Edit();
  auto writing = Stream(docs, TBlobStreamMode::bmWrite);
  writing->Write("changed", 7);
  docs.Cancel();
  EXPECT_FALSE(writing->Opened());
  EXPECT_EQ(writing->Write("x", 1), 0);
  writing.reset();
  auto reading = Stream(docs, TBlobStreamMode::bmRead);
  docs.Close();
  EXPECT_FALSE(reading->Opened());
  EXPECT_EQ(reading->Size(), 0);
  reading.reset();
  docs.Open();
  EXPECT_TRUE(Load(docs) == Bytes("value"));
}

TEST_F(BlobStreamModesTest, WithoutARecordTheStreamStaysUnopened) {
  TTableDataSet& docs = Docs();
  docs.Delete();
  auto stream = Stream(docs, TBlobStreamMode::bmRead);
  EXPECT_FALSE(stream->Opened());
  uint8_t byte = 0;
  EXPECT_EQ(stream->Read(&byte, 1), 0);
  EXPECT_EQ(stream->Size(), 0);
  EXPECT_EQ(stream->Seek(5, TStreamOrigin::soBeginning), 0);
}

TEST_F(BlobStreamModesTest, AChangeIsNotifiedOnceTheStreamCloses) {
  TTableDataSet& docs = Docs();
  TField& data = docs.FieldByName("Data");
  int changes = 0;
  data.OnChange = [&changes](TField&) { ++changes; };
  docs.Edit();
  Stream(docs, TBlobStreamMode::bmRead)->Size();
  EXPECT_EQ(changes, 0);
  {
    auto stream = Stream(docs, TBlobStreamMode::bmReadWrite);
    stream->Write("ab", 2);
    EXPECT_EQ(changes, 0);
  }
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(docs.Modified());
  data.OnChange = [](TField&) { throw std::runtime_error("handler fails"); };
  EXPECT_NO_THROW(Stream(docs, TBlobStreamMode::bmWrite)->Write("c", 1));
  docs.Post();
  EXPECT_TRUE(Load(Docs()) == Bytes("c"));
}

TEST_F(BlobStreamModesTest, AFieldOfAnotherDataSetIsRefused) {
  TTableDataSet& docs = Docs();
  TTableDataSet& other = Docs();
  EXPECT_THROW(docs.CreateBlobStream(other.FieldByName("Data"), TBlobStreamMode::bmRead),
               EDatabaseError);
}

// The one-record dataset a trigger is shown: outside an edit a stream asked
// to write only reads; in an edit it writes into the caller's record, which
// the caller posts.
TEST_F(BlobStreamModesTest, TheOneRecordDataSetWritesOnlyInAnEdit) {
  Store(Docs(), Bytes("hello"));
  std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*database->DataDirectory());
  cursor->SetTableName("docs");
  cursor->OpenCursor();
  std::vector<uint8_t> record(cursor->RecordSize());
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  {
    TTESSILRecordDataSet shown;
    shown.SetRecord(*cursor, 1, record.data(), nullptr);
    shown.Open();
    {
      auto reading = Stream(shown, TBlobStreamMode::bmWrite);
      EXPECT_EQ(reading->Size(), 5);  // not emptied: it only reads
      EXPECT_EQ(reading->Write("x", 1), 0);
    }
    shown.Edit();
    Stream(shown, TBlobStreamMode::bmWrite)->Write("new", 3);
    shown.Post();
  }
  cursor->ModifyRecord(record.data());
  cursor->CloseCursor();
  EXPECT_TRUE(Load(Docs()) == Bytes("new"));
}

}  // namespace
}  // namespace tessil
