#include "crypto/engine_cipher.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "components/tessil_engine.h"
#include "crypto/md5.h"
#include "engine/core/data_engine.h"
#include "test_support.h"

namespace tessil {
namespace {

using test::PatternBytes;

class EngineCipherTest : public ::testing::Test {
 protected:
  void TearDown() override { TDataEngine::Instance().callbacks = TEngineCallbacks{}; }

  static std::unique_ptr<TCipherContext> PasswordContext(std::string_view password) {
    return CryptoInit(MD5(password));
  }
};

TEST_F(EngineCipherTest, WholeBlocksChangeAndTheTailStaysClear) {
  auto context = PasswordContext("plumbo");
  const std::vector<uint8_t> plain = PatternBytes(20);
  std::vector<uint8_t> data = plain;
  EncryptBuffer(*context, data.data(), data.size());
  for (size_t block = 0; block < 2; ++block) {
    EXPECT_NE(std::vector(data.begin() + 8 * block, data.begin() + 8 * block + 8),
              std::vector(plain.begin() + 8 * block, plain.begin() + 8 * block + 8))
        << "block " << block;
  }
  EXPECT_EQ(std::vector(data.begin() + 16, data.end()),
            std::vector(plain.begin() + 16, plain.end()));

  DecryptBuffer(*context, data.data(), data.size());
  EXPECT_EQ(data, plain);
}

// Every buffer is its own run from the zero vector, whatever ran before.
TEST_F(EngineCipherTest, EveryBufferStartsFromTheZeroVector) {
  auto context = PasswordContext("plumbo");
  std::vector<uint8_t> first = PatternBytes(64, 1);
  std::vector<uint8_t> second = PatternBytes(24, 99);
  std::copy_n(first.begin(), 8, second.begin());
  EncryptBuffer(*context, first.data(), first.size());
  EncryptBuffer(*context, second.data(), second.size());
  EXPECT_TRUE(std::equal(first.begin(), first.begin() + 8, second.begin()));
  EXPECT_FALSE(std::equal(first.begin() + 8, first.begin() + 16, second.begin() + 8));

  // Decryption in any order restores each buffer.
  DecryptBuffer(*context, second.data(), second.size());
  DecryptBuffer(*context, first.data(), first.size());
  EXPECT_EQ(first, PatternBytes(64, 1));
  EXPECT_TRUE(std::equal(second.begin() + 8, second.end(), PatternBytes(24, 99).begin() + 8));
}

TEST_F(EngineCipherTest, BuffersShorterThanABlockStayClear) {
  auto context = PasswordContext("plumbo");
  for (size_t length : {0, 1, 7}) {
    std::vector<uint8_t> data = PatternBytes(length);
    EncryptBuffer(*context, data.data(), data.size());
    EXPECT_EQ(data, PatternBytes(length)) << length << " bytes";
  }
}

TEST_F(EngineCipherTest, AnotherKeyCannotDecrypt) {
  auto right = PasswordContext("plumbo");
  auto wrong = PasswordContext("Plumbo");
  std::vector<uint8_t> data = PatternBytes(32);
  EncryptBuffer(*right, data.data(), data.size());
  DecryptBuffer(*wrong, data.data(), data.size());
  EXPECT_NE(data, PatternBytes(32));
}

// A toy replacement cipher: the context is one key byte; a block is XORed
// with it. Counts the calls so the run structure shows.
struct TToyCipher {
  int blocks = 0;
  int resets = 0;
  int fail_at_block = -1;

  void Install(TEngineCallbacks& callbacks) {
    callbacks.crypto_init = [](std::span<const uint8_t> key) {
      return std::vector<uint8_t>{key.empty() ? uint8_t{0} : key[0]};
    };
    auto xor_block = [this](std::span<uint8_t> context, TCipherBlock block) {
      if (blocks++ == fail_at_block) throw std::runtime_error("cipher failed");
      for (uint8_t& byte : block)
        byte ^= context[0];
    };
    callbacks.encrypt_block = xor_block;
    callbacks.decrypt_block = xor_block;
    callbacks.crypto_reset = [this](std::span<uint8_t>) { ++resets; };
  }
};

TEST_F(EngineCipherTest, HooksReplaceTheBuiltInCipher) {
  TToyCipher toy;
  toy.Install(TDataEngine::Instance().callbacks);
  const uint8_t key[] = {0x0F};
  auto context = CryptoInit(key);
  EXPECT_EQ(context->Blowfish(), nullptr);
  EXPECT_EQ(context->Bytes().size(), 1u);

  std::vector<uint8_t> data(19, 0xF0);
  EncryptBuffer(*context, data.data(), data.size());
  EXPECT_EQ(std::vector(data.begin(), data.begin() + 16), std::vector<uint8_t>(16, 0xFF));
  EXPECT_EQ(std::vector(data.begin() + 16, data.end()), std::vector<uint8_t>(3, 0xF0));
  EXPECT_EQ(toy.blocks, 2);
  EXPECT_EQ(toy.resets, 1);

  EncryptBuffer(*context, data.data(), 5);  // no whole block, still a run
  EXPECT_EQ(toy.resets, 2);
}

TEST_F(EngineCipherTest, TheCipherIsResetWhenABlockFails) {
  TToyCipher toy;
  toy.fail_at_block = 1;
  toy.Install(TDataEngine::Instance().callbacks);
  const uint8_t key[] = {0x0F};
  auto context = CryptoInit(key);
  std::vector<uint8_t> data(32);
  EXPECT_THROW(EncryptBuffer(*context, data.data(), data.size()), std::runtime_error);
  EXPECT_EQ(toy.resets, 1);
}

// With only the init hook, a block operation would run Blowfish over bytes
// it does not own: refused instead. The built-in reset leaves them alone.
TEST_F(EngineCipherTest, BuiltInBlocksRefuseAForeignContext) {
  TDataEngine::Instance().callbacks.crypto_init = [](std::span<const uint8_t>) {
    return std::vector<uint8_t>(4, 0xAB);
  };
  auto context = CryptoInit(MD5("plumbo"));
  std::vector<uint8_t> data(16);
  EXPECT_THROW(EncryptBuffer(*context, data.data(), data.size()), EDatabaseError);
  EncryptBuffer(*context, data.data(), 3);  // no block: only the reset runs
  EXPECT_EQ(std::vector(context->Bytes().begin(), context->Bytes().end()),
            std::vector<uint8_t>(4, 0xAB));
}

TEST_F(EngineCipherTest, EngineComponentEventsDriveTheHooks) {
  TTESSILEngine& engine = TTESSILEngine::Instance();
  std::vector<const TTESSILEngine*> senders;
  engine.SetOnCryptoInit([&](TTESSILEngine& sender, std::span<const uint8_t>) {
    senders.push_back(&sender);
    return std::vector<uint8_t>{0x01};
  });
  engine.SetOnEncryptBlock([&](TTESSILEngine& sender, std::span<uint8_t>, TCipherBlock block) {
    senders.push_back(&sender);
    block[0] ^= 0x01;
  });
  auto context = CryptoInit(MD5("plumbo"));
  std::vector<uint8_t> data(8);
  EncryptBuffer(*context, data.data(), data.size());
  EXPECT_EQ(data[0], 0x01);
  EXPECT_EQ(senders, (std::vector<const TTESSILEngine*>{&engine, &engine}));

  // Clearing the events, or freeing the component, restores the built-in cipher.
  engine.SetOnCryptoInit(nullptr);
  EXPECT_NE(CryptoInit(MD5("plumbo"))->Blowfish(), nullptr);
  TTESSILEngine::Release();
  EXPECT_FALSE(TDataEngine::Instance().callbacks.encrypt_block);
}

// An area deciphered again is copied from the first time only while its
// enciphered bytes are the same, and never once a decipher hook is set.
TEST_F(EngineCipherTest, AreasDecipheredAgainGiveTheirOwnPlainBytes) {
  auto context = PasswordContext("plumbo");
  const auto enciphered = [&](std::vector<uint8_t> plain) {
    EncryptBuffer(*context, plain.data(), plain.size());
    return plain;
  };
  const std::vector<uint8_t> first = PatternBytes(96, 1);
  const std::vector<uint8_t> changed = [&] {
    std::vector<uint8_t> bytes = first;
    bytes[50] ^= 1;
    return bytes;
  }();
  for (const std::vector<uint8_t>* plain : {&first, &changed, &first, &changed}) {
    std::vector<uint8_t> area = enciphered(*plain);
    DecryptArea(*context, area.data(), area.size());
    EXPECT_EQ(area, *plain);
  }

  // The toy hook XORs with the context's first byte, zero here: the
  // remembered bytes would be the plain text, the hook leaves them as they are.
  const std::vector<uint8_t> remembered = enciphered(first);
  TToyCipher toy;
  toy.Install(TDataEngine::Instance().callbacks);
  std::vector<uint8_t> area = remembered;
  DecryptArea(*context, area.data(), area.size());
  EXPECT_EQ(area, remembered);
  EXPECT_EQ(toy.blocks, 12);
}

// The least recently used area goes first once the bytes kept would pass
// the budget, and areas too large are not kept at all.
TEST(DecipheredAreasTest, KeepsTheMostRecentAreasWithinItsBudget) {
  constexpr size_t kLength = TDecipheredAreas::kMaxAreaSize;
  constexpr int kFitting = int(TDecipheredAreas::kMaxBytes / kLength);
  TDecipheredAreas areas;
  const auto remember = [&](uint8_t tag, size_t length) {
    const std::vector<uint8_t> enciphered(length, tag);
    const std::vector<uint8_t> plain(length, uint8_t(~tag));
    areas.Remember(enciphered.data(), plain.data(), length);
  };
  const auto recalled = [&](uint8_t tag, size_t length) {
    std::vector<uint8_t> area(length, tag);
    return areas.Recall(area.data(), length) && area == std::vector<uint8_t>(length, uint8_t(~tag));
  };
  for (int tag = 0; tag < kFitting; ++tag)
    remember(uint8_t(tag), kLength);
  EXPECT_TRUE(recalled(0, kLength));  // now the most recent
  remember(uint8_t(kFitting), kLength);
  EXPECT_TRUE(recalled(0, kLength));
  EXPECT_FALSE(recalled(1, kLength));
  EXPECT_TRUE(recalled(uint8_t(kFitting), kLength));
  EXPECT_FALSE(recalled(2, 16));  // the same bytes, but fewer of them

  remember(0xEE, kLength + 8);
  EXPECT_FALSE(recalled(0xEE, kLength + 8));
}

}  // namespace
}  // namespace tessil
