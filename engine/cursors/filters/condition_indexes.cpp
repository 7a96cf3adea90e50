#include "engine/cursors/filters/condition_indexes.h"

#include <algorithm>
#include <cstring>

#include "consts/data_types.h"
#include "engine/cursors/index_walker.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_table.h"
#include "expr/value_conversion.h"

namespace tessil {
namespace {

// The part of the index cost that reading keys adds beyond their bytes, in
// tenths: compressed keys are cheaper to walk.
constexpr uint64_t kCompressedOverhead = 3;
constexpr uint64_t kPlainOverhead = 4;
constexpr uint64_t kTenths = 10;
// The full-text key before its word: presence byte and field number.
constexpr uint32_t kTextPrefixSize = 3;
constexpr uint8_t kPresent = 1;

// Types whose key order is the comparison order of their values.
bool KeyOrdered(uint8_t type) {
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

}  // namespace

TConditionIndexes::TConditionIndexes(TDataTable& table) : table_(table) {}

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
  for (uint8_t index = 0; index < kFullTextIndex; ++index) {
    if (!file.IsDefined(index)) continue;
    const TIndexDefinition& definition = file.Definition(index);
    if (definition.fields.empty() || definition.fields[0] != field.field_number) continue;
    if (field.data_type == kTypeString && definition.case_insensitive != no_case) continue;
    return index;
  }
  return std::nullopt;
}

bool TConditionIndexes::TextIndexed(const TFieldDefinition& field) const {
  const TIndexFile& file = table_.IndexFile();
  if (!file.IsDefined(kFullTextIndex)) return false;
  const std::vector<uint16_t>& fields = file.Definition(kFullTextIndex).fields;
  return std::find(fields.begin(), fields.end(), field.field_number) != fields.end();
}

const TCursorKeys& TConditionIndexes::Keys(uint8_t index) {
  std::unique_ptr<TCursorKeys>& keys = keys_[index];
  if (!keys) {
    keys = std::make_unique<TCursorKeys>(table_.IndexFile().Definition(index), table_.DataFile());
  }
  return *keys;
}

const TTextIndexParameters& TConditionIndexes::TextParameters() {
  if (!text_parameters_) text_parameters_ = table_.IndexFile().ReadTextIndexParameters();
  return *text_parameters_;
}

std::optional<std::vector<uint8_t>> TConditionIndexes::RecordWith(const TFieldDefinition& field,
                                                                  const TExpToken& constant) const {
  std::vector<uint8_t> record(RecordSize());
  if (constant.is_null) {
    SetFieldNull(field, record.data());
    return record;
  }
  if (field.data_type == kTypeString) {
    // An empty text is stored as NULL but compares as a value; a longer
    // text than the field holds equals no stored one.
    const std::string text = constant.StringValue();
    if (text.empty() || text.size() >= field.stored_size) return std::nullopt;
    SetFieldBytes(field, record.data(),
                  {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    return record;
  }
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
  if (!lower_record || !upper_record) return std::nullopt;
  const TCursorKeys& keys = Keys(index);
  const TKeyBytes lower_key = keys.BuildKey(lower_record->data());
  const TKeyBytes upper_key = keys.BuildKey(upper_record->data());
  std::vector<uint8_t> null_record(RecordSize());
  SetFieldNull(field, null_record.data());
  const TKeyBytes null_key = keys.BuildKey(null_record.data());
  TKeyBytes present_key = null_key;
  present_key[0] = kPresent;
  const TIndexDefinition& definition = table_.IndexFile().Definition(index);
  const TKeyValues values{
      .lower = &lower_key,
      .upper = &upper_key,
      .null = &null_key,
      .present = &present_key,
      .meaningful = partial > 0 ? keys.CompareLength(0, partial) : keys.CompareLength(1),
      .descending = !definition.descending.empty() && definition.descending[0]};
  return MakeKeySpan(keys, bounds, values);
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
    const bool prefix = !word.empty() && word.back() == '*';
    while (!word.empty() && word.back() == '*')
      word.pop_back();
    if (word.empty() || parameters.stop_words.Find(word).found) continue;
    TKeySpan& span = spans.emplace_back();
    span.low.resize(keys.KeySize());
    layout.BuildTextKey(field.field_number, word, 0, span.low.data());
    const auto* text = reinterpret_cast<const char*>(span.low.data() + kTextPrefixSize);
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
  if (search != last_search_ || field.field_number != last_search_field_) {
    last_spans_ = WordSpans(field, search);
    last_search_ = search;
    last_search_field_ = field.field_number;
  }
  if (last_spans_.empty()) return false;
  const TCursorKeys& keys = Keys(kFullTextIndex);
  const std::vector<TKeyBytes> words =
      file.TextIndexKeys(field.field_number, text, 0, TextParameters());
  const auto inside = [&](const TKeySpan& span) {
    return std::any_of(words.begin(), words.end(), [&](const TKeyBytes& word) {
      return keys.Compare(word.data(), span.low.data()) >= 0 &&
             keys.Compare(word.data(), span.high.data()) <= 0;
    });
  };
  return std::all_of(last_spans_.begin(), last_spans_.end(), inside);
}

uint64_t TConditionIndexes::IndexCost(uint8_t index, uint64_t count) const {
  const TIndexDefinition& definition = table_.IndexFile().Definition(index);
  const uint64_t bytes = count * definition.key_size;
  const uint64_t overhead =
      definition.compression != TKeyCompression::kNone ? kCompressedOverhead : kPlainOverhead;
  return bytes + bytes * overhead / kTenths;
}

uint64_t TConditionIndexes::EstimateSpan(uint8_t index, const TKeySpan& span) {
  if (span.empty || index == kFullTextIndex) return 0;
  TIndexWalker walker(table_.IndexFile(), index, Keys(index));
  const uint32_t below = walker.CountBelow(span.low.data());
  const uint32_t through = walker.CountAtOrBelow(span.high.data());
  return through > below ? through - below : 0;
}

uint64_t TConditionIndexes::Estimate(const TIndexAnswer& answer) {
  const uint64_t last = LastRecord();
  uint64_t smallest = last;
  for (const std::vector<TKeySpan>& group : answer.groups) {
    uint64_t sum = 0;
    for (const TKeySpan& span : group)
      sum += EstimateSpan(answer.index, span);
    smallest = std::min(smallest, sum);
  }
  return answer.complement ? last - smallest : smallest;
}

void TConditionIndexes::ReadSpan(uint8_t index, const TKeySpan& span, TRecordsBitmap& bitmap) {
  if (span.empty) return;
  const TCursorKeys& keys = Keys(index);
  TIndexWalker walker(table_.IndexFile(), index, keys);
  TIndexSpot spot;
  bool exact = false;
  if (!walker.Seek(span.low.data(), spot, exact)) return;
  do {
    if (keys.Compare(spot.key.data(), span.high.data()) > 0) return;
    bitmap.Include(spot.Record());
  } while (walker.Step(spot, true));
}

void TConditionIndexes::Read(const TIndexAnswer& answer, TRecordsBitmap& bitmap) {
  bitmap.Clear();
  bool first = true;
  TRecordsBitmap group_records(bitmap.Size());
  for (const std::vector<TKeySpan>& group : answer.groups) {
    TRecordsBitmap& target = first ? bitmap : group_records;
    target.Clear();
    for (const TKeySpan& span : group)
      ReadSpan(answer.index, span, target);
    if (!first) bitmap.AndWith(group_records);
    first = false;
  }
  if (answer.complement) bitmap.Invert();
}

}  // namespace tessil
