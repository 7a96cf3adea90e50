/*
 * Checks TrimFileName, which strips blanks and control characters from both ends but keeps inner
 * spaces, and CompareFileNames, which orders names without regard to letter case, including
 * non-ASCII letters. Each comparison case runs both ways, so the result must also flip sign when
 * its arguments are swapped.
 */
#include "platform/file_name.h"

#include <gtest/gtest.h>

namespace tessil {
namespace {

TEST(FileName, TrimsBlanksAndControlCharactersAtBothEnds) {
  EXPECT_EQ(TrimFileName("  /db/topic.dat \t\r\n"), "/db/topic.dat");
  EXPECT_EQ(TrimFileName("/db/two words.dat"), "/db/two words.dat");
  EXPECT_EQ(TrimFileName(" \t "), "");
}

TEST(FileName, ComparesWithoutLetterCase) {
  struct Case {
    const char* left;
    const char* right;
    int sign;
  };
  const Case cases[] = {
      {"/db/Topic.dat", "/DB/TOPIC.DAT", 0},
      {"Überblick.dat", "überblick.DAT", 0},  // non-ASCII letters fold too
      {"ΣΟΦΊΑ", "σοφία", 0},
      {"abc", "abd", -1},
      {"abc", "ABCD", -1},  // a prefix sorts first
      {"b", "A", 1},
      {"a\xff", "a\xfe", 1},      // stray bytes compare by value ...
      {"a\xc3", "a\xc3\xa9", 1},  // ... after every character
  };
  for (const Case& c : cases) {
    const int result = CompareFileNames(c.left, c.right);
    // Only the sign of the result is defined, so it is reduced to -1, 0 or 1 first.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.left << " vs " << c.right;
    const int reverse = CompareFileNames(c.right, c.left);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign) << c.right << " vs " << c.left;
  }
}

}  // namespace
}  // namespace tessil
