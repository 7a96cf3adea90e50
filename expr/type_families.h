// The type names of the expression language and the families of types that
// operators and functions accept. A (type, subtype) pair has at most one name
// ("String", "FixedChar", "AutoInc", "Memo" ...); a family is a set of names,
// so that the checker can both test a value against it and list it in a
// message.
#pragma once

#include <cstdint>
#include <string>

namespace tessil {

class TExpToken;

// A set of type names, one bit per name in the order messages list them.
using TTypeSet = uint32_t;

namespace type_names {
inline constexpr TTypeSet kString = 1u << 0;
inline constexpr TTypeSet kFixedChar = 1u << 1;
inline constexpr TTypeSet kGuid = 1u << 2;
inline constexpr TTypeSet kBytes = 1u << 3;
inline constexpr TTypeSet kVarBytes = 1u << 4;
inline constexpr TTypeSet kBoolean = 1u << 5;
inline constexpr TTypeSet kSmallInt = 1u << 6;
inline constexpr TTypeSet kWord = 1u << 7;
inline constexpr TTypeSet kAutoInc = 1u << 8;
inline constexpr TTypeSet kInteger = 1u << 9;
inline constexpr TTypeSet kLargeInt = 1u << 10;
inline constexpr TTypeSet kCurrency = 1u << 11;
inline constexpr TTypeSet kFloat = 1u << 12;
inline constexpr TTypeSet kBcd = 1u << 13;
inline constexpr TTypeSet kDate = 1u << 14;
inline constexpr TTypeSet kTime = 1u << 15;
inline constexpr TTypeSet kTimestamp = 1u << 16;
inline constexpr TTypeSet kMemo = 1u << 17;
inline constexpr TTypeSet kGraphic = 1u << 18;
inline constexpr TTypeSet kBlob = 1u << 19;
inline constexpr unsigned kNameCount = 20;
}  // namespace type_names

// The families of the checker.
namespace families {
namespace n = type_names;
inline constexpr TTypeSet kStrings = n::kString | n::kFixedChar | n::kGuid;
inline constexpr TTypeSet kCharacter = kStrings | n::kMemo;
inline constexpr TTypeSet kAnyBlob = n::kBlob | n::kMemo | n::kGraphic;
inline constexpr TTypeSet kIntegers =
    n::kSmallInt | n::kInteger | n::kAutoInc | n::kWord | n::kLargeInt;
inline constexpr TTypeSet kNumeric = kIntegers | n::kFloat | n::kCurrency | n::kBcd;
inline constexpr TTypeSet kDateTime = n::kDate | n::kTime | n::kTimestamp;
inline constexpr TTypeSet kOrderable = kStrings | kNumeric | kDateTime;
inline constexpr TTypeSet kCondition = n::kBoolean | kIntegers;
inline constexpr TTypeSet kAverageable = kNumeric | kDateTime;
inline constexpr TTypeSet kComparable = (1u << n::kNameCount) - 1;
}  // namespace families

// The name of a (type, subtype) pair as a one-bit set; 0 for a pair without a
// name (an untyped NULL, a wide string, an unknown type or subtype).
TTypeSet TypeNameOf(uint8_t data_type, uint8_t sub_type);
TTypeSet TypeNameOf(const TExpToken& node);

// The type and subtype that the one-bit set `name` stands for.
struct TTypePair {
  uint8_t data_type;
  uint8_t sub_type;
};
TTypePair TypeOfName(TTypeSet name);

// True for the NULL keyword (and an unbound "?"): a constant of no type.
bool IsUntypedNull(const TExpToken& node);

// Whether `node` belongs to `family`; an untyped NULL does when
// `null_passes`.
bool InFamily(const TExpToken& node, TTypeSet family, bool null_passes);

// "NULL, String, FixedChar, or GUID": the names of `family` in message order
// after "NULL", the last after " or ".
std::string TypeListText(TTypeSet family);

// The types that = and <> accept opposite a value of `node`'s type: character
// values and BLOBs with each other (all compare as text), numbers with numbers, Boolean with
// Boolean and the integer types, Date and Timestamp with either, Time with Time, Bytes and VarBytes
// with either. Every type for an untyped NULL.
TTypeSet EqualityPartners(const TExpToken& node);

}  // namespace tessil
