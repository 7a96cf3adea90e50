// TExpToken: one node of a parsed expression, the representation that type
// checking, evaluation and both optimizers work on.
//
// Ownership: a node owns its operands (`left`, `right`) and its arguments
// (`args`); dropping the root frees the whole tree. `parent`, `source` and
// `query` are plain references that the node never frees (a sub-query's
// TDataQuery belongs to its parent query).
//
// Value buffer: a node's value lives in a byte buffer that is empty until a
// value is stored; a request of 1 to kMinDataCapacity bytes allocates
// kMinDataCapacity, a larger one exactly what it asks, and growing keeps the
// bytes already there. Values are stored in the record formats (little-endian
// integers and doubles, zero-terminated strings); `size` says how many bytes
// of the buffer are the value.
//
// Invariants:
//   1. `left` is set only for kinds UnaryOp, BinaryOp and CompareOp, `right`
//      only for BinaryOp and CompareOp.
//   2. `args` may hold empty slots only in the type arguments of a data type
//      (positions 1 and 2, see ParseDataType).
//   3. Capacity() >= size whenever `size` bytes of a value have been stored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessil {

class TDataCursor;
class TDataQuery;
class TResultField;
class TSourceTable;

enum class TExpKind : uint8_t {
  UnaryOp = 1,
  BinaryOp = 2,
  CompareOp = 3,
  ExtendedOp = 4,
  Column = 5,
  Constant = 6,
  Function = 8,
};

// Operator and function codes share one numbering; 72 is MOD both as the
// infix operator and as the function.
enum class TExpOp : uint8_t {
  None = 0,
  Equal = 3,
  NotEqual = 4,
  Greater = 5,
  Less = 6,
  GreaterEqual = 7,
  LessEqual = 8,
  Not = 9,
  And = 10,
  Or = 11,
  Negate = 15,
  Positive = 16,
  Add = 17,
  Subtract = 18,
  Multiply = 19,
  Divide = 20,
  Sum = 21,
  RunSum = 22,
  Count = 23,
  Min = 24,
  Max = 25,
  Avg = 26,
  StdDev = 27,
  Like = 28,
  In = 29,
  InSubQuery = 30,
  Upper = 31,
  Lower = 32,
  Between = 33,
  NotBetween = 34,
  NotLike = 35,
  NotIn = 36,
  NotInSubQuery = 37,
  Substring = 38,
  Replace = 39,
  Pos = 40,
  Occurs = 41,
  LTrim = 42,
  RTrim = 43,
  AllTrim = 44,
  Length = 45,
  Left = 46,
  Right = 47,
  Repeat = 48,
  Concat = 49,
  Cast = 50,
  ExtractYear = 51,  // ExtractYear + n: the n-th of the ten EXTRACT parts
  ExtractMSecond = 60,
  YearsFromMSecs = 61,
  DaysFromMSecs = 62,
  HoursFromMSecs = 63,
  MinsFromMSecs = 64,
  SecsFromMSecs = 65,
  MSecsFromMSecs = 66,
  If = 67,
  Coalesce = 68,
  IfNull = 69,
  Abs = 70,
  Round = 71,
  Mod = 72,
  ACos = 73,
  ASin = 74,
  ATan = 75,
  ATan2 = 76,
  Ceiling = 77,
  Cos = 78,
  Cot = 79,
  Degrees = 80,
  Exp = 81,
  Floor = 82,
  Log = 83,
  Log10 = 84,
  Pi = 85,
  Power = 86,
  Radians = 87,
  Rand = 88,
  Sign = 89,
  Sin = 90,
  Sqrt = 91,
  Tan = 92,
  Truncate = 93,
  TextSearch = 94,
  TextOccurs = 95,
  LastAutoInc = 96,
  IdentCurrent = 97,
  Custom = 98,
  CurrentDate = 99,
  CurrentTime = 100,
  CurrentTimestamp = 101,
  CurrentGuid = 102,
  NullIf = 105,
  Case = 106,
  CaseConditions = 107,
  CaseResults = 108,
};

// =, <>, >, <, >= and <=.
inline bool IsComparisonOp(TExpOp op) {
  return op >= TExpOp::Equal && op <= TExpOp::LessEqual;
}

// The type code of an untyped value (the NULL keyword, an unbound "?").
inline constexpr uint8_t kTypeUntyped = 0;
// The smallest value buffer a node allocates.
inline constexpr uint32_t kMinDataCapacity = 1016;
// The deepest tree that the parser builds and the tree reader accepts; every
// recursive walk over a tree stays within it.
inline constexpr uint32_t kMaxExpressionDepth = 1024;

// What a column node is bound to: a source table or result column in SQL, a
// cursor in a filter.
using TExpSource = std::variant<std::monostate, TSourceTable*, TResultField*, TDataCursor*>;

class TExpToken {
 public:
  TExpToken() = default;
  TExpToken(TExpKind kind, TExpOp op) : kind(kind), op(op) {}
  TExpToken(const TExpToken&) = delete;
  TExpToken& operator=(const TExpToken&) = delete;

  std::string text;  // source text of the node
  TExpKind kind = TExpKind::Constant;
  TExpOp op = TExpOp::None;
  uint8_t opt_mark = 0;
  std::string column_name;  // at most 255 bytes
  uint16_t field_no = 0;
  std::string table_name;  // at most 255 bytes
  TExpSource source;
  TDataQuery* query = nullptr;
  bool is_null = false;
  bool folded = false;
  uint16_t compare_length = 0;
  bool no_case = false;
  uint8_t reserved = 0;
  uint8_t data_type = kTypeUntyped;
  uint8_t sub_type = 0;
  uint32_t size = 0;
  uint8_t scale = 0;
  uint32_t line = 0;
  uint32_t column = 0;
  TExpToken* parent = nullptr;
  std::unique_ptr<TExpToken> left;
  std::unique_ptr<TExpToken> right;
  std::vector<std::unique_ptr<TExpToken>> args;

  // --- value buffer ----------------------------------------------------------
  uint8_t* Data() { return data_.data(); }
  const uint8_t* Data() const { return data_.data(); }
  uint32_t Capacity() const { return static_cast<uint32_t>(data_.size()); }
  // Grows the buffer to hold at least `bytes` (see the design note above).
  // Inline: the evaluator asks before every value it stores.
  void Reserve(uint32_t bytes) {
    if (bytes > Capacity()) Grow(bytes);
  }
  // The `size` bytes of the value; bytes never stored read as zero.
  std::vector<uint8_t> ValueBytes() const;

  // --- typed values: each sets data_type, size and the value, clears is_null --
  void SetInteger(int32_t value);
  void SetLargeInt(int64_t value);
  void SetFloat(double value);
  void SetBoolean(bool value);
  // A String of `value` and its terminating zero.
  void SetString(std::string_view value);
  // A NULL of `type`, value bytes zero.
  void SetNull(uint8_t type, uint32_t value_size);

  int64_t IntegerValue() const;  // Integer, LargeInt, Boolean, Word, SmallInt
  double FloatValue() const;
  std::string StringValue() const;  // up to the terminating zero

  // Sets argument `index`, growing `args` with empty slots as needed.
  void SetArg(size_t index, std::unique_ptr<TExpToken> arg);

 private:
  void Grow(uint32_t bytes);

  std::vector<uint8_t> data_;
};

// The display name of a node kind ("unary operator" ...), empty for a code
// that is no kind.
std::string_view KindName(TExpKind kind);

// A node of `kind` and `op` that stands where `place` stands in the text
// (line, column, query).
std::unique_ptr<TExpToken> NewNodeAt(const TExpToken& place, TExpKind kind, TExpOp op);

// Copies the value of `src` (buffer bytes, is_null, folded, data_type,
// sub_type, size, scale) into `dest`.
void CopyValue(TExpToken& dest, const TExpToken& src);

// A copy of every field of `node` but its operands and arguments.
std::unique_ptr<TExpToken> CopyNode(const TExpToken& node);

// A deep copy of every field of `tree`, null for a null tree. The copy's
// children point to the copy as parent.
std::unique_ptr<TExpToken> CopyTree(const TExpToken* tree);

// Structural equality: same shape, and each pair of nodes agrees on kind, op,
// column name (ignoring case), table name, compare length, no-case flag,
// reserved byte and type fields, and for constants on is_null and the value.
bool SameTree(const TExpToken* a, const TExpToken* b);

}  // namespace tessil
