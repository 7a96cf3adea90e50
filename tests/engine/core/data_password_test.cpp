#include "engine/core/data_password.h"

#include <gtest/gtest.h>

#include <string>

#include "crypto/engine_cipher.h"

namespace tessil {
namespace {

TEST(DataPasswordTest, KeyedWithTheDigestOfItsText) {
  const TDataPassword password("plumbo");
  EXPECT_EQ(password.Digest(), MD5("plumbo"));
  EXPECT_TRUE(password.OwnsContext());
  EXPECT_TRUE(password.Matches("plumbo"));
  EXPECT_FALSE(password.Matches("Plumbo"));
  EXPECT_FALSE(password.Matches("plumbo "));
}

// The stored check value is the digest enciphered as one run of two blocks;
// only the same password turns it back into its digest.
TEST(DataPasswordTest, CheckValueFitsOnlyItsOwnPassword) {
  const TDataPassword password("plumbo");
  const TPasswordCheck check = password.CheckValue();
  EXPECT_NE(check, password.Digest());
  EXPECT_EQ(password.CheckValue(), check);  // every run starts afresh
  EXPECT_TRUE(password.Fits(check));

  TPasswordCheck by_hand = password.Digest();
  auto context = CryptoInit(MD5("plumbo"));
  EncryptBuffer(*context, by_hand.data(), by_hand.size());
  EXPECT_EQ(check, by_hand);

  EXPECT_FALSE(TDataPassword("Plumbo").Fits(check));
  TPasswordCheck damaged = check;
  damaged[15] ^= 1;
  EXPECT_FALSE(password.Fits(damaged));
}

TEST(DataPasswordTest, BorrowedPasswordSharesTheContext) {
  const TDataPassword owner("plumbo");
  TDataPassword table_password;
  EXPECT_FALSE(table_password.HasContext());
  table_password.BorrowFrom(owner);
  EXPECT_TRUE(table_password.HasContext());
  EXPECT_FALSE(table_password.OwnsContext());
  EXPECT_EQ(&table_password.Context(), &owner.Context());
  EXPECT_TRUE(table_password.Fits(owner.CheckValue()));
}

// Texts are short strings: only their first 255 bytes count.
TEST(DataPasswordTest, OnlyTheFirst255BytesCount) {
  const std::string long_text(300, 'x');
  const TDataPassword password(long_text);
  EXPECT_TRUE(password.Matches(std::string(255, 'x')));
  EXPECT_FALSE(password.Matches(std::string(254, 'x')));
}

std::string Repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i)
    text += piece;
  return text;
}

TEST(DataPasswordTest, TablePasswordRules) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", false},
      {"   ", false},
      {"\t \r\n", false},
      {"a", true},
      {"  a  ", true},
      {std::string(128, 'p'), true},
      {"  " + std::string(128, 'p') + "  ", true},
      {std::string(129, 'p'), false},
      // Characters, not bytes, as long as the text fits a short string.
      {Repeated("\xC3\xA9", 127), true},
      {Repeated("\xC3\xA9", 128), false},
      {std::string(127, ' ') + "a" + std::string(128, ' '), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TDataPassword::IsValidTablePassword(c.text), c.valid)
        << '"' << c.text << "\" (" << c.text.size() << " bytes)";
  }
}

}  // namespace
}  // namespace tessil
