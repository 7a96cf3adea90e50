/*
 * Holds the constant table of built-in functions, built at compile time by small helpers, and
 * answers lookups by name or by operation code, the level each argument is read at, and how many
 * arguments a call may hold. Fn with a slot list makes a Slots entry, Fn with a form makes an
 * entry with no slots, and AggregateFn makes a one-slot entry and then relabels its form. A result
 * type is fixed here only where it is known in advance; kChecker leaves the result untyped. Both
 * lookups scan the table in order, so the order of entries decides which name wins for a shared
 * code.
 */
#include "expr/function_table.h"

#include <limits>

#include "consts/data_types.h"
#include "engine/core/names.h"

namespace tessil {
namespace {

using enum TFunctionForm;
using L = TArgLevel;

// Results the parser sets; the others are left to the checker.
struct TResult {
  uint8_t type;
  uint32_t size;
};
// Used in constant initializers, so FindDataType must be usable at compile time, and a type it
// cannot find stops compilation at the dereference.
constexpr TResult OfType(uint8_t type) {
  return {type, FindDataType(type)->stored_size};
}
// Untyped with size 0: the checker picks the result type.
constexpr TResult kChecker{kTypeUntyped, 0};
// String with no fixed size.
constexpr TResult kString{kTypeString, 0};
constexpr TResult kInteger = OfType(kTypeInteger);
constexpr TResult kLargeInt = OfType(kTypeLargeInt);
constexpr TResult kFloat = OfType(kTypeFloat);
constexpr uint32_t kGuidSize = 39;  // 38 characters of GUID text and the terminator

// Slots for a first argument; the separator stays empty because the first argument never has one.
constexpr TArgSlot kSum{L::Sum, {}, false};
constexpr TArgSlot kCondition{L::Condition, {}, false};
constexpr TArgSlot kPrimary{L::Primary, {}, false};

// A later slot. An empty separator, as in After({}), allows only a comma; otherwise the keyword,
// such as "FOR", may stand in place of the comma.
constexpr TArgSlot After(std::string_view separator, L level = L::Sum, bool optional = false) {
  return {level, separator, optional};
}

// No slots and slot_count 0: the reader for this form reads the arguments itself.
constexpr TFunctionInfo Fn(std::string_view name, TExpOp op, TFunctionForm form,
                           TResult result = kChecker) {
  return {name, op, form, 0, {}, result.type, result.size};
}

// Copies the slots in order and counts them; at most kMaxArgSlots (3) fit in the array.
constexpr TFunctionInfo Fn(std::string_view name, TExpOp op, std::initializer_list<TArgSlot> slots,
                           TResult result = kChecker) {
  TFunctionInfo info{name, op, Slots, 0, {}, result.type, result.size};
  for (const TArgSlot& slot : slots)
    info.slots[info.slot_count++] = slot;
  return info;
}

// The Sum slot stays stored, but the Aggregate form makes ArgLevel answer Sum and ArgCountOf
// answer {1, 1} without consulting it.
constexpr TFunctionInfo AggregateFn(std::string_view name, TExpOp op) {
  TFunctionInfo info = Fn(name, op, {kSum});
  info.form = TFunctionForm::Aggregate;
  return info;
}

using O = TExpOp;
// FindFunction(op) returns the first entry with a code, so LOWER, UPPER, POS, CEILING and TRUNCATE
// are found ahead of their second names. EXTRACT is stored once under ExtractYear.
constexpr TFunctionInfo kFunctions[] = {
    AggregateFn("SUM", O::Sum),
    AggregateFn("RUNSUM", O::RunSum),
    AggregateFn("AVG", O::Avg),
    AggregateFn("STDDEV", O::StdDev),
    AggregateFn("MIN", O::Min),
    AggregateFn("MAX", O::Max),
    AggregateFn("COUNT", O::Count),
    Fn("LOWER", O::Lower, {kSum}, kString),
    Fn("LCASE", O::Lower, {kSum}, kString),
    Fn("UPPER", O::Upper, {kSum}, kString),
    Fn("UCASE", O::Upper, {kSum}, kString),
    Fn("LEFT", O::Left, {kSum, After("FOR")}, kString),
    Fn("RIGHT", O::Right, {kSum, After("FOR")}, kString),
    Fn("REPEAT", O::Repeat, {kSum, After("FOR")}, kString),
    Fn("CONCAT", O::Concat, {kSum, After("WITH")}, kString),
    Fn("LENGTH", O::Length, {kSum}, kInteger),
    Fn("SUBSTRING", O::Substring, {kSum, After("FROM"), After("FOR", L::Sum, true)}, kString),
    Fn("REPLACE", O::Replace, {kSum, After("WITH"), After("IN")}, kString),
    Fn("POS", O::Pos, {kSum, After("IN")}, kInteger),
    Fn("POSITION", O::Pos, {kSum, After("IN")}, kInteger),
    Fn("OCCURS", O::Occurs, {kSum, After("IN")}, kInteger),
    Fn("CAST", O::Cast, Cast),
    Fn("TRIM", O::AllTrim, Trim, kString),
    Fn("ALLTRIM", O::AllTrim, ShortTrim, kString),
    Fn("LTRIM", O::LTrim, ShortTrim, kString),
    Fn("RTRIM", O::RTrim, ShortTrim, kString),
    Fn("EXTRACT", O::ExtractYear, Extract, kInteger),
    Fn("YEARSFROMMSECS", O::YearsFromMSecs, {kSum}, kInteger),
    Fn("DAYSFROMMSECS", O::DaysFromMSecs, {kSum}, kInteger),
    Fn("HOURSFROMMSECS", O::HoursFromMSecs, {kSum}, kInteger),
    Fn("MINSFROMMSECS", O::MinsFromMSecs, {kSum}, kInteger),
    Fn("SECSFROMMSECS", O::SecsFromMSecs, {kSum}, kInteger),
    Fn("MSECSFROMMSECS", O::MSecsFromMSecs, {kSum}, kInteger),
    Fn("ABS", O::Abs, {kSum}),
    Fn("ROUND", O::Round, {kSum, After("TO", L::Primary, true)}),
    Fn("MOD", O::Mod, {kSum, After({})}),
    Fn("ACOS", O::ACos, {kSum}, kFloat),
    Fn("ASIN", O::ASin, {kSum}, kFloat),
    Fn("ATAN", O::ATan, {kSum}, kFloat),
    Fn("ATAN2", O::ATan2, {kSum, After({})}, kFloat),
    Fn("CEILING", O::Ceiling, {kSum}, kLargeInt),
    Fn("CEIL", O::Ceiling, {kSum}, kLargeInt),
    Fn("COS", O::Cos, {kSum}, kFloat),
    Fn("COT", O::Cot, {kSum}, kFloat),
    Fn("DEGREES", O::Degrees, {kSum}, kFloat),
    Fn("EXP", O::Exp, {kSum}, kFloat),
    Fn("FLOOR", O::Floor, {kSum}, kLargeInt),
    Fn("LOG", O::Log, {kSum}, kFloat),
    Fn("LOG10", O::Log10, {kSum}, kFloat),
    Fn("PI", O::Pi, NoArgs, kFloat),
    Fn("POWER", O::Power, {kSum, After("TO")}, kFloat),
    Fn("RADIANS", O::Radians, {kSum}, kFloat),
    Fn("RAND", O::Rand, Rand, kFloat),
    Fn("SIGN", O::Sign, {kSum}, kInteger),
    Fn("SIN", O::Sin, {kSum}, kFloat),
    Fn("SQRT", O::Sqrt, {kSum}, kFloat),
    Fn("TAN", O::Tan, {kSum}, kFloat),
    Fn("TRUNCATE", O::Truncate, {kSum, After("TO", L::Primary, true)}),
    Fn("TRUNC", O::Truncate, {kSum, After("TO", L::Primary, true)}),
    Fn("IF", O::If, {kCondition, After("THEN", L::Condition), After("ELSE", L::Condition)}),
    Fn("IFNULL", O::IfNull, {kCondition, After("THEN", L::Condition), After("ELSE", L::Condition)}),
    Fn("NULLIF", O::NullIf, {kCondition, After({}, L::Condition)}),
    Fn("CASE", O::Case, Case),
    Fn("COALESCE", O::Coalesce, Coalesce),
    Fn("TEXTSEARCH", O::TextSearch, {kSum, After("IN", L::Primary)}, OfType(kTypeBoolean)),
    Fn("TEXTOCCURS", O::TextOccurs, {kSum, After("IN", L::Primary)}, OfType(kTypeWord)),
    Fn("LASTAUTOINC", O::LastAutoInc, {kPrimary}, kInteger),
    Fn("IDENT_CURRENT", O::IdentCurrent, {kPrimary}, kInteger),
    Fn("CURRENT_DATE", O::CurrentDate, NoArgs, OfType(kTypeDate)),
    Fn("CURRENT_TIME", O::CurrentTime, NoArgs, OfType(kTypeTime)),
    Fn("CURRENT_TIMESTAMP", O::CurrentTimestamp, NoArgs, OfType(kTypeTimestamp)),
    Fn("CURRENT_GUID", O::CurrentGuid, NoArgs, {kTypeString, kGuidSize}),
};

// Relies on the EXTRACT part codes running contiguously from ExtractYear to ExtractMSecond.
bool IsExtractPart(TExpOp op) {
  return op >= O::ExtractYear && op <= O::ExtractMSecond;
}

}  // namespace

const TFunctionInfo* FindFunction(std::string_view name) {
  for (const TFunctionInfo& info : kFunctions) {
    if (SameName(info.name, name)) return &info;
  }
  return nullptr;
}

// Every EXTRACT part maps to ExtractYear, the only code under which EXTRACT is stored.
const TFunctionInfo* FindFunction(TExpOp op) {
  if (IsExtractPart(op)) op = O::ExtractYear;
  for (const TFunctionInfo& info : kFunctions) {
    if (info.op == op) return &info;
  }
  return nullptr;
}

// For a Slots function, an index past slot_count falls back to Condition. For example, SUBSTRING
// index 2 is Sum and index 3 is Condition. TRIM reads the trim character at Primary and the string
// at Sum. CAST reads its value at Condition and the size and scale after it at Primary. Aggregate,
// NoArgs, Rand and Extract read at Sum.
TArgLevel ArgLevel(const TFunctionInfo& info, size_t index) {
  switch (info.form) {
    case Slots:
      return index < info.slot_count ? info.slots[index].level : L::Condition;
    case Trim:
    case ShortTrim:
      return index == 0 ? L::Primary : L::Sum;
    case Cast:
      return index == 0 ? L::Condition : L::Primary;
    case Coalesce:
    case Case:
      return L::Condition;
    default:
      return L::Sum;
  }
}

// For Slots, the minimum counts the non-optional slots and the maximum counts all slots: SUBSTRING
// gives {2, 3} and ROUND gives {1, 2}. Both trim forms hold exactly two arguments, because the
// short form receives an inserted blank. CASE holds its conditions holder and its results holder.
// CAST holds the value plus up to two more arguments.
TArgCount ArgCountOf(const TFunctionInfo& info) {
  constexpr size_t kUnbounded = std::numeric_limits<size_t>::max();
  switch (info.form) {
    case Slots: {
      size_t required = 0;
      for (size_t i = 0; i < info.slot_count; ++i)
        required += info.slots[i].optional ? 0 : 1;
      return {required, info.slot_count};
    }
    case NoArgs:
      return {0, 0};
    case Rand:
      return {0, 1};
    case Coalesce:
      return {1, kUnbounded};
    case Trim:
    case ShortTrim:
    case Case:
      return {2, 2};
    case Cast:
      return {1, kMaxArgSlots};
    default:  // Aggregate, Extract
      return {1, 1};
  }
}

}  // namespace tessil
