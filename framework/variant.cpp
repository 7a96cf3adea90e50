/*
 * Converts a tagged value between its scalar kinds. Kind() is the index into TValue, so the order
 * of TValue's alternatives must match TKind's order. Conversions without a rule raise through
 * ConversionError.
 */
#include "framework/variant.h"

#include <charconv>
#include <cstdio>
#include <system_error>

#include "engine/core/engine_error.h"
#include "framework/framework_messages.h"

namespace tessil {
namespace {

[[noreturn]] void ConversionError() {
  throw EDatabaseError(kInvalidVariantConversion);
}

std::string FloatText(double value) {
  char text[32];
  // %.15g prints up to 15 significant digits: 0.1 gives "0.1" and 1e20 gives "1e+20".
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

template <typename Number>
Number ParseNumber(const std::string& text) {
  Number value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars skips no spaces and the whole text must be consumed, so " 12", "12 " and "1.5" read
  // as an integer all raise.
  if (error != std::errc() || stop != end) ConversionError();
  return value;
}

}  // namespace

TVariant TVariant::Null() {
  // A default TVariant is unassigned; Null replaces that with the null marker.
  TVariant null;
  null.value_ = TNull{};
  return null;
}

bool TVariant::IsNumber() const {
  return Kind() == TKind::kInteger || Kind() == TKind::kFloat || Kind() == TKind::kBoolean;
}

bool TVariant::AsBoolean() const {
  switch (Kind()) {
    case TKind::kBoolean:
      return std::get<bool>(value_);
    case TKind::kInteger:
      return std::get<int64_t>(value_) != 0;
    case TKind::kFloat:
      return std::get<double>(value_) != 0;
    case TKind::kString: {
      const std::string& text = std::get<std::string>(value_);
      // Only these three spellings count as words; any other text must be a whole integer, so "2"
      // is true and "yes" or "1.0" raises.
      if (text == "True" || text == "true" || text == "TRUE") return true;
      if (text == "False" || text == "false" || text == "FALSE") return false;
      return ParseNumber<int64_t>(text) != 0;
    }
    default:
      ConversionError();
  }
}

int64_t TVariant::AsInteger() const {
  switch (Kind()) {
    case TKind::kBoolean:
      return std::get<bool>(value_) ? 1 : 0;
    case TKind::kInteger:
      return std::get<int64_t>(value_);
    case TKind::kFloat: {
      // Outside -2^63 .. 2^63 (and for NaN) no integer holds the number.
      constexpr double kTwoTo63 = 9223372036854775808.0;
      const double number = std::get<double>(value_);
      if (!(number >= -kTwoTo63 && number < kTwoTo63)) ConversionError();
      // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
      return static_cast<int64_t>(number);
    }
    case TKind::kString:
      return ParseNumber<int64_t>(std::get<std::string>(value_));
    default:
      ConversionError();
  }
}

double TVariant::AsFloat() const {
  switch (Kind()) {
    case TKind::kFloat:
      return std::get<double>(value_);
    case TKind::kString:
      return ParseNumber<double>(std::get<std::string>(value_));
    default:
      // Booleans and integers go through AsInteger, so true gives 1.0; null, unassigned, bytes and
      // arrays raise there.
      return static_cast<double>(AsInteger());
  }
}

std::string TVariant::AsString() const {
  switch (Kind()) {
    case TKind::kNull:
    case TKind::kUnassigned:
      return {};
    case TKind::kBoolean:
      // These spellings are among those AsBoolean reads back.
      return std::get<bool>(value_) ? "True" : "False";
    case TKind::kInteger:
      return std::to_string(std::get<int64_t>(value_));
    case TKind::kFloat:
      return FloatText(std::get<double>(value_));
    case TKind::kString:
      return std::get<std::string>(value_);
    case TKind::kBytes: {
      const auto& bytes = std::get<std::vector<uint8_t>>(value_);
      return {bytes.begin(), bytes.end()};
    }
    case TKind::kArray:
      break;
  }
  ConversionError();
}

std::vector<uint8_t> TVariant::AsBytes() const {
  if (Kind() == TKind::kBytes) return std::get<std::vector<uint8_t>>(value_);
  if (Kind() == TKind::kString) {
    const std::string& text = std::get<std::string>(value_);
    return {text.begin(), text.end()};
  }
  ConversionError();
}

std::vector<TVariant> TVariant::Elements() const {
  if (IsArray()) return std::get<std::vector<TVariant>>(value_);
  // A scalar, null included, becomes a one-element array.
  return {*this};
}

bool TVariant::operator==(const TVariant& other) const {
  if (IsNumber() && other.IsNumber()) {
    // Mixed numbers compare by value: 1 equals 1.0, and true equals 1.
    if (Kind() == TKind::kFloat || other.Kind() == TKind::kFloat) {
      return AsFloat() == other.AsFloat();
    }
    return AsInteger() == other.AsInteger();
  }
  // Otherwise kinds must match: "1" differs from 1, null equals null, unassigned equals
  // unassigned, and null differs from unassigned.
  return value_ == other.value_;
}

}  // namespace tessil
