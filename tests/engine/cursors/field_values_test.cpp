// Field values put into and taken from a cursor's record buffer as the
// dataset layer does: Strings cut, trimmed and cased as stored, an empty
// String NULL, Booleans made 0 or 1, and a BLOB reference copied without
// its null flag.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "tests/engine/cursors/cursor_test_support.h"

namespace tessil {
namespace {

constexpr const char* kValues = "kinds";

class FieldValuesTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    TTableDefinition definition;
    definition.fields = {MakeField(1, "Id", kTypeInteger),
                         MakeField(2, "Name", kTypeString, 6),
                         MakeField(3, "Code", kTypeString, 4, kSubTypeFixedChar),
                         MakeField(4, "Upper", kTypeString, 6),
                         MakeField(5, "Flag", kTypeBoolean),
                         MakeField(6, "Memo", kTypeBlob, 0, kSubTypeMemo)};
    definition.fields[3].char_case = TCharCase::kUpper;
    definition.indexes = {MakeIndex("", {1}, true)};
    TDataDirectory& folder = OpenFolder(*session_);
    folder.CloseTableObject(folder.CreateTableObject(kValues, definition));
    cursor_ = TDataCursor::Create(folder);
    cursor_->SetTableName(kValues);
    cursor_->OpenCursor();
    record_.resize(cursor_->RecordSize());
  }
  void TearDown() override {
    cursor_.reset();
    TableTest::TearDown();
  }
  // The field's bytes as text up to the first zero; "NULL" for NULL.
  std::string Shown(uint32_t field) const {
    std::vector<uint8_t> value(cursor_->Field(field).stored_size);
    if (cursor_->GetFieldValue(field, record_.data(), value.data())) return "NULL";
    const auto* text = reinterpret_cast<const char*>(value.data());
    return std::string(text, strnlen(text, value.size()));
  }
  void SetText(uint32_t field, const std::string& text) {
    std::vector<uint8_t> value(cursor_->Field(field).stored_size + text.size() + 1);
    std::memcpy(value.data(), text.data(), text.size());
    cursor_->SetFieldValue(field, record_.data(), value.data());
  }

  std::unique_ptr<TDataCursor> cursor_;
  std::vector<uint8_t> record_;
};

TEST_F(FieldValuesTest, StringsAreStoredAsTheFieldSays) {
  struct TCase {
    uint32_t field;
    const char* given;
    const char* shown;
  };
  const TCase cases[] = {
      {2, "abc  ", "abc"},        // trailing blanks go
      {2, "abcdefgh", "abcdef"},  // cut at the field's size
      {2, "", "NULL"},            // an empty String is NULL
      {2, "   ", "NULL"},         // and so is one of blanks
      {3, "ab  ", "ab  "},        // fixed length keeps its blanks
      {4, "MixEd", "MIXED"},      // the field's letter case
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.given);
    SetText(test.field, test.given);
    EXPECT_EQ(Shown(test.field), test.shown);
  }
}

TEST_F(FieldValuesTest, ValuesRoundTripAndNullClearsThem) {
  const uint8_t yes[2] = {7, 0};
  cursor_->SetFieldValue(5, record_.data(), yes);
  uint8_t flag[2] = {};
  EXPECT_FALSE(cursor_->GetFieldValue(5, record_.data(), flag));
  EXPECT_EQ(flag[0], 1);  // any true value is stored as 1

  const int32_t id = 123456;
  cursor_->SetFieldValue(1, record_.data(), reinterpret_cast<const uint8_t*>(&id));
  EXPECT_EQ(GetIntegerField(cursor_->Field(1), record_.data()), id);
  cursor_->SetFieldValue(1, record_.data(), nullptr);
  EXPECT_TRUE(IsFieldNull(cursor_->Field(1), record_.data()));
  EXPECT_EQ(GetIntegerField(cursor_->Field(1), record_.data()), std::nullopt);
}

TEST_F(FieldValuesTest, ABlobReferenceIsCopiedWithoutItsNullFlag) {
  const TFieldDefinition& memo = cursor_->Field(6);
  std::vector<uint8_t> reference(memo.stored_size);
  std::iota(reference.begin(), reference.end(), uint8_t(1));
  cursor_->SetFieldValue(6, record_.data(), reference.data());
  EXPECT_TRUE(IsFieldNull(memo, record_.data()));
  std::vector<uint8_t> back(memo.stored_size);
  cursor_->GetFieldValue(6, record_.data(), back.data());
  EXPECT_EQ(back, reference);
}

}  // namespace
}  // namespace tessil
