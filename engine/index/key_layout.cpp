/*
 * Turns an index definition into a list of key parts and comparison segments, then uses them both
 * ways: BuildKey and BuildTextKey encode record values so that most parts sort as unsigned
 * big-endian bytes, and Compare walks the segments over two keys. The constructor fills parts_ and
 * segments_ left to right with a running offset. It checks that the offsets add up to the
 * definition's key size and stay under the page limit, and sets bytewise_ when one ascending byte
 * segment covers the whole key. Numbers get sign handling so that byte order matches value order;
 * strings are cut to fit and left zero-padded.
 */
#include "engine/index/key_layout.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <string>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/bcd.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/core/utf8.h"
#include "engine/index/index_layout.h"
#include "engine/locale/collation.h"
#include "engine/locale/data_locale.h"
#include "engine/storage/data_file.h"
#include "engine/storage/record_prefix.h"

namespace tessil {
namespace {

// The flag byte of a present field, both in the key and in the record's own flag before each
// non-pseudo field; any other record flag value makes the key part NULL.
constexpr uint8_t kHasValue = 1;
constexpr uint32_t kTextFieldNumberSize = 2;
// The full-text prefix is the flag byte and the big-endian field number, so the word starts right
// after it.
constexpr uint32_t kTextPrefixSize = 1 + kTextFieldNumberSize;
static_assert(kTextPrefixSize + kTextWordSize + kRecordIDKeyTieSize == kFullTextKeySize);
// BCD key parts count ten-thousandths.
constexpr size_t kBcdKeyPlaces = 4;
constexpr uint64_t kDecimalBase = 10;

template <typename T>
void StoreBE(uint8_t* out, T value) {
  for (size_t i = 0; i < sizeof(T); ++i)
    out[i] = uint8_t(value >> (8 * (sizeof(T) - 1 - i)));
}

// Signed values with the sign bit inverted sort as unsigned bytes.
template <typename T>
void StoreSignedKey(uint8_t* out, T value) {
  using U = std::make_unsigned_t<T>;
  // Example for int16_t: -1 (0xFFFF) becomes 7F FF, 0 becomes 80 00 and 1 becomes 80 01, so
  // negative values sort first byte by byte.
  StoreBE<U>(out, U(value) ^ (U(1) << (8 * sizeof(T) - 1)));
}

// Non-negative doubles get the sign bit, negative ones have every bit
// inverted, so that all of them sort as unsigned bytes (-0 as 0).
void StoreDoubleKey(uint8_t* out, double value) {
  constexpr uint64_t kSignBit = uint64_t(1) << 63;
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  // Since -0.0 >= 0 holds, -0 gets the same image as +0. Example: 1.0 (bits 3FF0...) becomes
  // BFF0..., -1.0 (BFF0...) becomes 400F... and -2.0 (C000...) becomes 3FFF..., below -1.0.
  StoreBE<uint64_t>(out, value >= 0 ? bits | kSignBit : ~bits);
}

// A BCD value as ten-thousandths, rounded half away from zero and clamped to
// the 64-bit range.
int64_t BcdKeyValue(const uint8_t* bcd) {
  // Example: "-12.34567" gives whole "12" and fraction "34567"; pushing 1, 2 and the four places
  // 3, 4, 5, 6 yields 123456, the fifth place 7 rounds it to 123457, and the result is -123457.
  // Rounding acts on the magnitude before the sign, hence half away from zero.
  const std::string text = BcdToText(bcd);
  const bool negative = text[0] == '-';
  const std::string_view digits = std::string_view(text).substr(negative ? 1 : 0);
  const size_t point = digits.find('.');
  const std::string_view whole = digits.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
  uint64_t magnitude = 0;
  bool overflow = false;
  // Appends one decimal digit; once a step overflows, the short-circuit skips every later digit
  // and overflow stays set.
  const auto push = [&](char digit) {
    overflow = overflow || __builtin_mul_overflow(magnitude, kDecimalBase, &magnitude) ||
               __builtin_add_overflow(magnitude, uint64_t(digit - '0'), &magnitude);
  };
  for (char digit : whole)
    push(digit);
  // A short fraction is padded with zeros: "7.5" gives 75000.
  for (size_t i = 0; i < kBcdKeyPlaces; ++i)
    push(i < fraction.size() ? fraction[i] : '0');
  if (fraction.size() > kBcdKeyPlaces && fraction[kBcdKeyPlaces] >= '5') {
    overflow = overflow || __builtin_add_overflow(magnitude, uint64_t(1), &magnitude);
  }
  constexpr uint64_t kLimit = uint64_t(std::numeric_limits<int64_t>::max());
  // A magnitude one past kLimit would be exactly the minimum when negative, and the clamp returns
  // that same value; negating it as int64_t would not be defined.
  if (overflow || magnitude > kLimit) {
    return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  return negative ? -int64_t(magnitude) : int64_t(magnitude);
}

}  // namespace

TKeyLayout::TKeyLayout(const TIndexDefinition& definition, const TDataFile& data_file)
    : table_(data_file.GetDisplayName()),
      locale_(data_file.LocaleID()),
      key_size_(definition.key_size),
      unique_(definition.unique),
      case_insensitive_(definition.case_insensitive),
      full_text_(definition.full_text) {
  // Only a locale other than kAnsiLocale compares text through collation; under kAnsiLocale String
  // parts are plain byte runs.
  const bool locale_text = locale_ != kAnsiLocale;
  uint16_t offset = 0;
  if (full_text_) {
    if (key_size_ != kFullTextKeySize) RaiseCorrupt();
    // The flag byte and field number form one ascending byte segment; without a collating locale
    // the word is merged into that same run by AddSegment.
    AddSegment(0, kTextPrefixSize, false, false);
    AddSegment(kTextPrefixSize, kTextWordSize, locale_text, false);
    offset = kTextPrefixSize + kTextWordSize;
  } else {
    // Each field must exist and not be a BLOB; fields past the end of definition.descending count
    // as ascending.
    if (definition.fields.empty()) RaiseCorrupt();
    for (size_t i = 0; i < definition.fields.size(); ++i) {
      const TFieldDefinition* field = data_file.FieldByNumber(definition.fields[i]);
      if (field == nullptr || field->IsBlob()) RaiseCorrupt();
      AddField(*field, i < definition.descending.size() && definition.descending[i], offset);
    }
  }
  // A non-unique key ends in the RecordID, so equal field values still give distinct keys.
  const uint32_t tie = unique_ ? 0 : kRecordIDKeyTieSize;
  // Three keys must fit a page, so that a split always leaves two halves.
  const uint32_t page_limit = (data_file.IndexPageSize() - page_header::kPageHeaderSize) / 3 + tie;
  // offset now ends the last field, so the definition's key size must equal the parts plus the tie
  // exactly.
  if (uint32_t(offset) + tie != key_size_ || key_size_ > page_limit) RaiseCorrupt();
  if (tie > 0) AddSegment(offset, uint16_t(tie), false, false);
  // Adjacent non-text ascending segments merge, so an index of ascending non-String fields (or
  // Strings under kAnsiLocale) plus its tie ends as one segment, letting the two-argument Compare
  // use CompareBytes on the whole key.
  bytewise_ = segments_.size() == 1 && !segments_[0].text && !segments_[0].descending;
}

void TKeyLayout::RaiseCorrupt() const {
  TDataEngine::Instance().RaiseError(TESSIL_INDEXCORRUPT, {.table = table_});
}

void TKeyLayout::AddField(const TFieldDefinition& field, bool descending, uint16_t& offset) {
  const uint16_t size = KeyPartSize(field);
  // The flag byte and part must end within kMaxKeySize; the sum is taken in 32 bits so it cannot
  // wrap.
  if (uint32_t(offset) + 1 + size > kMaxKeySize) RaiseCorrupt();
  parts_.push_back({field.data_type, field.IsPseudoField(), field.record_offset, field.stored_size,
                    offset, size});
  // Descending covers the flag byte too, so a NULL (flag 0) sorts after values in a descending
  // field.
  if (field.data_type == kTypeString && locale_ != kAnsiLocale) {
    AddSegment(offset, 1, false, descending);
    AddSegment(uint16_t(offset + 1), size, true, descending);
  } else {
    AddSegment(offset, uint16_t(1 + size), false, descending);
  }
  offset = uint16_t(offset + 1 + size);
}

void TKeyLayout::AddSegment(uint16_t offset, uint16_t length, bool text, bool descending) {
  if (!segments_.empty()) {
    TSegment& last = segments_.back();
    // Neighbouring byte runs that sort the same way compare as one.
    if (!text && !last.text && last.descending == descending &&
        last.offset + last.length == offset) {
      // Example: ascending runs at 0 with 5 bytes and at 5 with 3 bytes become one run at 0 with 8
      // bytes.
      last.length = uint16_t(last.length + length);
      return;
    }
  }
  segments_.push_back({offset, length, text, descending});
}

int TKeyLayout::Compare(const uint8_t* a, const uint8_t* b, uint32_t length) const {
  // A shorter length compares prefixes: segments starting at or past it are skipped and one
  // crossing it is cut. Example: segments at 0 (5 bytes) and 5 (8 bytes) with length 7 compare
  // bytes 0 to 4, then 2 bytes of the second.
  length = std::min<uint32_t>(length, key_size_);
  for (const TSegment& segment : segments_) {
    if (segment.offset >= length) break;
    const uint32_t bytes = std::min<uint32_t>(segment.length, length - segment.offset);
    const uint8_t* left = a + segment.offset;
    const uint8_t* right = b + segment.offset;
    int result = 0;
    if (segment.text) {
      // A text segment passes its whole byte run, zero padding included, to the collation.
      result = CompareStrings(locale_, {reinterpret_cast<const char*>(left), bytes},
                              {reinterpret_cast<const char*>(right), bytes});
    } else {
      result = CompareBytes(left, right, bytes);
    }
    // The first differing segment decides; a descending segment flips only its own result.
    if (result != 0) return segment.descending ? -result : result;
  }
  return 0;
}

void TKeyLayout::BuildKey(const uint8_t* record, uint8_t* key) const {
  // Zeroing first leaves NULL parts, the padding after short text and the bytes past a short
  // copied value all zero.
  std::memset(key, 0, key_size_);
  for (const TPart& part : parts_) {
    // A pseudo field has no flag byte in the record: its value starts at record_offset and always
    // counts as present.
    const bool has_value = part.pseudo || record[part.record_offset] == kHasValue;
    if (!has_value) continue;  // NULL: flag and part stay zero
    key[part.key_offset] = kHasValue;
    const uint8_t* value = record + part.record_offset + (part.pseudo ? 0 : 1);
    BuildPart(part, value, key + part.key_offset + 1);
  }
  // The RecordID is read little-endian and stored sign-flipped big-endian in the last
  // kRecordIDKeyTieSize bytes, so equal values order by RecordID.
  if (!unique_) {
    StoreSignedKey<int32_t>(key + key_size_ - kRecordIDKeyTieSize,
                            LoadLE<int32_t>(record + kRecordIDOffset));
  }
}

void TKeyLayout::BuildPart(const TPart& part, const uint8_t* value, uint8_t* out) const {
  switch (part.data_type) {
    case kTypeString:
      BuildText(value, part.stored_size, out, part.size);
      break;
    case kTypeDate:
    case kTypeInteger:
    case kTypeTime:
      StoreSignedKey<int32_t>(out, LoadLE<int32_t>(value));
      break;
    case kTypeSmallInt:
      StoreSignedKey<int16_t>(out, LoadLE<int16_t>(value));
      break;
    case kTypeBoolean:
    case kTypeWord:
      // Boolean and Word are unsigned and need no sign flip.
      StoreBE<uint16_t>(out, LoadLE<uint16_t>(value));
      break;
    case kTypeLargeInt:
      StoreSignedKey<int64_t>(out, LoadLE<int64_t>(value));
      break;
    case kTypeFloat:
    case kTypeTimestamp:
      StoreDoubleKey(out, LoadLE<double>(value));
      break;
    case kTypeBcd:
      StoreSignedKey<int64_t>(out, BcdKeyValue(value));
      break;
    default:  // Bytes, VarBytes and the RecordHash: the stored bytes
      // At most the key part's size is copied; a shorter stored value leaves zeros after it.
      std::memcpy(out, value, std::min(part.stored_size, part.size));
      break;
  }
}

// The text up to its first zero, upper-cased for a case-insensitive index,
// cut on a character boundary so that a terminating zero stays.
void TKeyLayout::BuildText(const uint8_t* value, size_t size, uint8_t* out, size_t room) const {
  const auto* chars = reinterpret_cast<const char*>(value);
  // strnlen stops at the first zero, or after size bytes when there is none.
  std::string text(chars, strnlen(chars, size));
  if (case_insensitive_) UpperCaseText(locale_, text);
  const std::string_view kept = Utf8Prefix(text, room - 1);
  std::memcpy(out, kept.data(), kept.size());
}

void TKeyLayout::BuildTextKey(uint16_t field_number, std::string_view word, int32_t record_id,
                              uint8_t* key) const {
  // The word is upper-cased whatever case_insensitive_ says, and may fill all kTextWordSize bytes
  // with no terminating zero; a big-endian field number keeps one field's words together.
  std::memset(key, 0, key_size_);
  key[0] = kHasValue;
  StoreBE<uint16_t>(key + 1, field_number);
  std::string upper(word);
  UpperCaseText(locale_, upper);
  const std::string_view kept = Utf8Prefix(upper, kTextWordSize);
  std::memcpy(key + kTextPrefixSize, kept.data(), kept.size());
  StoreSignedKey<int32_t>(key + kTextPrefixSize + kTextWordSize, record_id);
}

}  // namespace tessil
