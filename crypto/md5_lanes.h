// MD5 of many messages of one length at once. The compression function runs
// on vectors whose lanes are separate messages, so one pass digests
// kMD5Lanes messages for not much more than the cost of one: where many
// records are hashed together (checking a whole table) this is several times
// faster than a TMD5 each. The digests equal MD5() of each message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/md5.h"

namespace tessil {

inline constexpr size_t kMD5Lanes = 16;

// Digests messages[i] for i < count (count <= kMD5Lanes), each `length`
// bytes long, into digests[i].
void MD5SameLength(const uint8_t* const* messages, size_t count, size_t length,
                   TMD5Digest* digests);

}  // namespace tessil
