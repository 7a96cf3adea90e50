/*
 * Round-trips tables through SaveToStream and LoadFromStream. The StreamTest helpers insert
 * every-type rows with memo notes, read a row's note back through the blob calls, and turn a
 * load's engine error into its code, 0 when the load succeeds. The tests check that values, notes
 * and, when asked, record ids survive a round trip; that a load pairs fields between different
 * definitions by name; and that cut or altered streams raise TESSIL_LOADSTREAMERROR with a message
 * naming the fault.
 */
#include <gtest/gtest.h>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/storage/record_prefix.h"
#include "tests/engine/cursors/import_export/transfer_test_support.h"

namespace tessil {
namespace {

class StreamTest : public TransferTest {
 protected:
  // Puts `text` into the Notes field of every row.
  static void InsertRowsWithNotes(TDataCursor& cursor, int32_t count) {
    std::vector<uint8_t> record(cursor.RecordSize());
    for (int32_t n = 1; n <= count; ++n) {
      FillEveryTypeRow(cursor, n, record.data());
      const std::string notes = Note(n);
      // Rows where Note(n) is empty, every fourth, get no blob written.
      if (!notes.empty()) {
        // The blob is opened and written on the record buffer, before the record is inserted.
        cursor.OpenBlob(14, record.data(), false, TBlobOpenMode::kReadWrite, true);
        cursor.WriteBlob(14, record.data(), false, uint32_t(notes.size()),
                         reinterpret_cast<const uint8_t*>(notes.data()), 0);
      }
      cursor.InsertRecord(record.data());
    }
  }
  static std::string Note(int32_t n) {
    // Note(1) is 97 copies of 'b' and Note(3) 291 copies of 'd'; multiples of 4 get an empty note.
    return n % 4 == 0 ? "" : std::string(n * 97, char('a' + n % 26));
  }
  static std::string NotesOf(TDataCursor& cursor, std::vector<uint8_t>& record) {
    // OpenBlob returns the blob's size, which sizes the string that ReadBlob fills from offset 0.
    const int32_t size = cursor.OpenBlob(14, record.data(), false, TBlobOpenMode::kRead, false);
    std::string value(size_t(size), '\0');
    cursor.ReadBlob(14, record.data(), false, uint32_t(size),
                    reinterpret_cast<uint8_t*>(value.data()), 0);
    cursor.CloseBlob(14, record.data(), false);
    return value;
  }
  static uint16_t LoadError(TDataCursor& cursor, std::span<const uint8_t> stream,
                            std::string* message = nullptr) {
    // Only engine errors are caught; any other exception passes on to the test.
    try {
      cursor.LoadFromStream(stream, false, false);
    } catch (const ETESSILEngineError& error) {
      if (message != nullptr) *message = error.what();
      return error.ErrorCode();
    }
    return 0;
  }
};

TEST_F(StreamTest, SaveThenLoadKeepsValuesBlobsAndIdentity) {
  TDataCursor& source = Create("source", EveryTypeTable());
  InsertRowsWithNotes(source, 25);
  // Gaps in the RecordIDs show whether the identity is kept.
  std::vector<uint8_t> record(source.RecordSize());
  source.MoveToBeginning();
  source.GetNextRecord(record.data());
  // Deleting the first row, n = 1, leaves a gap in the source's RecordIDs.
  source.DeleteRecord(record.data());
  int progress_calls = 0;
  source.SetCallbacks({.progress = [&](int) { ++progress_calls; }});
  for (const bool identity : {true, false}) {
    SCOPED_TRACE(identity ? "with identity" : "without");
    const std::vector<uint8_t> stream = source.SaveToStream(identity, true);
    EXPECT_GT(progress_calls, 0);
    TDataCursor& target = Create("target", EveryTypeTable());
    target.LoadFromStream(stream, identity, false);
    ExpectSameValues(source, target);
    auto want = Records(source);
    auto got = Records(target);
    ASSERT_EQ(got.size(), want.size());
    for (size_t r = 0; r < want.size(); ++r) {
      // With identity each RecordID matches the source's; without it every one differs, the gap
      // left by the deleted row being what tells them apart.
      EXPECT_EQ(LoadLE<int32_t>(got[r].data() + kRecordIDOffset) ==
                    LoadLE<int32_t>(want[r].data() + kRecordIDOffset),
                identity);
      // Sequence numbers start at 1; the row is read again so that its blob can be opened.
      target.GotoSequenceNumber(int32_t(r + 1));
      target.GetCurrentRecord(got[r].data());
      // Row r of the target is source row r + 2, because row 1 was deleted: r = 2 gives n = 4 and
      // an empty note.
      EXPECT_EQ(NotesOf(target, got[r]), Note(int32_t(r + 2)));
    }
    target.CloseCursor();
  }
}

TEST_F(StreamTest, LoadConvertsToWiderFieldsAndSkipsMissingOnes) {
  TTableDefinition narrow;
  narrow.fields = {MakeField(1, "Id", kTypeSmallInt), MakeField(2, "Name", kTypeString, 8),
                   MakeField(3, "Extra", kTypeInteger), MakeField(4, "Day", kTypeDate)};
  TDataCursor& source = Create("narrow", narrow);
  std::vector<uint8_t> record(source.RecordSize());
  for (int16_t n = 1; n <= 5; ++n) {
    source.InitRecord(record.data());
    SetIntegerField(source.Field(1), record.data(), -n);
    SetStringField(source.Field(2), record.data(), "n" + std::to_string(n), 0);
    SetIntegerField(source.Field(3), record.data(), n * 100);
    SetIntegerField(source.Field(4), record.data(), DayNumber({2020, 1, n}));
    source.InsertRecord(record.data());
  }
  TTableDefinition wide;
  wide.fields = {MakeField(1, "ID", kTypeLargeInt), MakeField(2, "Name", kTypeString, 30),
                 MakeField(3, "Day", kTypeTimestamp), MakeField(4, "Other", kTypeInteger)};
  wide.fields[3].default_value = "42";
  TDataCursor& target = Create("wide", wide);
  // Fields are paired by name: Day moves from fourth place to third and becomes a timestamp, Extra
  // has no match and is skipped, and Other keeps its default 42.
  target.LoadFromStream(source.SaveToStream(false, false), false, false);
  const auto rows = Records(target);
  ASSERT_EQ(rows.size(), 5u);
  for (int64_t n = 1; n <= 5; ++n) {
    const uint8_t* row = rows[size_t(n - 1)].data();
    EXPECT_EQ(GetIntegerField(target.Field(1), row), -n);
    EXPECT_EQ(GetStringField(target.Field(2), row), "n" + std::to_string(n));
    EXPECT_EQ(GetFloatField(target.Field(3), row),
              double(DayNumber({2020, 1, int(n)})) * kMillisecondsPerDay);
    EXPECT_EQ(GetIntegerField(target.Field(4), row), 42);
  }
}

TEST_F(StreamTest, DamagedStreamsRaiseTheLoadError) {
  TDataCursor& source = Create("source", EveryTypeTable());
  InsertRowsWithNotes(source, 3);
  const std::vector<uint8_t> stream = source.SaveToStream(false, false);
  // Every cut: a clean error or, at a record boundary, fewer records.
  for (size_t size = 1; size < stream.size(); size += std::max<size_t>(1, stream.size() / 40)) {
    // About forty cuts at least one byte apart; each must either load fewer records without error
    // or raise TESSIL_LOADSTREAMERROR, nothing else.
    TDataCursor& target = Create("target", EveryTypeTable());
    const uint16_t code = LoadError(target, std::span(stream).first(size));
    EXPECT_TRUE(code == 0 || code == TESSIL_LOADSTREAMERROR) << size << ": " << code;
    target.CloseCursor();
  }
  struct TCase {
    size_t at;
    uint8_t value;
    const char* message;
  };
  const TCase cases[] = {
      {0, 0x55, "Invalid signature in stream data"},
      {25, 0x7F, "Invalid field count in stream data"},
      // No fields: the records that follow would take no bytes each.
      {24, 0x00, "Invalid field count in stream data"},
      {26, 0xEE, "Invalid field definitions in stream data"},
  };
  for (const TCase& test : cases) {
    // Each case overwrites one byte of an intact copy and checks the message as well as the code.
    std::vector<uint8_t> bad = stream;
    bad[test.at] = test.value;
    TDataCursor& target = Create("target", EveryTypeTable());
    std::string message;
    EXPECT_EQ(LoadError(target, bad, &message), TESSIL_LOADSTREAMERROR);
    EXPECT_NE(message.find(test.message), std::string::npos) << message;
    target.CloseCursor();
  }
  TDataCursor& target = Create("target", EveryTypeTable());
  std::string message;
  // A stream of only 20 bytes fails on the engine version; an empty one loads nothing and raises
  // no error.
  EXPECT_EQ(LoadError(target, std::span(stream).first(20), &message), TESSIL_LOADSTREAMERROR);
  EXPECT_NE(message.find("Invalid engine version number in stream data"), std::string::npos);
  EXPECT_EQ(LoadError(target, {}), 0);
}

}  // namespace
}  // namespace tessil
