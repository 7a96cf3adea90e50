/*
 * Construction writes a length byte and then the default engine signature into each object's mark,
 * and IsValid compares both against the signature; the destructor zeroes the length byte.
 */
#include "engine/core/safe_object.h"

#include <cstring>
#include <string_view>

#include "engine/core/data_engine.h"

namespace tessil {
namespace {

constexpr std::string_view kMark = kDefaultEngineSignature;
// The length byte and the signature together must fit in the 16-byte mark.
static_assert(kMark.size() + 1 <= sizeof(std::array<uint8_t, 16>));

}  // namespace

TSafeObject::TSafeObject() {
  mark_[0] = static_cast<uint8_t>(kMark.size());
  std::memcpy(mark_.data() + 1, kMark.data(), kMark.size());
}

TSafeObject::~TSafeObject() {
  mark_[0] = 0;
}

bool TSafeObject::IsValid(const TSafeObject* object) {
  return object != nullptr && object->mark_[0] == kMark.size() &&
         std::memcmp(object->mark_.data() + 1, kMark.data(), kMark.size()) == 0;
}

}  // namespace tessil
