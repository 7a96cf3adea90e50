/*
 * Tests SplitTextIndexWords. It fills a locale string list with the words of a text, each paired
 * with either the byte offset where the word starts or, in counting mode, how often the word
 * occurs. The tests cover the default separator set, include set and stop words, the cutting of
 * long words, and keeping a trailing star in wildcard mode. They also cover the engine's two
 * callbacks: one may rewrite the whole text before splitting, and one may leave out single words.
 * The fixture clears both callbacks after each test because they live on the shared engine
 * instance.
 */
#include "engine/locale/text_index_words.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/data_engine.h"

namespace tessil {
namespace {

constexpr uint32_t kAnsi = 0;

using TWords = std::vector<std::pair<std::string, uint32_t>>;

// Pairs each word with its value, so results can be compared against literal lists.
TWords WordsOf(const TLocaleStringList& list) {
  TWords words;
  for (const auto& item : list)
    words.emplace_back(item.text, item.value);
  return words;
}

class TextIndexWordsTest : public ::testing::Test {
 protected:
  // The callbacks belong to the engine singleton; without this reset, a filter set by one test
  // would run in every later test.
  void TearDown() override {
    callbacks.text_index_filter = nullptr;
    callbacks.text_index_token_filter = nullptr;
  }

  // The words of `text` in the order met, with their positions or counts.
  TWords Split(std::string_view text, TWordSplitOptions options = {}) {
    // While in_text_order is true the list is unsorted, so words come out in the order they are
    // met. "Topic" and "Body" are the table and field names that the filters receive.
    TLocaleStringList words(kAnsi, TLocaleStringList::TDuplicates::Ignore, !in_text_order);
    SplitTextIndexWords("Topic", "Body", text, options, words);
    return WordsOf(words);
  }

  bool in_text_order = true;
  TEngineCallbacks& callbacks = TDataEngine::Instance().callbacks;
};

TEST_F(TextIndexWordsTest, DefaultParameters) {
  const TCharSet space = DefaultSpaceChars();
  const TCharSet include = DefaultIncludeChars();
  // The count and the sample members are checked together; code 0 is not a separator, unlike the
  // tab and code 1.
  EXPECT_EQ(space.count(), 32u + 13u);
  for (char c : std::string("*+,-./:;<=>\\` \t\x01"))
    EXPECT_TRUE(space.test(uint8_t(c))) << c;
  for (char c : std::string("'_!\"#$%&()?@[]^{|}~"))
    EXPECT_FALSE(space.test(uint8_t(c))) << c;
  EXPECT_FALSE(space.test(0));
  // Word characters are the letters, the digits, the underscore and the 127 high bytes from 128 to
  // 254; byte 255 is excluded.
  EXPECT_EQ(include.count(), 26u + 26u + 10u + 1u + 127u);
  for (char c : std::string("AZaz09_"))
    EXPECT_TRUE(include.test(uint8_t(c))) << c;
  EXPECT_TRUE(include.test(128));
  EXPECT_TRUE(include.test(254));
  EXPECT_FALSE(include.test(255));
  EXPECT_FALSE(include.test('*'));

  // A sorted list of 22 upper-case words; Find ignores case, so "the" is found but "then" is not.
  const TLocaleStringList stop_words = DefaultStopWords(kAnsi);
  EXPECT_EQ(stop_words.Count(), 22u);
  EXPECT_EQ(stop_words[0].text, "A");
  EXPECT_EQ(stop_words[21].text, "WILL");
  EXPECT_TRUE(stop_words.Find("the").found);
  EXPECT_FALSE(stop_words.Find("then").found);
}

TEST_F(TextIndexWordsTest, WordsAndTheirPositions) {
  struct Case {
    std::string_view text;
    TWords expected;
  };
  // Offsets count the bytes of the input, including the dropped ones. "stop" starts at 6 in "Don't
  // stop-me now", and "ef" starts at 7 in the ill-formed case because the two dropped bytes still
  // count.
  const Case cases[] = {
      // The apostrophe is dropped inside the word, the hyphen separates.
      {"Don't stop-me now", {{"Dont", 0}, {"stop", 6}, {"me", 11}, {"now", 14}}},
      {"  (a)  b.c ", {{"a", 3}, {"b", 7}, {"c", 9}}},
      {"", {}},
      {"caf\xC3\xA9 cr\xC3\xA8me", {{"caf\xC3\xA9", 0}, {"cr\xC3\xA8me", 5}}},
      // Beyond U+00FF: white space and dashes separate, punctuation is dropped.
      {"\xD0\x9F\xD1\x80\xD0\xB8, \xD0\xBC\xD0\xB8\xD1\x80 \xE2\x80\x94 \xD0\xB4\xD0\xB0",
       {{"\xD0\x9F\xD1\x80\xD0\xB8", 0},
        {"\xD0\xBC\xD0\xB8\xD1\x80", 5},
        {"\xD0\xB4\xD0\xB0", 11}}},
      {"ab\xFF\xFE"
       "cd ef",
       {{"abcd", 0}, {"ef", 7}}},  // ill-formed bytes are dropped
  };
  for (const Case& c : cases)
    EXPECT_EQ(Split(c.text), c.expected) << c.text;
}

TEST_F(TextIndexWordsTest, LongWordsAreCut) {
  // The 70 x's and one space put "next" at offset 71: the first word is cut to
  // kMaxTextIndexWordLength, but offsets still count all 70 bytes.
  const std::string long_word(70, 'x');
  const TWords words = Split(long_word + " next");
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].first, std::string(kMaxTextIndexWordLength, 'x'));
  EXPECT_EQ(words[1], (std::pair<std::string, uint32_t>{"next", 71}));
}

TEST_F(TextIndexWordsTest, WildcardKeepsTheStar) {
  // Without the wildcard option the star is a separator and disappears; with it the star stays on
  // the word, and the offsets are the same.
  EXPECT_EQ(Split("data* base"), (TWords{{"data", 0}, {"base", 6}}));
  EXPECT_EQ(Split("data* base", {.wildcard = true}), (TWords{{"data*", 0}, {"base", 6}}));
}

TEST_F(TextIndexWordsTest, CountingModeCountsRepeatsUpToTheCap) {
  // Counting uses the sorted list; its Ignore rule merges "TO" into "to" and "BE" into "be", and
  // the merged entry holds the count.
  in_text_order = false;
  EXPECT_EQ(Split("to be, or not TO BE", {.counting = true}),
            (TWords{{"be", 2}, {"not", 1}, {"or", 1}, {"to", 2}}));

  // The word starts one below the cap and is met three more times, yet its value stops at
  // kMaxTextIndexWordCount.
  TLocaleStringList words(kAnsi);
  words.Add("word", kMaxTextIndexWordCount - 1);
  SplitTextIndexWords("Topic", "Body", "word word word", {.counting = true}, words);
  EXPECT_EQ(words[0].value, kMaxTextIndexWordCount);
}

TEST_F(TextIndexWordsTest, FiltersOfTheEngine) {
  // Setting include to false drops a word, as happens to "secret". If the filter throws, the throw
  // is caught and the word is kept, as "boom" shows.
  callbacks.text_index_token_filter = [](std::string_view table, std::string_view field,
                                         std::string_view token, bool& include) {
    EXPECT_EQ(table, "Topic");
    EXPECT_EQ(field, "Body");
    if (token == "boom") throw std::runtime_error("handler failed");
    include = token != "secret";
  };
  EXPECT_EQ(Split("a secret boom"), (TWords{{"a", 0}, {"boom", 9}}))
      << "a left-out word, and a word whose filter raised";

  // The text filter rewrites the whole text before splitting; if it throws, the original text is
  // split unchanged.
  callbacks.text_index_filter = [](std::string_view, std::string_view, std::string& text) {
    if (text == "raise") throw std::runtime_error("handler failed");
    text = "replaced " + text;
  };
  EXPECT_EQ(Split("text"), (TWords{{"replaced", 0}, {"text", 9}}));
  EXPECT_EQ(Split("raise"), (TWords{{"raise", 0}})) << "a raising filter keeps the text";
}

}  // namespace
}  // namespace tessil
