// TVariant: a value of any of the kinds fields and parameters exchange:
// unassigned (no value given at all, as Lookup answers for no match), null,
// Boolean, integer, floating point, text, bytes, or an array of values (the
// values of several fields for Locate). Dates and times travel as the
// numbers their fields hold.
//
// Conversions between the scalar kinds follow the usual rules (text parses
// as a number, numbers print as text); any other conversion raises
// EDatabaseError "Invalid variant type conversion".
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tessil {

class TVariant {
 public:
  enum class TKind { kUnassigned, kNull, kBoolean, kInteger, kFloat, kString, kBytes, kArray };

  TVariant() = default;
  TVariant(bool value) : value_(value) {}  // NOLINT: values convert implicitly
  TVariant(int value) : value_(int64_t{value}) {}
  TVariant(int64_t value) : value_(value) {}
  TVariant(double value) : value_(value) {}
  TVariant(std::string value) : value_(std::move(value)) {}
  TVariant(const char* value) : value_(std::string(value)) {}
  TVariant(std::vector<uint8_t> value) : value_(std::move(value)) {}
  TVariant(std::vector<TVariant> elements) : value_(std::move(elements)) {}

  static TVariant Null();

  TKind Kind() const { return static_cast<TKind>(value_.index()); }
  bool IsUnassigned() const { return Kind() == TKind::kUnassigned; }
  // Null or unassigned: no value.
  bool IsNull() const { return Kind() == TKind::kUnassigned || Kind() == TKind::kNull; }
  bool IsArray() const { return Kind() == TKind::kArray; }

  bool AsBoolean() const;
  int64_t AsInteger() const;
  double AsFloat() const;
  std::string AsString() const;
  std::vector<uint8_t> AsBytes() const;
  // The elements of an array; a scalar is an array of itself.
  std::vector<TVariant> Elements() const;

  // Equal kinds compare their values; numbers of either kind compare as
  // numbers; null equals null only.
  bool operator==(const TVariant& other) const;

 private:
  struct TNull {
    bool operator==(const TNull&) const = default;
  };
  using TValue = std::variant<std::monostate, TNull, bool, int64_t, double, std::string,
                              std::vector<uint8_t>, std::vector<TVariant>>;
  bool IsNumber() const;

  TValue value_;
};

}  // namespace tessil
