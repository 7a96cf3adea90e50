/*
 * Turns a full-text index's parameters into the little-endian stream the header lays out, and
 * parses that stream back. Encode writes the stop-word count, then each word after its length,
 * then the two character sets, using AppendLength and AppendSet. Decode walks the same layout with
 * TStreamReader, which consumes its span from the front and yields nullopt rather than step past
 * the end. The result is built only after every field has parsed: it starts from the locale's
 * defaults and then replaces all three members.
 */
#include "engine/index/text_index_parameters.h"

#include "engine/core/coding.h"

namespace tessil {
namespace {

constexpr uint32_t kLengthSize = 4;
// Bytes of one stored set, at one bit per character.
constexpr uint32_t kSetBytes = kCharSetSize / 8;

void AppendLength(std::vector<uint8_t>& out, uint32_t value) {
  // Grows the vector by four bytes first and then writes into them, so the length lands after
  // whatever out already held.
  out.resize(out.size() + kLengthSize);
  StoreLE<uint32_t>(out.data() + out.size() - kLengthSize, value);
}

void AppendSet(std::vector<uint8_t>& out, const TCharSet& set) {
  AppendLength(out, kSetBytes);
  for (uint32_t byte = 0; byte < kSetBytes; ++byte) {
    uint8_t bits = 0;
    for (uint32_t bit = 0; bit < 8; ++bit)
      bits |= uint8_t(set.test(byte * 8 + bit) ? 1u << bit : 0u);
    out.push_back(bits);
  }
}

// Reads the stream from the front, refusing to step past its end.
class TStreamReader {
 public:
  explicit TStreamReader(std::span<const uint8_t> stream) : stream_(stream) {}

  std::optional<uint32_t> Length() {
    if (stream_.size() < kLengthSize) return std::nullopt;
    const uint32_t value = LoadLE<uint32_t>(stream_.data());
    stream_ = stream_.subspan(kLengthSize);
    return value;
  }
  std::optional<std::span<const uint8_t>> Bytes(uint32_t count) {
    if (stream_.size() < count) return std::nullopt;
    const std::span<const uint8_t> bytes = stream_.first(count);
    stream_ = stream_.subspan(count);
    return bytes;
  }
  std::optional<TCharSet> Set() {
    const std::optional<uint32_t> length = Length();
    // A missing length also compares unequal to kSetBytes, so a truncated stream and a wrong set
    // size both fail here.
    if (length != kSetBytes) return std::nullopt;
    const std::optional<std::span<const uint8_t>> bytes = Bytes(kSetBytes);
    if (!bytes) return std::nullopt;
    TCharSet set;
    for (uint32_t n = 0; n < kCharSetSize; ++n)
      set.set(n, ((*bytes)[n / 8] >> (n % 8) & 1) != 0);
    return set;
  }

 private:
  std::span<const uint8_t> stream_;
};

}  // namespace

TTextIndexParameters::TTextIndexParameters(uint32_t locale)
    : stop_words(DefaultStopWords(locale)),
      space_chars(DefaultSpaceChars()),
      include_chars(DefaultIncludeChars()) {}

std::vector<uint8_t> TTextIndexParameters::Encode() const {
  std::vector<uint8_t> out;
  AppendLength(out, uint32_t(stop_words.Count()));
  for (const TLocaleStringList::TItem& word : stop_words) {
    AppendLength(out, uint32_t(word.text.size()));
    out.insert(out.end(), word.text.begin(), word.text.end());
  }
  AppendSet(out, space_chars);
  AppendSet(out, include_chars);
  return out;
}

std::optional<TTextIndexParameters> TTextIndexParameters::Decode(uint32_t locale,
                                                                 std::span<const uint8_t> stream) {
  TStreamReader reader(stream);
  const std::optional<uint32_t> count = reader.Length();
  if (!count) return std::nullopt;
  std::vector<std::string> words;
  for (uint32_t i = 0; i < *count; ++i) {
    const std::optional<uint32_t> length = reader.Length();
    // A length that is absent, or larger than what is left, fails here, because Bytes checks it
    // against the remaining span; a huge stored length therefore cannot read past the stream.
    const auto bytes = length ? reader.Bytes(*length) : std::nullopt;
    if (!bytes) return std::nullopt;
    words.emplace_back(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  }
  const std::optional<TCharSet> space = reader.Set();
  // The include set is read only after the space set has parsed, which keeps the stream order.
  const std::optional<TCharSet> include = space ? reader.Set() : std::nullopt;
  if (!include) return std::nullopt;
  TTextIndexParameters parameters(locale);
  // Drops the locale's default stop words so that only the decoded ones remain.
  parameters.stop_words.Clear();
  parameters.stop_words.AddAll(std::move(words));
  parameters.space_chars = *space;
  parameters.include_chars = *include;
  return parameters;
}

}  // namespace tessil
