// Cipher contexts made again for a key the pool knows: the same cipher as a
// fresh schedule, no CBC state shared between contexts of one key, the
// deciphered areas shared, other keys kept apart, and the bounds.
#include "crypto/key_schedule_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/engine_cipher.h"
#include "crypto/md5.h"
#include "test_support.h"

namespace tessil {
namespace {

using test::PatternBytes;

class KeySchedulePoolTest : public ::testing::Test {
 protected:
  void SetUp() override { TKeySchedulePool::Instance().Clear(); }
  void TearDown() override { TKeySchedulePool::Instance().Clear(); }

  static std::unique_ptr<TCipherContext> Context(const std::string& password) {
    return CryptoInit(MD5(password));
  }
  // `plain` enciphered by a schedule made for `password` alone.
  static std::vector<uint8_t> FreshlyEnciphered(const std::string& password,
                                                std::vector<uint8_t> plain) {
    const TMD5Digest key = MD5(password);
    TBlowfish blowfish(key.data(), key.size());
    blowfish.EncryptBlocks(plain.data(), plain.size() / kBlowfishBlockSize);
    return plain;
  }
};

TEST_F(KeySchedulePoolTest, ContextsOfOneKeyCipherAlikeWithoutSharingTheirRuns) {
  auto first = Context("plumbo");
  auto second = Context("plumbo");
  EXPECT_EQ(TKeySchedulePool::Instance().KeyCount(), 1u);
  EXPECT_NE(first->Blowfish(), second->Blowfish());
  const std::vector<uint8_t> expected = FreshlyEnciphered("plumbo", PatternBytes(64));
  // Runs of the two contexts taken in turns, block by block.
  std::vector<uint8_t> a = PatternBytes(64), b = PatternBytes(64);
  for (size_t block = 0; block < 8; ++block) {
    first->Blowfish()->EncryptBlocks(a.data() + block * 8, 1);
    second->Blowfish()->EncryptBlocks(b.data() + block * 8, 1);
  }
  EXPECT_EQ(a, expected);
  EXPECT_EQ(b, expected);
  first->Blowfish()->Reset();
  DecryptBuffer(*first, a.data(), a.size());
  EXPECT_EQ(a, PatternBytes(64));
}

TEST_F(KeySchedulePoolTest, DecipheredAreasAreSharedByKey) {
  auto first = Context("plumbo");
  auto other_key = Context("Plumbo");
  std::vector<uint8_t> area = PatternBytes(128, 5);
  EncryptBuffer(*first, area.data(), area.size());
  const std::vector<uint8_t> enciphered = area;
  DecryptArea(*first, area.data(), area.size());
  ASSERT_EQ(area, PatternBytes(128, 5));

  // A context made later for the key recalls the area; one of another key
  // does not, and deciphers to other bytes.
  auto later = Context("plumbo");
  EXPECT_EQ(&later->DecipheredAreas(), &first->DecipheredAreas());
  std::vector<uint8_t> recalled = enciphered;
  EXPECT_TRUE(later->DecipheredAreas().Recall(recalled.data(), recalled.size()));
  EXPECT_EQ(recalled, PatternBytes(128, 5));
  std::vector<uint8_t> foreign = enciphered;
  EXPECT_FALSE(other_key->DecipheredAreas().Recall(foreign.data(), foreign.size()));
  DecryptArea(*other_key, foreign.data(), foreign.size());
  EXPECT_NE(foreign, PatternBytes(128, 5));
}

TEST_F(KeySchedulePoolTest, TheLeastRecentKeyGoesAndClearForgetsAll) {
  auto first = Context("key 0");
  for (size_t key = 1; key <= TKeySchedulePool::kMaxKeys; ++key)
    Context("key " + std::to_string(key));
  EXPECT_EQ(TKeySchedulePool::Instance().KeyCount(), TKeySchedulePool::kMaxKeys);
  // "key 0" went: its next context starts with areas of its own.
  auto again = Context("key 0");
  EXPECT_NE(&again->DecipheredAreas(), &first->DecipheredAreas());
  TKeySchedulePool::Instance().Clear();
  EXPECT_EQ(TKeySchedulePool::Instance().KeyCount(), 0u);
  // Contexts made before go on working.
  std::vector<uint8_t> data = PatternBytes(32);
  EncryptBuffer(*again, data.data(), data.size());
  EXPECT_EQ(data, FreshlyEnciphered("key 0", PatternBytes(32)));
}

}  // namespace
}  // namespace tessil
