#include "crypto/md5_lanes.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"

namespace tessil {
namespace {

using test::PatternBytes;
using test::ToHex;

// Every lane must give what a digest of its own message gives, whatever the
// lane count and however the padding falls (one or two tail blocks, no whole
// block at all, a record-sized message).
TEST(MD5LanesTest, EachLaneGivesTheDigestOfItsOwnMessage) {
  for (const size_t length : {0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 1101}) {
    for (const size_t count : {size_t{1}, size_t{7}, kMD5Lanes}) {
      std::vector<std::vector<uint8_t>> messages;
      std::vector<const uint8_t*> pointers;
      for (size_t lane = 0; lane < count; ++lane) {
        messages.push_back(PatternBytes(length, uint8_t(lane + 1)));
        pointers.push_back(messages.back().data());
      }
      std::vector<TMD5Digest> digests(count);
      MD5SameLength(pointers.data(), count, length, digests.data());
      for (size_t lane = 0; lane < count; ++lane) {
        EXPECT_EQ(ToHex(digests[lane]), ToHex(MD5(messages[lane].data(), length)))
            << length << " bytes, lane " << lane << " of " << count;
      }
    }
  }
}

}  // namespace
}  // namespace tessil
