/*
 * Tests ValidateTableDefinition, which both checks a table definition and completes it. It returns
 * the record size and fills in stored sizes, scales, offsets, key sizes, a default record-id index
 * and the full-text defaults. A broken limit surfaces as an ETESSILEngineError, whose code ErrorOf
 * returns, with 0 meaning valid. Each limit case changes one fresh one-Integer definition.
 */
#include "engine/storage/table_definition.h"

#include <gtest/gtest.h>

#include <functional>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/engine_error.h"
#include "tests/engine/index/test_definitions.h"

namespace tessil {
namespace {

// The definition is taken by value, so validation's fill-ins never reach the caller. Only engine
// errors are caught.
uint16_t ErrorOf(TTableDefinition definition) {
  try {
    ValidateTableDefinition(definition, "T");
  } catch (const ETESSILEngineError& error) {
    return error.ErrorCode();
  }
  return 0;
}

TTableDefinition OneInteger() {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Id", kTypeInteger)};
  return definition;
}

TEST(TableDefinition, RecordSizesFollowTheLayout) {
  TTableDefinition text;
  text.fields = {MakeField(1, "Name", kTypeString, 10)};
  // Fields start at offset 25, and each spans one byte more than its stored size. The record size
  // is rounded up to a multiple of 8, as 40, 576 and 5152 all are.
  EXPECT_EQ(ValidateTableDefinition(text, "T"), 40u);  // 25 + 1 + 11 = 37, rounded up
  EXPECT_EQ(text.fields[0].stored_size, 11);
  EXPECT_EQ(text.fields[0].record_offset, 25);

  TTableDefinition wide;
  wide.fields = {MakeField(1, "W", kTypeString, 256, kSubTypeWideChar),
                 MakeField(2, "D", kTypeBcd, 0)};
  wide.fields[1].declared_scale = 2;
  wide.fields[0].declared_scale = 3;                    // meaningless for a string: zeroed
  EXPECT_EQ(ValidateTableDefinition(wide, "T"), 576u);  // 25 + 514 + 35 = 574, rounded up
  // A 256-character wide String stores two bytes per character plus one, 513, and spans 514 in the
  // layout.
  EXPECT_EQ(wide.fields[0].stored_size, 513);
  EXPECT_EQ(wide.fields[0].stored_scale, 0);
  EXPECT_EQ(wide.fields[1].stored_scale, 2);
  EXPECT_EQ(wide.fields[1].record_offset, 25 + 514);
}

TEST(TableDefinition, ThousandTwentyFourIntegersFitAndOneMoreDoesNot) {
  TTableDefinition definition;
  for (uint16_t i = 1; i <= 1024; ++i) {
    definition.fields.push_back(MakeField(i, "F" + std::to_string(i), kTypeInteger));
  }
  // With 5 bytes spanned per Integer, 25 + 1024 × 5 = 5145, which rounds up to 5152.
  EXPECT_EQ(ValidateTableDefinition(definition, "T"), 5152u);
  definition.fields.push_back(MakeField(1025, "F1025", kTypeInteger));
  EXPECT_EQ(ErrorOf(definition), TESSIL_FLDLIMIT);
}

TEST(TableDefinition, EachLimitHasItsError) {
  struct Case {
    const char* what;
    std::function<void(TTableDefinition&)> change;
    uint16_t code;
  };
  // Every case starts from a fresh one-Integer definition, and the first case must pass, or every
  // other row proves nothing. Field names compare with surrounding blanks trimmed and case
  // ignored, so " ID " clashes with "Id". A repeated field number is refused as a type error.
  const Case cases[] = {
      {"valid", [](auto&) {}, 0},
      {"no fields", [](auto& d) { d.fields.clear(); }, TESSIL_FLDLIMIT},
      {"empty password",
       [](auto& d) {
         d.attributes.encrypted = true;
         // Blanks alone count as no password.
         d.attributes.password = "  ";
       },
       TESSIL_INVALIDPASSWORD},
      {"long password",
       [](auto& d) {
         d.attributes.encrypted = true;
         d.attributes.password = std::string(129, 'p');
       },
       TESSIL_INVALIDPASSWORD},
      {"unknown locale", [](auto& d) { d.attributes.locale_id = 0x7FFFFF; },
       TESSIL_CANNOTLOADLDDRV},
      {"small page", [](auto& d) { d.attributes.index_page_size = 1000; }, TESSIL_INDEXLIMIT},
      {"large page", [](auto& d) { d.attributes.index_page_size = 16385; }, TESSIL_INDEXLIMIT},
      {"small block", [](auto& d) { d.attributes.blob_block_size = 56; }, TESSIL_BLOBLIMIT},
      {"large block", [](auto& d) { d.attributes.blob_block_size = 65537; }, TESSIL_BLOBLIMIT},
      {"reserved name", [](auto& d) { d.fields[0].name = "recordid"; }, TESSIL_INVALIDFIELDNAME},
      {"digit first", [](auto& d) { d.fields[0].name = "1st"; }, TESSIL_INVALIDFIELDNAME},
      {"blank name", [](auto& d) { d.fields[0].name = "   "; }, TESSIL_INVALIDFIELDNAME},
      {"duplicate name", [](auto& d) { d.fields.push_back(MakeField(2, " ID ", kTypeInteger)); },
       TESSIL_INVALIDFIELDNAME},
      {"duplicate number", [](auto& d) { d.fields.push_back(MakeField(1, "Other", kTypeInteger)); },
       TESSIL_INVALIDFLDTYPE},
      {"type 0", [](auto& d) { d.fields[0].data_type = 0; }, TESSIL_INVALIDFLDTYPE},
      {"varchar 513", [](auto& d) { d.fields.push_back(MakeField(2, "S", kTypeString, 513)); },
       TESSIL_INVALIDFLDTYPE},
      {"widechar 257",
       [](auto& d) { d.fields.push_back(MakeField(2, "S", kTypeString, 257, kSubTypeWideChar)); },
       TESSIL_INVALIDFLDTYPE},
      {"bytes 0", [](auto& d) { d.fields.push_back(MakeField(2, "B", kTypeBytes, 0)); },
       TESSIL_INVALIDFLDTYPE},
      {"compressed integer", [](auto& d) { d.fields[0].compression_level = 1; },
       TESSIL_INVALIDFLDTYPE},
      {"blob level 10",
       [](auto& d) {
         d.fields.push_back(MakeField(2, "B", kTypeBlob));
         // Level 10 is refused even on a BLOB, and any compression level is refused on an Integer.
         d.fields[1].compression_level = 10;
       },
       TESSIL_INVALIDFLDTYPE},
      {"record too big",
       [](auto& d) {
         // 128 Strings of 512 characters plus the Integer make the record too big.
         for (uint16_t i = 2; i < 130; ++i)
           d.fields.push_back(MakeField(i, "S" + std::to_string(i), kTypeString, 512));
       },
       TESSIL_RECTOOBIG},
      {"129 blobs",
       [](auto& d) {
         // Fields 2 to 130 add 129 BLOBs, which are refused.
         for (uint16_t i = 2; i <= 130; ++i)
           d.fields.push_back(MakeField(i, "B" + std::to_string(i), kTypeBlob));
       },
       TESSIL_BLOBLIMIT},
      {"31 secondary indexes",
       [](auto& d) {
         // 31 secondary indexes are refused even though every one of them is valid.
         for (int i = 0; i < 31; ++i)
           d.indexes.push_back(MakeIndex("I" + std::to_string(i), {1}, false));
       },
       TESSIL_INDEXLIMIT},
      {"bad index name", [](auto& d) { d.indexes.push_back(MakeIndex("9x", {1}, false)); },
       TESSIL_INVALIDINDEXNAME},
      {"same index name",
       [](auto& d) {
         d.indexes.push_back(MakeIndex("ByA", {1}, false));
         // Index names clash regardless of case, and a difference in uniqueness does not tell them
         // apart.
         d.indexes.push_back(MakeIndex("bya", {1}, true));
       },
       TESSIL_INDEXEXISTS},
      {"unknown index field", [](auto& d) { d.indexes.push_back(MakeIndex("I", {9}, false)); },
       TESSIL_INVALIDIDXDESC},
      {"field after the end",
       [](auto& d) {
         // A field number that follows a 0 in the key list is refused.
         d.indexes.push_back(MakeIndex("I", {1, 0, 1}, false));
       },
       TESSIL_INVALIDIDXDESC},
      {"blob index",
       [](auto& d) {
         d.fields.push_back(MakeField(2, "B", kTypeBlob));
         d.indexes.push_back(MakeIndex("I", {2}, false));
       },
       TESSIL_SEARCHCOLREQD},
      {"empty secondary", [](auto& d) { d.indexes.push_back(MakeIndex("I", {}, false)); },
       TESSIL_INVALIDKEY},
      {"key too long for the page",
       [](auto& d) {
         // A 400-character String key cannot fit a 1024-byte index page, so the key itself is
         // refused.
         d.fields.push_back(MakeField(2, "S", kTypeString, 400));
         d.attributes.index_page_size = 1024;
         d.indexes.push_back(MakeIndex("I", {2}, false));
       },
       TESSIL_INVALIDKEY},
      {"integer in full text", [](auto& d) { d.full_text.fields = {1}; }, TESSIL_SEARCHCOLREQD},
  };
  for (const Case& c : cases) {
    TTableDefinition definition = OneInteger();
    c.change(definition);
    EXPECT_EQ(ErrorOf(definition), c.code) << c.what;
  }
}

TEST(TableDefinition, KeySizes) {
  TTableDefinition definition = OneInteger();
  definition.fields.push_back(MakeField(2, "Amount", kTypeBcd));
  definition.indexes.push_back(MakeIndex("NonUnique", {1}, false));
  definition.indexes.push_back(MakeIndex("Unique", {1}, true));
  definition.indexes.push_back(
      MakeIndex("Mixed", {2, kRecordIDFieldNumber, kRecordHashFieldNumber}, true));
  ValidateTableDefinition(definition, "T");
  // With no primary index given, RecordIDIndex is inserted first, which shifts the three given
  // indexes to positions 1 to 3.
  EXPECT_EQ(definition.indexes[0], RecordIDIndex());  // no primary key given
  EXPECT_EQ(definition.indexes[0].key_size, 5);
  // Both keys cover the same Integer, yet the non-unique one is 4 bytes longer than the unique
  // one, whose 5 bytes equal the record-id key.
  EXPECT_EQ(definition.indexes[1].key_size, 9);
  EXPECT_EQ(definition.indexes[2].key_size, 5);
  EXPECT_EQ(definition.indexes[3].key_size, 9 + 5 + 17);
  // The test sets nothing on full_text, so its name, key size and compression all come from
  // validation.
  EXPECT_EQ(definition.full_text.name, "Sys Text");
  EXPECT_EQ(definition.full_text.key_size, 68);
  EXPECT_EQ(definition.full_text.compression, TKeyCompression::kFull);
}

}  // namespace
}  // namespace tessil
