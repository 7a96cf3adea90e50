/*
 * Tests of TBlowfish. Single-block Encipher and Decipher are checked against published electronic
 * codebook and variable-key-length vectors. EncryptBlocks and DecryptBlocks chain blocks, and the
 * chaining value carries over from one call to the next until Reset. EncipherHex also deciphers
 * each result and expects the plain halves back, so every vector checks both directions.
 */
#include "crypto/blowfish.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"

namespace tessil {
namespace {

using test::FromHex;
using test::PatternBytes;
using test::ToHex;

// Enciphers one block given in hexadecimal, halves read big-endian.
std::string EncipherHex(const TBlowfish& cipher, std::string_view plain_hex) {
  // The first 8 hex digits form the left 32-bit half and the next 8 the right half.
  uint32_t left =
      static_cast<uint32_t>(std::stoul(std::string(plain_hex.substr(0, 8)), nullptr, 16));
  uint32_t right =
      static_cast<uint32_t>(std::stoul(std::string(plain_hex.substr(8, 8)), nullptr, 16));
  const uint32_t plain_left = left;
  const uint32_t plain_right = right;
  cipher.Encipher(left, right);
  char text[17];
  // Uppercase, zero-padded output so that it matches the table's form.
  std::snprintf(text, sizeof(text), "%08X%08X", left, right);
  uint32_t back_left = left;
  uint32_t back_right = right;
  cipher.Decipher(back_left, back_right);
  EXPECT_EQ(back_left, plain_left);
  EXPECT_EQ(back_right, plain_right);
  return text;
}

TEST(BlowfishTest, PublishedElectronicCodebookVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
      {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
      {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
      {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
      {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> key = FromHex(c.key);
    // Every key here is 8 bytes long once converted from hex.
    const TBlowfish cipher(key.data(), key.size());
    EXPECT_EQ(EncipherHex(cipher, c.plain), c.cipher) << "key " << c.key;
  }
}

// The key is taken cyclically: every length from 1 to 24 bytes of the same
// key material gives its own published result.
TEST(BlowfishTest, PublishedVariableKeyLengthVectors) {
  const std::vector<uint8_t> key = FromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
  const char* expected[] = {
      "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
      "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
      "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
      "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
      "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
      "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
  };
  // Key lengths run from 1 to 24 bytes over the same key material, with expected[length - 1] as
  // the result for each length.
  for (size_t length = 1; length <= key.size(); ++length) {
    const TBlowfish cipher(key.data(), length);
    EXPECT_EQ(EncipherHex(cipher, "FEDCBA9876543210"), expected[length - 1])
        << length << " key bytes";
  }
}

// CBC: each block is XORed with the previous ciphertext block (the zero
// vector for the first) before it is enciphered.
TEST(BlowfishTest, CipherBlockChainingOverElectronicCodebook) {
  const std::vector<uint8_t> key = FromHex("0123456789ABCDEF");
  // The cipher is not const here because the block functions and Reset change its chaining state.
  TBlowfish cipher(key.data(), key.size());
  std::vector<uint8_t> data(3 * kBlowfishBlockSize, 0x5A);  // three equal blocks
  const std::vector<uint8_t> plain = data;
  cipher.EncryptBlocks(data.data(), 3);

  // The expected text is built by hand: each 0x5A block is XORed into the running value, which
  // starts at zero, and then enciphered. The lowercase format matches ToHex.
  std::string expected;
  uint32_t chain_left = 0;
  uint32_t chain_right = 0;
  for (int block = 0; block < 3; ++block) {
    chain_left ^= 0x5A5A5A5A;
    chain_right ^= 0x5A5A5A5A;
    cipher.Encipher(chain_left, chain_right);
    char text[17];
    std::snprintf(text, sizeof(text), "%08x%08x", chain_left, chain_right);
    expected += text;
  }
  EXPECT_EQ(ToHex(data), expected);

  // Reset is needed so that deciphering starts from the zero vector, as enciphering did.
  cipher.Reset();
  cipher.DecryptBlocks(data.data(), 3);
  EXPECT_EQ(data, plain);
}

TEST(BlowfishTest, RunsContinueUntilReset) {
  const std::vector<uint8_t> key = FromHex("FEDCBA9876543210");
  TBlowfish cipher(key.data(), key.size());
  const std::vector<uint8_t> plain = PatternBytes(4 * kBlowfishBlockSize);

  // Four blocks in one run must equal one block and then three, which shows that the chain
  // continues across calls.
  std::vector<uint8_t> whole = plain;
  cipher.EncryptBlocks(whole.data(), 4);
  cipher.Reset();
  std::vector<uint8_t> pieces = plain;
  cipher.EncryptBlocks(pieces.data(), 1);
  cipher.EncryptBlocks(pieces.data() + kBlowfishBlockSize, 3);
  EXPECT_EQ(pieces, whole);

  cipher.Reset();
  cipher.DecryptBlocks(pieces.data(), 2);
  cipher.DecryptBlocks(pieces.data() + 2 * kBlowfishBlockSize, 2);
  EXPECT_EQ(pieces, plain);
}

// Deciphering goes by groups of blocks with single blocks after them: every
// length and every place a run is cut must give back the plain text, also
// when a cut falls inside a group.
TEST(BlowfishTest, DecipheringAgreesForEveryLengthAndCut) {
  const std::vector<uint8_t> key = FromHex("0123456789ABCDEF");
  TBlowfish cipher(key.data(), key.size());
  for (size_t blocks = 1; blocks <= 11; ++blocks) {
    const std::vector<uint8_t> plain = PatternBytes(blocks * kBlowfishBlockSize);
    std::vector<uint8_t> enciphered = plain;
    cipher.EncryptBlocks(enciphered.data(), blocks);
    // The cut runs from 0 to `blocks`, so empty runs at either end are covered as well.
    for (size_t cut = 0; cut <= blocks; ++cut) {
      std::vector<uint8_t> data = enciphered;
      cipher.Reset();
      cipher.DecryptBlocks(data.data(), cut);
      cipher.DecryptBlocks(data.data() + cut * kBlowfishBlockSize, blocks - cut);
      EXPECT_EQ(data, plain) << blocks << " blocks cut after " << cut;
    }
    // Reset after each length so the next encryption starts again from the zero vector.
    cipher.Reset();
  }
}

}  // namespace
}  // namespace tessil
