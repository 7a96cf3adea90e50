// The built-in functions of the expression language: their names, codes,
// argument syntax and the result type the parser already knows. The parser
// reads calls from it, the printer writes them back and the tree reader
// checks argument counts against it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "expr/exp_token.h"

namespace tessil {

// The tightest parse level an argument is read at.
enum class TArgLevel : uint8_t { Condition, Sum, Primary };

// How a function's argument list reads.
enum class TFunctionForm : uint8_t {
  Slots,      // the arguments of `slots`, in order
  Aggregate,  // (x); COUNT also takes "*"
  NoArgs,     // PI, CURRENT_...: optional empty parentheses
  Rand,       // RAND, RAND(), RAND(n), RAND(RANGE n)
  Coalesce,   // one or more conditions separated by ","
  ShortTrim,  // LTRIM(s) ...: a blank is inserted as the trim character
  Trim,       // TRIM(LEADING|TRAILING|BOTH c FROM s)
  Extract,    // EXTRACT(part FROM x)
  Cast,       // CAST(x AS type)
  Case,       // CASE [x] WHEN ... THEN ... [ELSE ...] END
};

// One argument of a Slots function. `separator` is the keyword that may stand
// before it instead of a comma; empty for a comma only, unused for the first.
struct TArgSlot {
  TArgLevel level = TArgLevel::Sum;
  std::string_view separator;
  bool optional = false;
};

inline constexpr size_t kMaxArgSlots = 3;

struct TFunctionInfo {
  std::string_view name;
  TExpOp op;
  TFunctionForm form;
  uint8_t slot_count = 0;
  std::array<TArgSlot, kMaxArgSlots> slots{};
  uint8_t result_type = kTypeUntyped;  // untyped: the checker decides
  uint32_t result_size = 0;
};

// The built-in function named `name` (ignoring case), or nullptr.
const TFunctionInfo* FindFunction(std::string_view name);
// The first function with code `op` (all EXTRACT parts find EXTRACT), or
// nullptr for a code that is no built-in function.
const TFunctionInfo* FindFunction(TExpOp op);

// The level argument `index` of a call to `info` is read at.
TArgLevel ArgLevel(const TFunctionInfo& info, size_t index);

// The least and most arguments a call of `info` holds once parsed.
struct TArgCount {
  size_t min;
  size_t max;
};
TArgCount ArgCountOf(const TFunctionInfo& info);

// The ten parts of EXTRACT in code order, and the keyword list of its message.
inline constexpr std::array<std::string_view, 10> kExtractParts = {
    "YEAR",      "MONTH", "WEEK",   "DAY",    "DAYOFWEEK",
    "DAYOFYEAR", "HOUR",  "MINUTE", "SECOND", "MSECOND"};
inline constexpr std::string_view kExtractPartList =
    "YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND";

// The words of TRIM in code order (LTrim, RTrim, AllTrim).
inline constexpr std::array<std::string_view, 3> kTrimWords = {"LEADING", "TRAILING", "BOTH"};

}  // namespace tessil
