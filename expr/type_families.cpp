/*
 * Maps (type, subtype) pairs to one-bit type names and back through the parallel tables kNames and
 * kPairs, where an entry's index equals its name's bit. A family is a union of bits, so InFamily
 * tests membership with one AND. TypeListText spells a family out by walking the bits in index
 * order. EqualityPartners picks a family by testing a node's name against families in a set order.
 */
#include "expr/type_families.h"

#include <array>
#include <string_view>

#include "consts/data_types.h"
#include "expr/exp_token.h"

namespace tessil {
namespace {

using namespace type_names;

// Must stay in the bit order of type_names, because TypeListText indexes this table by bit.
constexpr std::array<std::string_view, kNameCount> kNames = {
    "String", "FixedChar", "GUID",      "Bytes",    "VarBytes", "Boolean", "SmallInt",
    "Word",   "AutoInc",   "Integer",   "LargeInt", "Currency", "Float",   "BCD",
    "Date",   "Time",      "Timestamp", "Memo",     "Graphic",  "BLOB"};

// AutoInc and Currency differ from Integer and Float only by subtype, so an exact pair match keeps
// them apart.
constexpr std::array<TTypePair, kNameCount> kPairs = {{
    {kTypeString, kSubTypeNone},     {kTypeString, kSubTypeFixedChar},
    {kTypeString, kSubTypeGuid},     {kTypeBytes, kSubTypeNone},
    {kTypeVarBytes, kSubTypeNone},   {kTypeBoolean, kSubTypeNone},
    {kTypeSmallInt, kSubTypeNone},   {kTypeWord, kSubTypeNone},
    {kTypeInteger, kSubTypeAutoInc}, {kTypeInteger, kSubTypeNone},
    {kTypeLargeInt, kSubTypeNone},   {kTypeFloat, kSubTypeCurrency},
    {kTypeFloat, kSubTypeNone},      {kTypeBcd, kSubTypeNone},
    {kTypeDate, kSubTypeNone},       {kTypeTime, kSubTypeNone},
    {kTypeTimestamp, kSubTypeNone},  {kTypeBlob, kSubTypeMemo},
    {kTypeBlob, kSubTypeGraphic},    {kTypeBlob, kSubTypeNone},
}};

}  // namespace

TTypeSet TypeNameOf(uint8_t data_type, uint8_t sub_type) {
  for (unsigned bit = 0; bit < kNameCount; ++bit) {
    // Only an exact match of both fields yields a name, so an unknown subtype gives 0.
    if (kPairs[bit].data_type == data_type && kPairs[bit].sub_type == sub_type) return 1u << bit;
  }
  return 0;
}

TTypePair TypeOfName(TTypeSet name) {
  // Takes the lowest set bit, so `name` must be nonzero, since __builtin_ctz of 0 is undefined.
  return kPairs[static_cast<unsigned>(__builtin_ctz(name))];
}

TTypeSet TypeNameOf(const TExpToken& node) {
  return TypeNameOf(node.data_type, node.sub_type);
}

bool IsUntypedNull(const TExpToken& node) {
  return node.kind == TExpKind::Constant && node.data_type == kTypeUntyped;
}

bool InFamily(const TExpToken& node, TTypeSet family, bool null_passes) {
  if (IsUntypedNull(node)) return null_passes;
  return (TypeNameOf(node) & family) != 0;
}

std::string TypeListText(TTypeSet family) {
  std::string text = "NULL";
  unsigned remaining = static_cast<unsigned>(__builtin_popcount(family));
  for (unsigned bit = 0; bit < kNameCount; ++bit) {
    if ((family & (1u << bit)) == 0) continue;
    // For kStrings the count starts at 3: String and FixedChar get ", " and GUID gets ", or ",
    // giving "NULL, String, FixedChar, or GUID". An empty family gives "NULL".
    text += --remaining == 0 ? ", or " : ", ";
    text += kNames[bit];
  }
  return text;
}

TTypeSet EqualityPartners(const TExpToken& node) {
  if (IsUntypedNull(node)) return families::kComparable;
  const TTypeSet name = TypeNameOf(node);
  const TTypeSet text = families::kCharacter | families::kAnyBlob;
  if ((name & text) != 0) return text;
  // Integers are tested before the wider numeric family, so only the integer types also accept
  // Boolean.
  if ((name & families::kIntegers) != 0) return families::kNumeric | kBoolean;
  if ((name & families::kNumeric) != 0) return families::kNumeric;
  if (name == kBoolean) return kBoolean | families::kIntegers;
  if (name == kDate || name == kTimestamp) return kDate | kTimestamp;
  if (name == kTime) return kTime;
  if (name == kBytes || name == kVarBytes) return kBytes | kVarBytes;
  // A pair without a name accepts nothing.
  return 0;
}

}  // namespace tessil
