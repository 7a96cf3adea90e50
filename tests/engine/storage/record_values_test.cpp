/*
 * Tests the routines that write and read single field values inside a raw record buffer. The
 * fixture builds one field per row of its kinds table and sizes a zeroed buffer with RecordLayout.
 * Each test stores values through the typed setters and reads them back through the getters,
 * FieldValueText or FieldBytes.
 */
#include "engine/storage/record_values.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "consts/data_types.h"
#include "engine/core/coding.h"
#include "engine/core/date_time.h"
#include "engine/core/engine_error.h"
#include "engine/storage/record_prefix.h"

namespace tessil {
namespace {

// One field of every type, laid out as a table would be.
class RecordValuesTest : public ::testing::Test {
 protected:
  // Field numbers and names follow the order of kinds: F1 is the 8-byte String, F2 the fixed-char
  // String and F15 the LargeInt.
  RecordValuesTest() {
    const struct {
      uint8_t type;
      uint16_t size;
      uint8_t sub_type;
    } kinds[] = {
        {kTypeString, 8, 0},   {kTypeString, 6, kSubTypeFixedChar},
        {kTypeDate, 0, 0},     {kTypeBlob, 0, kSubTypeMemo},
        {kTypeBoolean, 0, 0},  {kTypeSmallInt, 0, 0},
        {kTypeInteger, 0, 0},  {kTypeFloat, 0, 0},
        {kTypeBcd, 0, 0},      {kTypeBytes, 4, 0},
        {kTypeTime, 0, 0},     {kTypeTimestamp, 0, 0},
        {kTypeWord, 0, 0},     {kTypeVarBytes, 3, 0},
        {kTypeLargeInt, 0, 0},
    };
    for (const auto& kind : kinds) {
      TFieldDefinition field;
      field.field_number = static_cast<uint16_t>(fields_.size() + 1);
      field.name = "F" + std::to_string(field.field_number);
      field.data_type = kind.type;
      field.declared_size = kind.size;
      field.sub_type = kind.sub_type;
      fields_.push_back(field);
    }
    // resize zero-fills the buffer, and NullsZeroTheirBytes relies on that when it checks every
    // byte at the end.
    record_.resize(RecordLayout(fields_));
  }
  // sub_type defaults to 0, so Field(kTypeString) yields the 8-byte plain String and never the
  // fixed-char one. A kind that is not in the table throws logic_error, which fails the calling
  // test.
  const TFieldDefinition& Field(uint8_t type, uint8_t sub_type = 0) const {
    for (const TFieldDefinition& field : fields_) {
      if (field.data_type == type && field.sub_type == sub_type) return field;
    }
    throw std::logic_error("no such field");
  }

  std::vector<TFieldDefinition> fields_;
  std::vector<uint8_t> record_;
};

TEST_F(RecordValuesTest, NumbersRoundTripInTheirWidths) {
  struct Case {
    uint8_t type;
    int64_t value;
    int64_t read_back;
  };
  // read_back differs from value only for Boolean, where 255 reads back as 1. The Date row pins
  // the day number of 2026-12-15 at 739965.
  const Case cases[] = {
      {kTypeSmallInt, -32768, -32768},
      {kTypeSmallInt, 32767, 32767},
      {kTypeWord, 65535, 65535},
      {kTypeInteger, -2'000'000'000, -2'000'000'000},
      {kTypeLargeInt, INT64_MIN, INT64_MIN},
      {kTypeBoolean, 255, 1},
      {kTypeBoolean, 0, 0},
      {kTypeDate, DayNumber({2026, 12, 15}), 739965},
      {kTypeTime, 86'399'999, 86'399'999},
  };
  for (const Case& c : cases) {
    const TFieldDefinition& field = Field(c.type);
    SetIntegerField(field, record_.data(), c.value);
    EXPECT_EQ(GetIntegerField(field, record_.data()), c.read_back) << int(c.type);
  }
  SetFloatField(Field(kTypeFloat), record_.data(), -0.125);
  EXPECT_EQ(GetFloatField(Field(kTypeFloat), record_.data()), -0.125);
  // A timestamp counts milliseconds from day 0, so that day number times kMillisecondsPerDay plus
  // 1234 prints as midnight plus 1.234 seconds.
  const double stamp = DayNumber({1999, 12, 31}) * double(kMillisecondsPerDay) + 1234;
  SetFloatField(Field(kTypeTimestamp), record_.data(), stamp);
  EXPECT_EQ(FieldValueText(Field(kTypeTimestamp), record_.data()), "1999-12-31 00:00:01.234");
  EXPECT_EQ(FieldValueText(Field(kTypeDate), record_.data()), "2026-12-15");
}

// A damaged file may hold any double where a timestamp belongs: the ones no
// date can hold print as the number they are, without undefined behaviour.
TEST_F(RecordValuesTest, ImpossibleTimestampsPrintAsSuch) {
  // Non-finite values and values beyond any date print as "invalid timestamp" followed by the
  // double's own text. -1 still converts, to one millisecond before day 0, so day 0 begins at
  // 0000-12-31 00:00; three million days still prints too.
  const struct {
    double stored;
    const char* text;
  } cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), "invalid timestamp nan"},
      {std::numeric_limits<double>::infinity(), "invalid timestamp inf"},
      {-1e300, "invalid timestamp -1e+300"},
      {1e18, "invalid timestamp 1e+18"},
      {-1, "0000-12-30 23:59:59.999"},  // the last millisecond before day 0
      {3e6 * kMillisecondsPerDay + 1, "8214-09-21 00:00:00.001"},
  };
  for (const auto& c : cases) {
    SetFloatField(Field(kTypeTimestamp), record_.data(), c.stored);
    EXPECT_EQ(FieldValueText(Field(kTypeTimestamp), record_.data()), c.text) << c.stored;
  }
}

TEST_F(RecordValuesTest, StringsAreTrimmedCasedCutAndEmptyIsNull) {
  // This is a copy, so the upper-case setting leaves the fixture's field unchanged for the later
  // steps.
  TFieldDefinition upper = Field(kTypeString);
  upper.char_case = TCharCase::kUpper;
  // The trailing blank is trimmed before upper-casing, while the fixed-char field below keeps it.
  SetStringField(upper, record_.data(), "abc ", 0);
  EXPECT_EQ(GetStringField(upper, record_.data()), "ABC");
  const TFieldDefinition& fixed = Field(kTypeString, kSubTypeFixedChar);
  SetStringField(fixed, record_.data(), "abc ", 0);
  EXPECT_EQ(GetStringField(fixed, record_.data()), "abc ");
  // Empty text and text of only blanks both read back as no value.
  SetStringField(upper, record_.data(), "", 0);
  EXPECT_FALSE(GetStringField(upper, record_.data()).has_value());
  SetStringField(upper, record_.data(), "   ", 0);
  EXPECT_FALSE(GetStringField(upper, record_.data()).has_value());
  // 8 bytes of room: a two-byte character never gets split at the end.
  const TFieldDefinition& plain = Field(kTypeString);
  // Seven bytes plus the two-byte é make nine, one more than the room, so the whole é is dropped;
  // "café" at five bytes fits.
  SetStringField(plain, record_.data(), "abcdefg\xC3\xA9", 0);
  EXPECT_EQ(GetStringField(plain, record_.data()), "abcdefg");
  SetStringField(plain, record_.data(), "caf\xC3\xA9", 0);
  EXPECT_EQ(GetStringField(plain, record_.data()), "caf\xC3\xA9");
}

// A String never keeps trailing blanks, also when the cut to the field's
// size or a zero byte ends the text just after some: the same text stored
// two ways would otherwise compare and key differently.
TEST_F(RecordValuesTest, StringsCutShortKeepNoTrailingBlanks) {
  // With 8 bytes of room, "abc     defgh" and "ab      x" are cut inside their blanks, the zero
  // byte stops "abc \0def" after a blank, and é cannot follow "abcdef ". Each then loses its
  // trailing blanks. Eight leading blanks leave nothing, which reads as null.
  const std::pair<std::string_view, const char*> kCases[] = {
      {"abc     defgh", "abc"},
      {"ab      x", "ab"},
      {std::string_view("abc \0def", 8), "abc"},
      {"abcdef \xC3\xA9", "abcdef"},
      {"        xyz", nullptr},
  };
  const TFieldDefinition& plain = Field(kTypeString);  // 8 bytes of room
  for (const auto& [text, stored] : kCases) {
    SCOPED_TRACE(std::string(text));
    SetStringField(plain, record_.data(), text, 0);
    if (stored == nullptr) {
      EXPECT_FALSE(GetStringField(plain, record_.data()).has_value());
    } else {
      EXPECT_EQ(GetStringField(plain, record_.data()), stored);
    }
  }
}

// Each field is filled with 0xAB over its stored_size so that it is not null, then nulled; after
// that it must read as null and give no text.
TEST_F(RecordValuesTest, NullsZeroTheirBytes) {
  for (const TFieldDefinition& field : fields_) {
    SetFieldBytes(field, record_.data(), std::vector<uint8_t>(field.stored_size, 0xAB));
    EXPECT_FALSE(IsFieldNull(field, record_.data()));
    SetFieldNull(field, record_.data());
    EXPECT_TRUE(IsFieldNull(field, record_.data())) << field.name;
    EXPECT_FALSE(FieldValueText(field, record_.data()).has_value());
  }
  // Nulling zeroed every byte the fields had filled, so the whole record is zero again.
  EXPECT_TRUE(std::all_of(record_.begin(), record_.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(RecordValuesTest, BcdBytesAndText) {
  const TFieldDefinition& bcd = Field(kTypeBcd);
  // "-123.45" stores five digits, then the sign bit with two places, then the digits packed two
  // per byte, high nibble first, with the odd last digit padded by a zero nibble.
  ASSERT_TRUE(SetBcdField(bcd, record_.data(), "-123.45"));
  const std::span<const uint8_t> bytes = FieldBytes(bcd, record_.data());
  EXPECT_EQ(bytes[0], 5);         // digits
  EXPECT_EQ(bytes[1], 0x80 | 2);  // negative, two places
  EXPECT_EQ(bytes[2], 0x12);
  EXPECT_EQ(bytes[3], 0x34);
  EXPECT_EQ(bytes[4], 0x50);
  // Text reads back exactly, scale included: "-7.000" keeps its zeros and "0.05" its leading zero.
  for (const char* text : {"0", "0.05", "42", "-7.000", "12345678901234567890.123456789"}) {
    ASSERT_TRUE(SetBcdField(bcd, record_.data(), text));
    EXPECT_EQ(GetBcdField(bcd, record_.data()), text);
  }
  // Text with a letter, or 65 digits, makes SetBcdField return false.
  EXPECT_FALSE(SetBcdField(bcd, record_.data(), "12a"));
  EXPECT_FALSE(SetBcdField(bcd, record_.data(), std::string(65, '9')));
}

TEST_F(RecordValuesTest, PseudoFieldsAreReadFromThePrefixOnly) {
  // The record id is a little-endian int32 in the record prefix, outside every field.
  StoreLE<int32_t>(record_.data() + kRecordIDOffset, 77);
  EXPECT_EQ(GetIntegerField(RecordIDField(), record_.data()), 77);
  EXPECT_FALSE(IsFieldNull(RecordHashField(), record_.data()));
  // Pseudo fields are read-only: setting the id throws and leaves 77 in place.
  EXPECT_THROW(SetIntegerField(RecordIDField(), record_.data(), 5), ETESSILEngineError);
  EXPECT_EQ(GetIntegerField(RecordIDField(), record_.data()), 77);
}

}  // namespace
}  // namespace tessil
