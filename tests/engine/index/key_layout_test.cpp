// Keys: the bytes BuildKey writes for every type, that they sort by value
// byte by byte, and CompareKeys for descending fields, case-insensitive
// indexes, locales, RecordID suffixes, partial lengths and full-text keys.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/storage/record_values.h"
#include "tests/engine/index/test_index_table.h"

namespace tessil {
namespace {

// Locale ID handed both to EveryType as the table locale and to SetStringField when a
// German-sorted string is stored.
constexpr uint32_t kGerman = 0x0407;

// One field of every indexable type, field n indexed alone by index n.
TTableDefinition EveryType(uint32_t locale = 0) {
  TTableDefinition definition;
  // Field positions in this list are zero-based (S is position 0), while field and index numbers
  // start at 1, so index n always covers position n - 1.
  definition.fields = {
      MakeField(1, "S", kTypeString, 10), MakeField(2, "D", kTypeDate),
      MakeField(3, "B", kTypeBoolean),    MakeField(4, "SI", kTypeSmallInt),
      MakeField(5, "I", kTypeInteger),    MakeField(6, "F", kTypeFloat),
      MakeField(7, "BC", kTypeBcd),       MakeField(8, "BY", kTypeBytes, 3),
      MakeField(9, "T", kTypeTime),       MakeField(10, "TS", kTypeTimestamp),
      MakeField(11, "W", kTypeWord),      MakeField(12, "L", kTypeLargeInt),
  };
  for (uint16_t n = 1; n <= definition.fields.size(); ++n) {
    definition.indexes.push_back(MakeIndex(("By" + std::to_string(n)).c_str(), {n}, true));
  }
  // Zero leaves the default locale, under which CompareKeys agrees with plain byte order in the
  // sort test below.
  definition.attributes.locale_id = locale;
  return definition;
}

// Sets field `field` from text in its type's terms; "null" leaves it NULL.
void SetValue(const TFieldDefinition& field, uint8_t* record, const std::string& text) {
  // The field stays as Record left it: NULL, so its key is the zero flag byte followed by zeros.
  if (text == "null") return;
  switch (field.data_type) {
    case kTypeString:
      SetStringField(field, record, text, 0);
      break;
    case kTypeFloat:
    case kTypeTimestamp:
      // A Timestamp is set as a double like a Float, and it sorts with the same byte layout in the
      // sort test.
      SetFloatField(field, record, std::stod(text));
      break;
    case kTypeBcd:
      // The ASSERT only leaves this function, so the calling test goes on building a key from the
      // unset field.
      ASSERT_TRUE(SetBcdField(field, record, text)) << text;
      break;
    case kTypeBytes:
      SetFieldBytes(field, record, std::vector<uint8_t>(text.begin(), text.end()));
      break;
    default:
      // Date, Boolean, SmallInt, Integer, Time, Word and LargeInt all take whole numbers; stoll
      // throws on text that is not one.
      SetIntegerField(field, record, std::stoll(text));
      break;
  }
}

class KeyLayoutTest : public testing::Test {
 protected:
  // Builds a fresh all-NULL record for RecordID `id`, sets one field and returns index `index`'s
  // key for it; `field` is the zero-based position.
  TKeyBytes KeyOf(uint8_t index, size_t field, const std::string& value, int32_t id = 1) {
    std::vector<uint8_t> record = table_.Record(id);
    SetValue(table_.Field(field), record.data(), value);
    return table_.Key(index, record);
  }

  // No folder is given, so both files live in the memory registry and are deleted when the fixture
  // ends.
  TIndexTestTable table_{EveryType()};
};

TEST_F(KeyLayoutTest, IntegersGetTheFlagByteAndBigEndianWithTheSignBitInverted) {
  struct Case {
    uint8_t index;
    const char* value;
    TKeyBytes key;
  };
  // Worked layouts: Integer -1 is 0xFFFFFFFF, and flipping the sign bit gives 7F FF FF FF after
  // the 0x01 flag. Word 258 is the unsigned 01 02. A negative Float inverts every bit, so -2 (C0
  // 00 ...) becomes 3F FF .... BCD 1.5 is stored as 15000 ten-thousandths. The size-10 string
  // takes 11 bytes after its flag.
  const Case cases[] = {
      {5, "-1", {0x01, 0x7F, 0xFF, 0xFF, 0xFF}},
      {5, "0", {0x01, 0x80, 0x00, 0x00, 0x00}},
      {5, "1", {0x01, 0x80, 0x00, 0x00, 0x01}},
      {5, "null", {0x00, 0x00, 0x00, 0x00, 0x00}},
      {4, "-2", {0x01, 0x7F, 0xFE}},
      {11, "258", {0x01, 0x01, 0x02}},
      {3, "1", {0x01, 0x00, 0x01}},
      {12, "-1", {0x01, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {6, "0", {0x01, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {6, "-2", {0x01, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},  // ~C000...
      {7, "1.5", {0x01, 0x80, 0, 0, 0, 0, 0, 0x3A, 0x98}},                // 15000
      {1, "Ab", {0x01, 'A', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Both the index number and its field position come from c.index because of the one-to-one
    // layout.
    EXPECT_EQ(KeyOf(c.index, c.index - 1u, c.value), c.key) << int(c.index) << " " << c.value;
  }
}

TEST_F(KeyLayoutTest, KeysOfEveryTypeSortByValueByteByByte) {
  struct Case {
    uint8_t index;
    std::vector<std::string> ascending;
  };
  const Case cases[] = {
      {1, {"null", "", "A", "AB", "B", "a", "\xC3\xA4"}},  // "" stores NULL
      {2, {"null", "-1", "0", "738000"}},
      {3, {"null", "0", "1"}},
      {4, {"null", "-32768", "-1", "0", "1", "32767"}},
      {5, {"null", "-2147483648", "-5", "0", "7", "2147483647"}},
      {6, {"null", "-inf", "-1e300", "-2.5", "-1e-300", "0", "1e-300", "2.5", "1e300", "inf"}},
      {7,
       {"null", "-922337203685477.5808", "-12345.6789", "-1", "-0.00005", "0", "0.00005", "1.5",
        "99999999"}},
      {8, {"null", "AAA", "AAB", "B\xFF\x01"}},
      {9, {"null", "0", "1000", "86399999"}},
      {10, {"null", "-1e15", "-0.5", "0", "3.75", "1e15"}},
      {11, {"null", "0", "1", "255", "256", "65535"}},
      {12, {"null", "-9223372036854775808", "-1", "0", "1", "9223372036854775807"}},
  };
  for (const Case& c : cases) {
    for (size_t i = 1; i < c.ascending.size(); ++i) {
      const std::string& low = c.ascending[i - 1];
      const std::string& high = c.ascending[i];
      // Keys are built from neighbouring values only; since each pair must be strictly ordered,
      // the whole list ends up in ascending key order.
      const TKeyBytes a = KeyOf(c.index, c.index - 1u, low);
      const TKeyBytes b = KeyOf(c.index, c.index - 1u, high);
      // An empty string is stored as NULL, so the first string pair must give equal keys instead
      // of an ordered pair.
      if (low == "null" && high.empty()) {
        EXPECT_EQ(a, b);
        continue;
      }
      EXPECT_LT(a, b) << int(c.index) << ": " << low << " < " << high;
      // Comparing the full key length, CompareKeys must give the same order as the byte comparison
      // above.
      EXPECT_LT(table_.Index().CompareKeys(c.index, a.data(), b.data(), uint32_t(a.size())), 0);
    }
  }
}

TEST_F(KeyLayoutTest, EqualValuesGiveEqualKeys) {
  // Negative zero must not land below positive zero, otherwise equal Float values would sit apart
  // in the index.
  EXPECT_EQ(KeyOf(6, 5, "-0"), KeyOf(6, 5, "0"));
  // -0.00004 rounds to 0 ten-thousandths with no negative sign left; 2.00005 is 20000.5
  // ten-thousandths, which rounds up to 20001, the same as 2.0001.
  EXPECT_EQ(KeyOf(7, 6, "-0.00004"), KeyOf(7, 6, "0"));  // rounds to no ten-thousandths
  EXPECT_EQ(KeyOf(7, 6, "2.00005"), KeyOf(7, 6, "2.0001"));
  // Beyond 64 bits a BCD value keeps the highest key.
  EXPECT_EQ(KeyOf(7, 6, "1" + std::string(30, '0')), KeyOf(7, 6, "922337203685477.5807"));
}

TEST(KeyOrderTest, DescendingCaseInsensitiveAndNonUniqueIndexes) {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Name", kTypeString, 8), MakeField(2, "Qty", kTypeInteger)};
  // Keys are 15 bytes: the size-8 name takes 10 bytes (flag included), then the 5-byte Integer;
  // only the name is descending.
  definition.indexes.push_back(MakeIndex("Down", {1, 2}, true, {}, {true, false}));
  definition.indexes.push_back(MakeIndex("NoCase", {1}, true));
  definition.indexes.back().case_insensitive = true;
  definition.indexes.push_back(MakeIndex("Dup", {2}, false));
  TIndexTestTable table(definition);
  const auto key = [&](uint8_t index, const char* name, int qty, int32_t id = 1) {
    std::vector<uint8_t> record = table.Record(id);
    SetStringField(table.Field(0), record.data(), name, 0);
    SetIntegerField(table.Field(1), record.data(), qty);
    return table.Key(index, record);
  };
  const auto compare = [&](uint8_t index, const TKeyBytes& a, const TKeyBytes& b, uint32_t length) {
    return table.Index().CompareKeys(index, a.data(), b.data(), length);
  };
  // Descending name first, ascending quantity second.
  EXPECT_LT(compare(1, key(1, "b", 9), key(1, "a", 1), 15), 0);
  EXPECT_LT(compare(1, key(1, "a", 1), key(1, "a", 2), 15), 0);
  // A length of 10 compares only the name part, so the different quantities are not looked at.
  EXPECT_EQ(compare(1, key(1, "a", 1), key(1, "a", 2), 10), 0);  // the name part only

  // In the case-insensitive index, "a" and "A" give identical bytes; Qty is not in this index, so
  // it cannot tell the keys apart.
  EXPECT_EQ(key(2, "a", 1), key(2, "A", 2));
  EXPECT_LT(compare(2, key(2, "Apple", 1), key(2, "banana", 1), 10), 0);

  // Equal values in a non-unique index are ordered by RecordID, which follows
  // the value as an Integer key.
  const TKeyBytes second = key(3, "", 5, 2);
  const TKeyBytes tenth = key(3, "", 5, 10);
  // Non-unique keys take the 5-byte value plus the RecordID laid out as an Integer; ID 2 becomes
  // 80 00 00 02.
  EXPECT_EQ(second, (TKeyBytes{0x01, 0x80, 0, 0, 5, 0x80, 0, 0, 2}));
  EXPECT_LT(compare(3, second, tenth, 9), 0);
  // Length 5 stops before the RecordID, which is how all entries with one value are found.
  EXPECT_EQ(compare(3, second, tenth, 5), 0);
}

TEST(KeyOrderTest, StringsSortByTheTableLocale) {
  TIndexTestTable table(EveryType(kGerman));
  const auto key = [&](const char* text) {
    std::vector<uint8_t> record = table.Record(1);
    SetStringField(table.Field(0), record.data(), text, kGerman);
    return table.Key(1, record);
  };
  const auto compare = [&](const char* a, const char* b) {
    const TKeyBytes left = key(a);
    const TKeyBytes right = key(b);
    // String order here comes from the table locale in CompareKeys, not from the raw key bytes.
    return table.Index().CompareKeys(1, left.data(), right.data(), uint32_t(left.size()));
  };
  // Bytes would put the umlaut after every ASCII letter, and "a" after "B".
  EXPECT_LT(compare("\xC3\xA4pfel", "birne"), 0);
  EXPECT_LT(compare("apfel", "Birne"), 0);
  EXPECT_GT(compare("b", "a"), 0);
  EXPECT_LT(compare("abc", "abcd"), 0);
  EXPECT_EQ(compare("M\xC3\xBCller", "M\xC3\xBCller"), 0);
  // A NULL still sorts first: its flag byte decides.
  EXPECT_LT(compare("", "a"), 0);
}

TEST(KeyOrderTest, FullTextKeysHoldFieldNumberUpperCasedWordAndRecordID) {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Body", kTypeString, 200)};
  definition.full_text.fields = {1};
  TIndexTestTable table(definition);
  TIndexFile& index = table.Index();
  const std::vector<TKeyBytes> keys =
      index.TextIndexKeys(1, "The quick fox, the QUICK dog.", 7, TTextIndexParameters(0));
  std::vector<std::string> words;
  for (const TKeyBytes& key : keys) {
    ASSERT_EQ(key.size(), kFullTextKeySize);
    EXPECT_EQ(TKeyBytes(key.begin(), key.begin() + 3), (TKeyBytes{1, 0, 1}));
    EXPECT_EQ(TKeyBytes(key.end() - 4, key.end()), (TKeyBytes{0x80, 0, 0, 7}));
    // The word starts after the three fixed bytes and is read up to its zero terminator.
    words.emplace_back(reinterpret_cast<const char*>(key.data() + 3));
  }
  std::sort(words.begin(), words.end());
  // "quick" and "QUICK" give a single key, so a word is indexed once per record however often it
  // appears.
  EXPECT_EQ(words, (std::vector<std::string>{"DOG", "FOX", "QUICK"}));  // "the" is a stop word
}

TEST(KeyOrderTest, DefinitionsThatDoNotDescribeTheirKeyAreCorrupt) {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Qty", kTypeInteger), MakeField(2, "Memo", kTypeBlob)};
  TIndexTestTable table(definition);
  TIndexFile& index = table.Index();
  struct Case {
    const char* what;
    TIndexDefinition definition;
  };
  TIndexDefinition wrong_size = MakeIndex("X", {1}, true);
  wrong_size.key_size = 9;
  TIndexDefinition missing_field = MakeIndex("X", {7}, true);
  missing_field.key_size = 5;
  TIndexDefinition blob_field = MakeIndex("X", {2}, true);
  blob_field.key_size = 9;
  // Nine bytes hold an Integer and a RecordID, but a unique index has none.
  TIndexDefinition unique_with_tie = MakeIndex("X", {1}, true);
  unique_with_tie.key_size = 9;
  for (const Case& c : {Case{"key size", wrong_size}, Case{"missing field", missing_field},
                        Case{"BLOB field", blob_field}, Case{"unique flag", unique_with_tie}}) {
    // Slot 5 lies past the table's own indexes; each case overwrites it with a definition that
    // disagrees with its key.
    index.SetDefinition(5, c.definition);
    EXPECT_EQ(ErrorOf([&] { index.Layout(5); }), TESSIL_INDEXCORRUPT) << c.what;
  }
  // Slot 6 was never given a definition, and laying it out is refused with the same code.
  EXPECT_EQ(ErrorOf([&] { index.Layout(6); }), TESSIL_INDEXCORRUPT);  // undefined
}

}  // namespace
}  // namespace tessil
