// A small record source for the checker and evaluator tests: a record is a
// list of named field values in the record formats; the binding callback
// finds a column by name, and the host loads its value the way a cursor's
// column callback does. Expressions are parsed as SQL, checked, and
// evaluated both as checked and as prepared, which must agree.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "consts/data_types.h"
#include "engine/core/bcd.h"
#include "engine/core/coding.h"
#include "engine/core/names.h"
#include "expr/evaluation_host.h"
#include "expr/expression_evaluator.h"
#include "expr/expression_verifier.h"
#include "expr/fixed_point.h"
#include "expr/node_values.h"
#include "expr/text_forms.h"
#include "expr/tree_preparation.h"
#include "expr_test_util.h"

namespace tessil::test {

struct TTestField {
  std::string name;
  uint8_t data_type = 0;
  uint8_t sub_type = 0;
  uint32_t size = 0;  // the declared size of the column (String: length + 1)
  uint8_t scale = 0;
  std::vector<uint8_t> bytes;  // the value; a String without its NUL
  bool is_null = false;
};

using TTestRecord = std::vector<TTestField>;

template <typename T>
std::vector<uint8_t> BytesOfValue(T value) {
  std::vector<uint8_t> bytes(sizeof(T));
  StoreLE<T>(bytes.data(), value);
  return bytes;
}

inline TTestField TextField(std::string name, std::optional<std::string> text, uint32_t length = 40,
                            uint8_t sub_type = kSubTypeNone) {
  const std::string value = text.value_or("");
  return {std::move(name),  kTypeString, sub_type,
          length + 1,       0,           std::vector<uint8_t>(value.begin(), value.end()),
          !text.has_value()};
}

inline TTestField IntegerField(std::string name, std::optional<int64_t> value,
                               uint8_t data_type = kTypeInteger, uint8_t sub_type = kSubTypeNone) {
  const TDataTypeInfo* info = FindDataType(data_type);
  std::vector<uint8_t> bytes(info->stored_size);
  StoreLEBytes(bytes.data(), static_cast<uint64_t>(value.value_or(0)), bytes.size());
  return {std::move(name), data_type, sub_type, info->stored_size, 0, bytes, !value.has_value()};
}

inline TTestField RealField(std::string name, std::optional<double> value,
                            uint8_t data_type = kTypeFloat, uint8_t sub_type = kSubTypeNone) {
  return {std::move(name),   data_type, sub_type, 8, 0, BytesOfValue(value.value_or(0)),
          !value.has_value()};
}

inline TTestField BcdField(std::string name, std::string_view text, uint8_t scale) {
  const TBcdBytes bcd = *BcdFromText(text);
  return {std::move(name), kTypeBcd, 0, kBcdSize, scale, {bcd.begin(), bcd.end()}, false};
}

inline TTestField BlobField(std::string name, std::string contents, uint8_t sub_type) {
  return {std::move(name),
          kTypeBlob,
          sub_type,
          8,
          0,
          std::vector<uint8_t>(contents.begin(), contents.end()),
          false};
}

// The record most tests use: one column of each kind, some NULL.
inline TTestRecord SampleRecord() {
  return {
      TextField("s", "abc"),
      TextField("e", std::nullopt),
      TextField("u",
                "Gr\xC3\xBC\xC3\x9F"
                "e"),  // Grüße
      TextField("pad", "ab  ", 10, kSubTypeFixedChar),
      IntegerField("i", 42),
      IntegerField("neg", -7),
      IntegerField("n", std::nullopt),
      IntegerField("si", 300, kTypeSmallInt),
      IntegerField("w", 65535, kTypeWord),
      IntegerField("l", 5'000'000'000, kTypeLargeInt),
      IntegerField("ai", 9, kTypeInteger, kSubTypeAutoInc),
      RealField("f", 2.5),
      RealField("fn", std::nullopt),
      RealField("c", 10.25, kTypeFloat, kSubTypeCurrency),
      IntegerField("b", 1, kTypeBoolean),
      IntegerField("bf", 0, kTypeBoolean),
      IntegerField("d", DayNumber({2004, 2, 29}), kTypeDate),
      IntegerField("dn", std::nullopt, kTypeDate),
      IntegerField("t", 12 * 3'600'000 + 30 * 60'000 + 15'250, kTypeTime),
      RealField("ts", DayNumber({2004, 2, 29}) * 86'400'000.0 + 8 * 3'600'000.0, kTypeTimestamp),
      BcdField("bcd", "123.45", 2),
      {"by", kTypeBytes, 0, 4, 0, {1, 2, 3, 4}, false},
      BlobField("m", "memo text", kSubTypeMemo),
  };
}

// Binds columns to the fields of a record and loads their values.
class TTestHost : public TEvaluationHost {
 public:
  explicit TTestHost(TTestRecord record) : record_(std::move(record)) {}

  bool Bind(TExpToken& column) const {
    for (size_t i = 0; i < record_.size(); ++i) {
      const TTestField& field = record_[i];
      if (!SameName(field.name, column.column_name)) continue;
      BindColumn(column, {static_cast<uint16_t>(i + 1), field.data_type, field.sub_type, field.size,
                          field.scale});
      return true;
    }
    return false;
  }

  void LoadColumn(const void* record, TExpToken& column) override {
    const TTestField& field = (*static_cast<const TTestRecord*>(record))[column.field_no - 1];
    const bool text = field.data_type == kTypeString ||
                      (field.data_type == kTypeBlob && field.sub_type == kSubTypeMemo);
    const uint32_t size = static_cast<uint32_t>(field.bytes.size() + (text ? 1 : 0));
    column.Reserve(size);
    std::memset(column.Data(), 0, size);
    if (!field.is_null) std::memcpy(column.Data(), field.bytes.data(), field.bytes.size());
    column.size = field.is_null && text ? 1 : size;
    column.is_null = field.is_null;
  }

  const TTestRecord& Record() const { return record_; }
  TTestRecord& Record() { return record_; }

 private:
  TTestRecord record_;
};

// A checked tree of `text` (SQL options, read as a condition when asked).
inline std::unique_ptr<TExpToken> CheckedTree(std::string_view text, const TTestHost& host,
                                              bool condition = false) {
  auto tree = ParseSql(text);
  TExpressionVerifier verifier;
  verifier.SetErrorContext({TESSIL_SQLPARSE, "SQL statement", {}, {}});
  verifier.SetBinding([&host](TExpToken& column) { return host.Bind(column); });
  verifier.CheckTree(tree, nullptr, condition);
  return tree;
}

// The failure of checking `text`: its detail, empty when it passes.
inline std::string CheckFailure(std::string_view text, const TTestHost& host,
                                bool condition = false) {
  try {
    CheckedTree(text, host, condition);
  } catch (const ETESSILEngineError& error) {
    return error.ErrorDetail();
  }
  return {};
}

// "NULL" or "<type> <canonical text of the value>".
inline std::string ValueText(const TExpToken& node) {
  if (node.is_null) return "NULL";
  const std::string type = FindDataType(node.data_type) != nullptr
                               ? FindDataType(node.data_type)->name
                               : "type" + std::to_string(node.data_type);
  switch (node.data_type) {
    case kTypeString:
    case kTypeBlob:
      return type + " '" + std::string(TextOf(node)) + "'";
    case kTypeFloat:
      return type + " " + FloatToText(RealOf(node));
    case kTypeBcd:
      return type + " " + BcdToText(node.Data());
    case kTypeBoolean:
      return IntegerOf(node) != 0 ? "TRUE" : "FALSE";
    case kTypeDate:
      return type + " " + DateToText(static_cast<int32_t>(IntegerOf(node)));
    case kTypeTime:
      return type + " " + TimeToText(static_cast<int32_t>(IntegerOf(node)));
    case kTypeTimestamp:
      return type + " " + TimestampToText(RealOf(node));
    default:
      return type + " " + std::to_string(IntegerOf(node));
  }
}

// The value of `text` over `host`'s record under `locale`, evaluated as
// checked and as prepared for SQL; the two must agree.
inline std::string EvaluateText(std::string_view text, TTestHost& host, uint32_t locale = 0) {
  auto tree = CheckedTree(text, host);
  Evaluate(*tree, &host.Record(), &host, locale);
  auto prepared = PrepareTree(*tree, &host, true, false, locale);
  Evaluate(*prepared, &host.Record(), &host, locale);
  EXPECT_EQ(ValueText(*prepared), ValueText(*tree)) << "prepared differs for " << text;
  return ValueText(*tree);
}

struct TValueCase {
  const char* text;
  const char* value;
};

// Walks a table of expressions and their values over the sample record.
inline void ExpectValues(std::initializer_list<TValueCase> cases, uint32_t locale = 0) {
  TTestHost host(SampleRecord());
  for (const TValueCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EvaluateText(c.text, host, locale), c.value);
  }
}

}  // namespace tessil::test
