/*
 * Checks the MD5 digest against known digests of short texts and of runs of 'a' around the padding
 * switches, checks that any split of the input into three Update calls gives the one-shot digest,
 * and checks that SameDigest notices a change in any single byte.
 */
#include "crypto/md5.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace tessil {
namespace {

using test::PatternBytes;
using test::ToHex;

TEST(MD5Test, TestSuiteOfTheDigestDefinition) {
  struct Case {
    const char* text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
       "0",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToHex(MD5(c.text)), c.digest) << '"' << c.text << '"';
  }
}

// The padding takes one or two blocks depending on how much of the last block
// is left; these lengths sit on either side of each switch.
TEST(MD5Test, PaddingAroundBlockBoundaries) {
  struct Case {
    size_t length;
    const char* digest;
  };
  // MD5 appends one 0x80 byte and an 8-byte length, so a last block holding up to 55 bytes
  // finishes in that block while 56 to 63 need another; 55/56 and 119/120 (55 and 56 past one
  // whole block) sit on that switch, and 63, 64, 65 and 128 sit on the block edges.
  const Case cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},  {56, "3b0c8ac703f828b04c6c197006d17218"},
      {63, "b06521f39153d618550606be297466d5"},  {64, "014842d480b571495a4a0363793f7367"},
      {65, "c743a45e0d2e6a95cb859adae0248435"},  {119, "8a7bd0732ed6a28ce75f6dabc90e1613"},
      {120, "5f61c0ccad4cac44c75ff505e1f1e537"}, {128, "e510683b3f5ffe4093d021808bc6ff70"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToHex(MD5(std::string(c.length, 'a'))), c.digest) << c.length << " bytes";
  }
}

TEST(MD5Test, AnySplitIntoUpdatesGivesTheOneShotDigest) {
  const std::vector<uint8_t> data = PatternBytes(300);
  const TMD5Digest expected = MD5(data.data(), data.size());
  // The three pieces are the first `first` bytes, up to `second` more, then the rest; min clips
  // the middle so nothing runs past the end, e.g. first 250 and second 100 give a middle of 50 and
  // an empty last piece.
  for (size_t first = 0; first <= data.size(); ++first) {
    for (size_t second : {size_t{0}, size_t{1}, size_t{64}, size_t{100}}) {
      const size_t middle = std::min(second, data.size() - first);
      TMD5 md5;
      md5.Update(data.data(), first);
      md5.Update(data.data() + first, middle);
      md5.Update(data.data() + first + middle, data.size() - first - middle);
      ASSERT_EQ(md5.Finish(), expected) << "split at " << first << " and " << first + middle;
    }
  }
}

TEST(MD5Test, SameDigestComparesEveryByte) {
  const TMD5Digest digest = MD5("plumbo");
  EXPECT_TRUE(SameDigest(digest, MD5("plumbo")));
  for (size_t i = 0; i < digest.size(); ++i) {
    TMD5Digest other = digest;
    // Flipping one bit of each byte in turn shows that no byte position is skipped.
    other[i] ^= 0x01;
    EXPECT_FALSE(SameDigest(digest, other)) << "byte " << i;
  }
}

}  // namespace
}  // namespace tessil
