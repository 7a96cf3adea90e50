/*
 * Answers filter conditions from a table's indexes. It finds an index whose first field fits a
 * field, builds key spans for value bounds and for full-text words, estimates from subtree counts
 * how many keys a span holds, and reads spans into record bitmaps. The key builders of each index
 * and the text-index parameters are created on first use and cached, and so are the spans of the
 * last full-text search. Read unions the spans of each group, intersects the groups and inverts
 * for a complement; Estimate mirrors this with counts and takes the smallest group.
 */
#include "engine/cursors/filters/condition_indexes.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "consts/data_types.h"
#include "engine/cursors/index_walker.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_table.h"
#include "expr/text_chars.h"
#include "expr/value_conversion.h"

namespace tessil {
namespace {

// The part of the index cost that reading keys adds beyond their bytes, in
// tenths: compressed keys are cheaper to walk.
constexpr uint64_t kCompressedOverhead = 3;
// IndexCost adds bytes × overhead / kTenths on top of the key bytes, which is 40 percent extra for
// plain keys and 30 percent for compressed ones.
constexpr uint64_t kPlainOverhead = 4;
constexpr uint64_t kTenths = 10;
// The full-text key before its word: presence byte and field number.
constexpr uint32_t kTextPrefixSize = 3;
// Written into the first byte of the NULL key to give the key of a present value that keeps the
// NULL key's other bytes.
constexpr uint8_t kPresent = 1;

// Types whose key order is the comparison order of their values.
bool KeyOrdered(uint8_t type) {
  // Every type not listed here, Bytes included, gets no fitting index.
  switch (type) {
    case kTypeString:
    case kTypeDate:
    case kTypeBoolean:
    case kTypeSmallInt:
    case kTypeInteger:
    case kTypeFloat:
    case kTypeBcd:
    case kTypeTime:
    case kTypeTimestamp:
    case kTypeWord:
    case kTypeLargeInt:
      return true;
    default:
      return false;
  }
}

// The text-index keys that hold the same word as the last one found inside
// a word's span: they differ from it only in their RecordID and lie inside
// too when the span's high end takes every RecordID, so that only the first
// key of each word is compared under the locale.
class TSameWord {
 public:
  // The object is usable only when the high end is inclusive and its RecordID tail consists
  // entirely of 0xFF bytes.
  explicit TSameWord(const TKeySpan& span)
      : usable_(!span.high_excluded && span.high.size() == kTextWordEnd + kRecordIDKeyTieSize &&
                std::all_of(span.high.begin() + kTextWordEnd, span.high.end(),
                            [](uint8_t byte) { return byte == 0xFF; })) {}
  bool Holds(const uint8_t* key) const {
    // Compares only the prefix and the word bytes, ignoring the RecordID tail.
    return taken_ && std::memcmp(key, word_.data(), kTextWordEnd) == 0;
  }
  void Take(const uint8_t* key) {
    // When the object is not usable, nothing is taken, so Holds stays false and every key is
    // compared with the high end.
    if (!usable_) return;
    std::copy_n(key, kTextWordEnd, word_.begin());
    taken_ = true;
  }

 private:
  static constexpr uint32_t kTextWordEnd = kTextPrefixSize + kTextWordSize;
  const bool usable_;
  bool taken_ = false;
  std::array<uint8_t, kTextWordEnd> word_{};
};

}  // namespace

TConditionIndexes::TConditionIndexes(TDataTable& table) : table_(table) {}

// One below the next record number to be handed out; for example, a next number of 101 gives 100.
uint32_t TConditionIndexes::LastRecord() const {
  return table_.DataFile().NextRecordNumber() - 1;
}

uint32_t TConditionIndexes::RecordSize() const {
  return table_.DataFile().RecordSize();
}

std::optional<uint8_t> TConditionIndexes::FittingIndex(const TFieldDefinition& field,
                                                       bool no_case) const {
  if (!KeyOrdered(field.data_type)) return std::nullopt;
  const TIndexFile& file = table_.IndexFile();
  // Indexes below the full-text one are tried in number order, so the lowest-numbered fitting
  // index is chosen.
  for (uint8_t index = 0; index < kFullTextIndex; ++index) {
    if (!file.IsDefined(index)) continue;
    const TIndexDefinition& definition = file.Definition(index);
    if (definition.fields.empty() || definition.fields[0] != field.field_number) continue;
    // For strings, the index's case-insensitivity must match the comparison; other types ignore
    // the flag.
    if (field.data_type == kTypeString && definition.case_insensitive != no_case) continue;
    return index;
  }
  return std::nullopt;
}

bool TConditionIndexes::TextIndexed(const TFieldDefinition& field) const {
  const TIndexFile& file = table_.IndexFile();
  if (!file.IsDefined(kFullTextIndex)) return false;
  const std::vector<uint16_t>& fields = file.Definition(kFullTextIndex).fields;
  // A field at any position of the full-text index's field list counts as indexed.
  return std::find(fields.begin(), fields.end(), field.field_number) != fields.end();
}

const TCursorKeys& TConditionIndexes::Keys(uint8_t index) {
  // A reference into the cache slot, so keys created here are kept for later calls.
  std::unique_ptr<TCursorKeys>& keys = keys_[index];
  if (!keys) {
    keys = std::make_unique<TCursorKeys>(table_.IndexFile().Definition(index), table_.DataFile());
  }
  return *keys;
}

const TTextIndexParameters& TConditionIndexes::TextParameters() {
  // Read from the index file once, on first use, and kept afterwards.
  if (!text_parameters_) text_parameters_ = table_.IndexFile().ReadTextIndexParameters();
  return *text_parameters_;
}

std::optional<std::vector<uint8_t>> TConditionIndexes::RecordWith(const TFieldDefinition& field,
                                                                  const TExpToken& constant) const {
  std::vector<uint8_t> record(RecordSize());
  // A NULL constant yields a record whose field is NULL, so its key is the NULL key.
  if (constant.is_null) {
    SetFieldNull(field, record.data());
    return record;
  }
  if (field.data_type == kTypeString) {
    // An empty text is stored as NULL but compares as a value; a longer
    // text than the field holds equals no stored one.
    const std::string text = constant.StringValue();
    // For example, with a stored_size of 10, only texts of 1 to 9 bytes produce a record.
    if (text.empty() || text.size() >= field.stored_size) return std::nullopt;
    SetFieldBytes(field, record.data(),
                  {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    return record;
  }
  // Any other type needs the constant converted exactly to the field's type; a constant with no
  // exact value in that type yields none.
  const std::unique_ptr<TExpToken> converted =
      ExactValue(constant, field.data_type, field.sub_type, field.stored_size, field.stored_scale,
                 table_.DataFile().LocaleID());
  if (!converted) return std::nullopt;
  SetFieldBytes(field, record.data(), {converted->Data(), field.stored_size});
  return record;
}

std::optional<TKeySpan> TConditionIndexes::Span(uint8_t index, const TFieldDefinition& field,
                                                const TValueBounds& bounds, const TExpToken& lower,
                                                const TExpToken& upper, uint32_t partial) {
  const std::optional<std::vector<uint8_t>> lower_record = RecordWith(field, lower);
  const std::optional<std::vector<uint8_t>> upper_record = RecordWith(field, upper);
  // When either bound has no record form, no span is returned.
  if (!lower_record || !upper_record) return std::nullopt;
  const TCursorKeys& keys = Keys(index);
  const TKeyBytes lower_key = keys.BuildKey(lower_record->data());
  const TKeyBytes upper_key = keys.BuildKey(upper_record->data());
  std::vector<uint8_t> null_record(RecordSize());
  SetFieldNull(field, null_record.data());
  // The NULL key, and the present key derived from it, are handed to MakeKeySpan together with the
  // bound keys.
  const TKeyBytes null_key = keys.BuildKey(null_record.data());
  TKeyBytes present_key = null_key;
  present_key[0] = kPresent;
  const TIndexDefinition& definition = table_.IndexFile().Definition(index);
  // Without a partial length, only the bytes of the first key field are meaningful.
  uint32_t meaningful = keys.CompareLength(1);
  if (partial > 0) {
    // For a partial match, the meaningful length is the presence byte plus the byte length of the
    // first `partial` characters.
    const std::optional<uint32_t> prefix = PartialKeyLength(lower_key, lower, partial);
    if (!prefix) return std::nullopt;
    meaningful = *prefix;
  }
  const TKeyValues values{.lower = &lower_key,
                          .upper = &upper_key,
                          .null = &null_key,
                          .present = &present_key,
                          .meaningful = meaningful,
                          .descending = !definition.descending.empty() && definition.descending[0]};
  return MakeKeySpan(keys, bounds, values);
}

std::vector<TKeySpan> TConditionIndexes::Gaps(uint8_t index, std::vector<TKeySpan> spans) {
  const TCursorKeys& keys = Keys(index);
  // Empty spans cover no keys and would otherwise split the gaps where they sort.
  std::erase_if(spans, [](const TKeySpan& span) { return span.empty; });
  // Sorting the spans by their low ends lets one pass find the stretches they leave uncovered.
  std::sort(spans.begin(), spans.end(), [&](const TKeySpan& a, const TKeySpan& b) {
    return keys.Compare(a.low.data(), b.low.data()) < 0;
  });
  std::vector<TKeySpan> gaps;
  TKeySpan gap;
  gap.low = keys.LowestKey();
  for (const TKeySpan& span : spans) {
    gap.high = span.low;
    gap.high_excluded = true;
    // A gap is kept only when it is non-empty; a span that starts inside an earlier one adds no
    // gap.
    if (keys.Compare(gap.low.data(), gap.high.data()) < 0) gaps.push_back(gap);
    // The next gap starts past the highest end so far.
    if (keys.Compare(span.high.data(), gap.low.data()) >= 0) {
      gap.low = span.high;
      gap.low_excluded = true;
    }
  }
  // After the last span, the final gap runs to the highest key inclusive.
  gap.high = keys.HighestKey();
  gap.high_excluded = false;
  if (keys.Compare(gap.low.data(), gap.high.data()) <= 0) gaps.push_back(gap);
  return gaps;
}

std::vector<TKeySpan> TConditionIndexes::WordSpans(const TFieldDefinition& field,
                                                   std::string_view search) {
  TIndexFile& file = table_.IndexFile();
  const TTextIndexParameters& parameters = TextParameters();
  TLocaleStringList words(table_.DataFile().LocaleID());
  const TWordSplitOptions options{.include_chars = parameters.include_chars,
                                  .space_chars = parameters.space_chars,
                                  .wildcard = true,
                                  .counting = true};
  SplitTextIndexWords(table_.DisplayName(), field.name, search, options, words);
  const TCursorKeys& keys = Keys(kFullTextIndex);
  const TKeyLayout& layout = file.Layout(kFullTextIndex);
  std::vector<TKeySpan> spans;
  for (const TLocaleStringList::TItem& item : words) {
    std::string word = item.text;
    // A trailing '*' makes the word a prefix search; every trailing star is stripped before the
    // key is built.
    const bool prefix = !word.empty() && word.back() == '*';
    while (!word.empty() && word.back() == '*')
      word.pop_back();
    // Words left empty by stripping, and stop words, get no span.
    if (word.empty() || parameters.stop_words.Find(word).found) continue;
    TKeySpan& span = spans.emplace_back();
    span.low.resize(keys.KeySize());
    // The key is built with RecordID 0; the low and high ends are then padded beyond the
    // meaningful bytes.
    layout.BuildTextKey(field.field_number, word, 0, span.low.data());
    const auto* text = reinterpret_cast<const char*>(span.low.data() + kTextPrefixSize);
    // A prefix search compares only the word's bytes up to its terminator, so longer words that
    // share the prefix fall inside the span. For example, "data*" gives kTextPrefixSize + 4
    // meaningful bytes; a whole word compares the full word field.
    const uint32_t meaningful = prefix ? kTextPrefixSize + uint32_t(strnlen(text, kTextWordSize))
                                       : kTextPrefixSize + uint32_t(kTextWordSize);
    span.high = span.low;
    keys.PadKeyLow(span.low.data(), meaningful);
    keys.PadKeyHigh(span.high.data(), meaningful);
  }
  return spans;
}

bool TConditionIndexes::TextMatches(const TFieldDefinition& field, std::string_view text,
                                    std::string_view search) {
  TIndexFile& file = table_.IndexFile();
  if (!file.IsDefined(kFullTextIndex)) return false;
  // Spans are rebuilt only when the search text or the field differs from the previous call, so
  // testing many records against one search splits it only once.
  if (search != last_search_ || field.field_number != last_search_field_) {
    last_spans_ = WordSpans(field, search);
    last_search_ = search;
    last_search_field_ = field.field_number;
  }
  // A search made only of stop words or wildcards matches nothing.
  if (last_spans_.empty()) return false;
  const TCursorKeys& keys = Keys(kFullTextIndex);
  // These are the keys the record's own text would put into the index; they are tested against the
  // spans without reading the index.
  const std::vector<TKeyBytes> words =
      file.TextIndexKeys(field.field_number, text, 0, TextParameters());
  const auto inside = [&](const TKeySpan& span) {
    return std::any_of(words.begin(), words.end(), [&](const TKeyBytes& word) {
      return span.AboveLow(keys, word.data()) && span.BelowHigh(keys, word.data());
    });
  };
  // Every search word must match some word of the text, so the words combine as AND.
  return std::all_of(last_spans_.begin(), last_spans_.end(), inside);
}

std::optional<uint32_t> TConditionIndexes::PartialKeyLength(const TKeyBytes& key,
                                                            const TExpToken& constant,
                                                            uint32_t characters) {
  // The key's text follows its presence byte, as the constant's characters
  // were stored (upper-cased for an index without letter case).
  const auto* text = reinterpret_cast<const char*>(key.data() + 1);
  // strnlen is bounded by the key length, so a text that fills the key without a terminator is
  // taken whole.
  const std::string_view stored(text, strnlen(text, key.size() - 1));
  // Case mapping that changed the number of characters compares otherwise.
  const size_t count = CharCount(stored);
  // For example, with a partial length of 3 and a stored text of 2 characters, no length is
  // returned because too few characters exist.
  if (count != CharCount(constant.StringValue()) || count < characters) return std::nullopt;
  // One is added for the presence byte; CharOffset gives the bytes taken by the first `characters`
  // characters, so multibyte characters are counted correctly.
  return uint32_t(1 + CharOffset(stored, characters));
}

uint64_t TConditionIndexes::IndexCost(uint8_t index, uint64_t count) const {
  const TIndexDefinition& definition = table_.IndexFile().Definition(index);
  const uint64_t bytes = count * definition.key_size;
  const uint64_t overhead =
      definition.compression != TKeyCompression::kNone ? kCompressedOverhead : kPlainOverhead;
  // For example, 100 plain keys of 20 bytes cost 2000 + 2000 × 4 / 10 = 2800.
  return bytes + bytes * overhead / kTenths;
}

uint64_t TConditionIndexes::EstimateSpan(uint8_t index, const TKeySpan& span) {
  // The full-text index keeps no subtree counts, so its spans estimate as 0.
  if (span.empty || index == kFullTextIndex) return 0;
  TIndexWalker walker(table_.IndexFile(), index, Keys(index));
  // Counts the keys before the span; an excluded low end also skips the keys equal to it.
  const uint32_t before = span.low_excluded ? walker.CountAtOrBelow(span.low.data())
                                            : walker.CountBelow(span.low.data());
  const uint32_t through = span.high_excluded ? walker.CountBelow(span.high.data())
                                              : walker.CountAtOrBelow(span.high.data());
  // For example, 40 keys before the low end and 55 at or below the high end give 15; a reversed
  // span gives 0 instead of wrapping.
  return through > before ? through - before : 0;
}

uint64_t TConditionIndexes::Estimate(const TIndexAnswer& answer) {
  const uint64_t last = LastRecord();
  // Starting from the last record number means an answer with no groups counts every record.
  uint64_t smallest = last;
  for (const std::vector<TKeySpan>& group : answer.groups) {
    uint64_t sum = 0;
    for (const TKeySpan& span : group)
      sum += EstimateSpan(answer.index, span);
    smallest = std::min(smallest, sum);
  }
  // A complement counts the records outside; for example, 1000 records and a smallest group of 30
  // give 970.
  return answer.complement ? last - smallest : smallest;
}

bool TConditionIndexes::CountsExactly(const TIndexAnswer& answer) {
  return answer.index != kFullTextIndex && !answer.complement && answer.groups.size() == 1 &&
         answer.groups.front().size() == 1;
}

void TConditionIndexes::ReadSpan(uint8_t index, const TKeySpan& span, TRecordsBitmap& bitmap) {
  if (span.empty) return;
  const TCursorKeys& keys = Keys(index);
  TIndexWalker walker(table_.IndexFile(), index, keys);
  TIndexSpot spot;
  bool exact = false;
  // Without a spot to start from, there is nothing to walk.
  if (!walker.Seek(span.low.data(), spot, exact)) return;
  // The subtree counts tell how many keys the span holds, so that the walk
  // takes them without comparing each with the high end (a comparison
  // under a locale is dear). The text index keeps no counts.
  const bool counted = index != kFullTextIndex;
  uint64_t remaining = counted ? EstimateSpan(index, span) : 0;
  // A zero count ends the read before any key is visited.
  if (counted && remaining == 0) return;
  // Keys come in order: once one lies above the low end, all that follow do.
  bool above_low = false;
  TSameWord same_word(span);
  walker.WalkForward(std::move(spot), [&](const uint8_t* key, uint32_t record) {
    above_low = above_low || span.AboveLow(keys, key);
    if (!above_low) return true;
    if (counted) {
      bitmap.Include(record);
      // The walk stops once the counted keys are used up.
      return --remaining > 0;
    }
    // A key of the same word as the last one in range is taken without the comparison under the
    // locale.
    if (!same_word.Holds(key)) {
      // The first key above the high end stops the walk.
      if (!span.BelowHigh(keys, key)) return false;
      same_word.Take(key);
    }
    bitmap.Include(record);
    return true;
  });
}

void TConditionIndexes::Read(const TIndexAnswer& answer, TRecordsBitmap& bitmap) {
  bitmap.Clear();
  bool first = true;
  TRecordsBitmap group_records(bitmap.Size());
  for (const std::vector<TKeySpan>& group : answer.groups) {
    // The first group fills the result directly; each later group is read into a scratch bitmap
    // and intersected with the result.
    TRecordsBitmap& target = first ? bitmap : group_records;
    target.Clear();
    for (const TKeySpan& span : group)
      ReadSpan(answer.index, span, target);
    if (!first) bitmap.AndWith(group_records);
    first = false;
  }
  // Inverting also sets the slots of deleted records, which BuildAnswer removes afterwards.
  if (answer.complement) bitmap.Invert();
}

}  // namespace tessil
