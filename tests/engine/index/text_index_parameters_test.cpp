// The stream of the full-text parameters: it round-trips, damaged streams
// are refused, and a long stop-word list decodes in O(n log n).
#include "engine/index/text_index_parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/coding.h"

namespace tessil {
namespace {

void AppendLength(std::vector<uint8_t>& stream, uint32_t value) {
  stream.resize(stream.size() + 4);
  StoreLE<uint32_t>(stream.data() + stream.size() - 4, value);
}

// A stream of `words` in the given order, then the default sets.
std::vector<uint8_t> StreamOf(const std::vector<std::string>& words) {
  std::vector<uint8_t> stream;
  AppendLength(stream, uint32_t(words.size()));
  for (const std::string& word : words) {
    AppendLength(stream, uint32_t(word.size()));
    stream.insert(stream.end(), word.begin(), word.end());
  }
  const std::vector<uint8_t> sets = TTextIndexParameters(0).Encode();
  const size_t set_bytes = 2 * (4 + kCharSetSize / 8);
  stream.insert(stream.end(), sets.end() - ptrdiff_t(set_bytes), sets.end());
  return stream;
}

TEST(TextIndexParameters, RoundTripAndDamagedStreams) {
  TTextIndexParameters parameters(0);
  parameters.space_chars.set('#');
  parameters.include_chars.reset('9');
  const std::vector<uint8_t> stream = parameters.Encode();
  const std::optional<TTextIndexParameters> read = TTextIndexParameters::Decode(0, stream);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->stop_words.Count(), parameters.stop_words.Count());
  EXPECT_EQ(read->space_chars, parameters.space_chars);
  EXPECT_EQ(read->include_chars, parameters.include_chars);
  std::vector<uint8_t> long_count = stream;
  StoreLE<uint32_t>(long_count.data(), 0xFFFFFFFF);
  std::vector<uint8_t> short_set = stream;
  StoreLE<uint32_t>(short_set.data() + short_set.size() - 36, 31);
  for (const std::vector<uint8_t>& damaged :
       {std::vector<uint8_t>(stream.begin(), stream.end() - 1), long_count, short_set,
        std::vector<uint8_t>{}}) {
    EXPECT_FALSE(TTextIndexParameters::Decode(0, damaged).has_value()) << damaged.size();
  }
}

// 200,000 words in descending order, each twice: inserted one by one into a
// sorted list they took minutes; the decoded list is sorted and without the
// copies.
TEST(TextIndexParameters, ALongStopWordListInAnyOrderDecodesSorted) {
  std::vector<std::string> words;
  for (int i = 199'999; i >= 0; --i) {
    const std::string word = "w" + std::to_string(1'000'000 + i);
    words.push_back(word);
    words.push_back(word);
  }
  const std::optional<TTextIndexParameters> read = TTextIndexParameters::Decode(0, StreamOf(words));
  ASSERT_TRUE(read.has_value());
  const TLocaleStringList& stop_words = read->stop_words;
  ASSERT_EQ(stop_words.Count(), 200'000u);
  EXPECT_EQ(stop_words[0].text, "w1000000");
  EXPECT_EQ(stop_words[199'999].text, "w1199999");
  EXPECT_TRUE(stop_words.Find("W1123456").found);
}

}  // namespace
}  // namespace tessil
