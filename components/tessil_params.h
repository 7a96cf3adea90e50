// TTESSILParams: the parameters of a query, in the order its SQL text names
// them (a name met twice is two parameters). Besides the framework's
// collection it knows how each parameter type reaches the engine and writes
// the values into a prepared statement's "?" markers, the n-th parameter
// into the n-th marker.
//
// Value rules: a null parameter stays a NULL marker; a string parameter
// (ftString, ftFixedChar, ftWideString) is right-trimmed of blanks except
// ftFixedChar, and counts as null when nothing is left; a string longer than
// kMaxStringParamLength characters is passed as a memo.
//
// Raises EDatabaseError "No parameter type for parameter '%s'" for a
// parameter whose DataType has no engine type, and the engine's
// TESSIL_SQLEXEC for more than kMaxStatementParams values.
#pragma once

#include <cstdint>
#include <optional>

#include "framework/params.h"

namespace tessil {

class TQueryStatement;

using TTESSILParam = TParam;

// How one parameter type is described to the engine.
struct TEngineParamType {
  uint8_t type = 0;
  uint8_t sub_type = 0;
  uint8_t scale = 0;  // BCD only
  bool operator==(const TEngineParamType&) const = default;
};

class TTESSILParams : public TParams {
 public:
  static constexpr size_t kMaxStringParamLength = 512;
  static constexpr size_t kMaxStatementParams = 1023;

  // The engine type of `type`; none for a type the engine cannot take.
  static std::optional<TEngineParamType> EngineType(TFieldType type);

  // Replaces the parameters by copies of `other`'s (names, types, values
  // and Bound flags).
  void Assign(const TParams& other);

  // Writes every value into `statement`'s markers, in order. Markers
  // without a parameter stay NULL.
  void BindTo(TQueryStatement& statement) const;
};

}  // namespace tessil
