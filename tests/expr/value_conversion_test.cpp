// ConvertValue between the field types in place, and AssignValue between
// nodes: what converts, what fails (and leaves zeros), and the byte types.
#include "expr/value_conversion.h"

#include <gtest/gtest.h>

#include <array>

#include "evaluation_test_util.h"

namespace tessil::test {
namespace {

using TBuffer = std::array<uint8_t, kConvertedValueSize>;

TBuffer BufferOf(const TTestField& field) {
  // The buffer is zero-filled first, so the bytes beyond the field's own stay zero for the
  // conversion.
  TBuffer buffer{};
  std::copy(field.bytes.begin(), field.bytes.end(), buffer.begin());
  return buffer;
}

// The converted value as ValueText shows it, or "fails" (checking that the
// buffer was zeroed).
std::string Converted(const TTestField& from, uint8_t type, uint32_t size, uint8_t scale = 0) {
  TBuffer buffer = BufferOf(from);
  // For strings the size counts one byte beyond the text, for its terminator.
  const uint32_t from_size = from.data_type == kTypeString
                                 ? static_cast<uint32_t>(from.bytes.size() + 1)
                                 : static_cast<uint32_t>(from.bytes.size());
  if (!ConvertValue({from.data_type, from_size, from.scale}, buffer, {type, size, scale})) {
    // A failed conversion must zero the larger of the source and target sizes, so no part of a
    // partial result is left behind.
    const bool zeroed = std::all_of(buffer.begin(), buffer.begin() + std::max(from_size, size),
                                    [](uint8_t byte) { return byte == 0; });
    return zeroed ? "fails" : "fails without zeroing";
  }
  // On success, the target-size bytes are copied into a fresh node of the target type so that
  // ValueText can format them.
  TExpToken node;
  node.data_type = type;
  node.size = size;
  node.scale = scale;
  node.Reserve(kMinDataCapacity);
  std::copy_n(buffer.begin(), size, node.Data());
  return ValueText(node);
}

TEST(ConvertValue, FromText) {
  // Integer targets refuse fractional text and values beyond their type, and Word refuses
  // negatives. BCD at scale 2 rounds 1.23456 to 1.23 but refuses exponent form. A four-byte string
  // keeps three bytes plus the terminator, and in the multibyte case it drops a character rather
  // than cutting its bytes apart, keeping only "Gr". A BLOB target fails.
  const struct {
    const char* text;
    uint8_t type;
    uint32_t size;
    uint8_t scale;
    const char* result;
  } cases[] = {
      {"123", kTypeInteger, 4, 0, "Integer 123"},
      {"12.5", kTypeInteger, 4, 0, "fails"},
      {" 7 ", kTypeSmallInt, 2, 0, "SmallInt 7"},
      {"40000", kTypeSmallInt, 2, 0, "fails"},
      {"65535", kTypeWord, 2, 0, "Word 65535"},
      {"-1", kTypeWord, 2, 0, "fails"},
      {"-9223372036854775808", kTypeLargeInt, 8, 0, "LargeInt -9223372036854775808"},
      {"2.5e3", kTypeFloat, 8, 0, "Float 2500"},
      {"abc", kTypeFloat, 8, 0, "fails"},
      {"1.23456", kTypeBcd, 34, 2, "BCD 1.23"},
      {"1e3", kTypeBcd, 34, 2, "fails"},
      {"TRUE", kTypeBoolean, 2, 0, "TRUE"},
      {"no", kTypeBoolean, 2, 0, "fails"},
      {"2004-02-29", kTypeDate, 4, 0, "Date 2004-02-29"},
      {"13:05", kTypeTime, 4, 0, "Time 13:05"},
      {"2004-02-29 13:05", kTypeTimestamp, 8, 0, "Timestamp 2004-02-29 13:05"},
      {"abcdef", kTypeString, 4, 0, "String 'abc'"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       kTypeString, 4, 0, "String 'Gr'"},
      {"abc", kTypeBlob, 8, 0, "fails"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Converted(TextField("x", c.text), c.type, c.size, c.scale), c.result);
  }
}

TEST(ConvertValue, BetweenNumbersDatesAndBooleans) {
  // Floats to integers truncate toward zero (3.99 gives 3, -3.99 gives -3), and out-of-range
  // values fail. Zero gives FALSE and nonzero gives TRUE. A string needs room for the terminator,
  // so -300 fits in 5 bytes but not in 4. Day number 0 cannot be written as a date, a date does
  // not convert to Integer, 90,000,000 ms is past a day's 86,400,000 and cannot become a
  // timestamp, a timestamp keeps only its time of day (5 ms), and a negative timestamp fails.
  const struct {
    TTestField from;
    uint8_t type;
    uint32_t size;
    uint8_t scale;
    const char* result;
  } cases[] = {
      {RealField("x", 3.99), kTypeInteger, 4, 0, "Integer 3"},
      {RealField("x", -3.99), kTypeInteger, 4, 0, "Integer -3"},
      {RealField("x", 1e20), kTypeLargeInt, 8, 0, "fails"},
      {RealField("x", 2.5), kTypeBcd, 34, 1, "BCD 2.5"},
      {RealField("x", 0.125), kTypeString, 10, 0, "String '0.125'"},
      {RealField("x", 0), kTypeBoolean, 2, 0, "FALSE"},
      {IntegerField("x", 5), kTypeBoolean, 2, 0, "TRUE"},
      {IntegerField("x", 5'000'000'000, kTypeLargeInt), kTypeInteger, 4, 0, "fails"},
      {IntegerField("x", 5'000'000'000, kTypeLargeInt), kTypeFloat, 8, 0, "Float 5000000000"},
      {IntegerField("x", -300, kTypeSmallInt), kTypeString, 5, 0, "String '-300'"},
      {IntegerField("x", -300, kTypeSmallInt), kTypeString, 4, 0, "fails"},
      {IntegerField("x", 1, kTypeBoolean), kTypeString, 6, 0, "String 'True'"},
      {IntegerField("x", 1, kTypeBoolean), kTypeFloat, 8, 0, "Float 1"},
      {IntegerField("x", 1, kTypeBoolean), kTypeBcd, 34, 0, "BCD 1"},
      {BcdField("x", "-12.345", 3), kTypeInteger, 4, 0, "Integer -12"},
      {BcdField("x", "-12.345", 3), kTypeString, 10, 0, "String '-12.345'"},
      {BcdField("x", "-12.345", 3), kTypeBcd, 34, 1, "BCD -12.345"},
      {IntegerField("x", DayNumber({2004, 2, 29}), kTypeDate), kTypeTimestamp, 8, 0,
       "Timestamp 2004-02-29 00:00"},
      {IntegerField("x", DayNumber({2004, 2, 29}), kTypeDate), kTypeString, 11, 0,
       "String '2004-02-29'"},
      {IntegerField("x", 0, kTypeDate), kTypeString, 11, 0, "fails"},
      {IntegerField("x", DayNumber({2004, 2, 29}), kTypeDate), kTypeInteger, 4, 0, "fails"},
      {IntegerField("x", 5 * 3'600'000, kTypeTime), kTypeString, 9, 0, "String '05:00'"},
      {IntegerField("x", 90'000'000, kTypeTime), kTypeTimestamp, 8, 0, "fails"},
      {RealField("x", DayNumber({2004, 2, 29}) * 86'400'000.0 + 5, kTypeTimestamp), kTypeTime, 4, 0,
       "Time 00:00:00.005"},
      {RealField("x", -1, kTypeTimestamp), kTypeDate, 4, 0, "fails"},
  };
  for (const auto& c : cases) {
    // The trace shows the source and target type codes, since the cases have no text of their own.
    SCOPED_TRACE(std::to_string(c.from.data_type) + " to " + std::to_string(c.type));
    EXPECT_EQ(Converted(c.from, c.type, c.size, c.scale), c.result);
  }
}

TEST(ConvertValue, ByteTypesCopyRawBytes) {
  // Byte types copy memory unchanged: 0x0102 stored as Integer gives 0x02 then 0x01, low byte
  // first.
  TBuffer buffer = BufferOf(IntegerField("x", 0x0102));
  ASSERT_TRUE(ConvertValue({kTypeInteger, 4, 0}, buffer, {kTypeBytes, 2, 0}));
  EXPECT_EQ(buffer[0], 0x02);
  EXPECT_EQ(buffer[1], 0x01);
  buffer = BufferOf(TextField("x", "ab"));
  // The three bytes of "ab" and its terminator go into five VarBytes bytes, and the rest stays
  // zero from the buffer.
  ASSERT_TRUE(ConvertValue({kTypeString, 3, 0}, buffer, {kTypeVarBytes, 5, 0}));
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 5), std::string("ab\0\0\0", 5));
  buffer = BufferOf({"x", kTypeBytes, 0, 4, 0, {7, 0, 0, 0}, false});
  ASSERT_TRUE(ConvertValue({kTypeBytes, 4, 0}, buffer, {kTypeInteger, 4, 0}));
  EXPECT_EQ(buffer[0], 7);
  // Raw bytes can be read as an Integer, but a BLOB target is refused.
  EXPECT_FALSE(ConvertValue({kTypeBytes, 4, 0}, buffer, {kTypeBlob, 8, 0}));
}

// AssignValue keeps the target's declared size; BLOBs are copied as bytes.
TEST(AssignValue, IntoNodesOfOtherTypes) {
  // The string target keeps its size of 5, so the nine-character memo is cut to "long" plus the
  // terminator.
  TExpToken target;
  target.data_type = kTypeString;
  target.size = 5;
  TExpToken source;
  source.data_type = kTypeBlob;
  source.sub_type = kSubTypeMemo;
  StoreBlob(source, "long memo");
  AssignValue(target, source);
  EXPECT_EQ(ValueText(target), "String 'long'");
  EXPECT_EQ(target.size, 5u);

  TExpToken blob;
  blob.data_type = kTypeBlob;
  TExpToken integer;
  integer.data_type = kTypeInteger;
  StoreInteger(integer, 258);
  // A BLOB target takes the source's size: Integer 258 gives 4 bytes, whose second byte is 1.
  AssignValue(blob, integer);
  EXPECT_EQ(blob.size, 4u);
  EXPECT_EQ(blob.Data()[1], 1);

  TExpToken date;
  date.data_type = kTypeDate;
  date.size = 4;
  TExpToken text;
  text.data_type = kTypeString;
  StoreText(text, "soon");
  // Text that does not read as a date makes the target null instead of raising an error, and a
  // null source likewise leaves the Integer target null.
  AssignValue(date, text);
  EXPECT_TRUE(date.is_null);
  text.is_null = true;
  AssignValue(integer, text);
  EXPECT_TRUE(integer.is_null);
}

}  // namespace
}  // namespace tessil::test
