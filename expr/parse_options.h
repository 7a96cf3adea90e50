// TParseOptions: what an expression may contain where it is parsed. Each
// caller (filter, select list, WHERE, HAVING ...) passes its own set.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace tessil {

enum class TParseOption : uint8_t {
  poAggregates,  // SUM, RUNSUM, AVG, STDDEV, MIN, MAX, COUNT
  poStar,        // "*" and "table.*" as a column name
  poExtended,    // [NOT] LIKE, [NOT] BETWEEN, [NOT] IN, IS [NOT] NULL
  poParams,      // "?" parameter markers
  poSubQuery,    // IN (SELECT ...)
  poQualified,   // "table.column"
};

class TParseOptions {
 public:
  constexpr TParseOptions() = default;
  constexpr TParseOptions(std::initializer_list<TParseOption> options) {
    for (TParseOption option : options)
      bits_ |= Bit(option);
  }

  constexpr bool Has(TParseOption option) const { return (bits_ & Bit(option)) != 0; }
  constexpr TParseOptions With(TParseOption option) const {
    return TParseOptions(static_cast<uint8_t>(bits_ | Bit(option)));
  }
  constexpr TParseOptions Without(TParseOption option) const {
    return TParseOptions(static_cast<uint8_t>(bits_ & ~Bit(option)));
  }
  // The options for an operand: "*" only applies where it was given.
  constexpr TParseOptions ForOperand() const { return Without(TParseOption::poStar); }

 private:
  constexpr explicit TParseOptions(uint8_t bits) : bits_(bits) {}
  static constexpr uint8_t Bit(TParseOption option) {
    return static_cast<uint8_t>(1u << static_cast<unsigned>(option));
  }

  uint8_t bits_ = 0;
};

}  // namespace tessil
