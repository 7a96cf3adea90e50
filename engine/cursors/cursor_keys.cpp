/*
 * At construction, lays out one index's key as runs of bytes, each marked as collated text or raw
 * bytes and as ascending or descending, and records where each field's presence byte lies.
 * Building and comparing keys are left to the key layout. Padding, stepping and CompareLength work
 * from the runs, the locale's order table and its inverse rank table. Stepping works like an
 * odometer: it runs from the last meaningful byte backwards, each byte moving in its own run's
 * order and carrying into the one before when it wraps.
 */
#include "engine/cursors/cursor_keys.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "consts/data_types.h"
#include "engine/core/data_engine.h"
#include "engine/locale/collation.h"
#include "engine/locale/locale_list.h"
#include "engine/storage/data_file.h"

namespace tessil {
namespace {

constexpr uint32_t kTextPrefixSize = 3;
constexpr uint8_t kLowestByte = 0x00;
constexpr uint8_t kHighestByte = 0xFF;
constexpr size_t kLastRank = 255;
// Steps a key may take before it compares past its start: more than every
// character of the collation collating equal.
constexpr int kMaxEqualSteps = 256;

}  // namespace

TCursorKeys::TCursorKeys(const TIndexDefinition& definition, const TDataFile& data_file)
    : layout_(definition, data_file),
      locale_(data_file.LocaleID()),
      order_(TDataEngine::Instance().Locales().OrderTable(data_file.LocaleID())),
      unique_(definition.unique),
      full_text_(definition.full_text) {
  // Inverts the order table: when order_[r] is byte b, rank_[b] is r, so NextCharacter can start
  // from a byte's place in the collation.
  for (size_t rank = 0; rank <= kLastRank; ++rank)
    rank_[order_[rank]] = uint8_t(rank);
  // Under the ANSI locale no run is collated, and text steps and pads in plain byte order.
  const bool collated = locale_ != kAnsiLocale;
  uint32_t offset = 0;
  if (full_text_) {
    // Full text: the prefix is a raw run and the word is collated; the bytes after the word become
    // the raw run added at the end.
    AddRun(0, kTextPrefixSize, false, false);
    AddRun(kTextPrefixSize, kTextWordSize, collated, false);
    offset = kTextPrefixSize + kTextWordSize;
  } else {
    field_count_ = uint32_t(definition.fields.size());
    for (size_t i = 0; i < definition.fields.size(); ++i) {
      // The layout has checked that every field exists.
      const TFieldDefinition& field = *data_file.FieldByNumber(definition.fields[i]);
      const bool descending = i < definition.descending.size() && definition.descending[i];
      // Each field takes one presence byte and then its part: fields of 10 and 4 bytes lie at
      // offsets 0 and 11, and the fields end at 16.
      const uint32_t size = KeyPartSize(field);
      field_offsets_.push_back(offset);
      AddRun(offset, 1, false, descending);
      // Only a String part is collated, and only under a locale.
      AddRun(offset + 1, size, collated && field.data_type == kTypeString, descending);
      offset += size + 1;
    }
  }
  // Closes the table with the fields' end, so the entry at field_count_ gives the length of all
  // the fields, 16 in the example above.
  field_offsets_.push_back(offset);
  // Bytes past the fields, such as a non-unique index's RecordID, form one raw ascending run.
  if (offset < KeySize()) AddRun(offset, KeySize() - offset, false, false);
}

void TCursorKeys::AddRun(uint32_t offset, uint32_t length, bool text, bool descending) {
  runs_.push_back({offset, length, text, descending});
}

const TCursorKeys::TRun& TCursorKeys::RunAt(uint32_t byte) const {
  auto it = std::upper_bound(runs_.begin(), runs_.end(), byte,
                             [](uint32_t at, const TRun& run) { return at < run.offset; });
  // Runs are in rising offset order from 0, so the run before the first one starting past `byte`
  // is the one holding it.
  return *(it - 1);
}

void TCursorKeys::BuildKey(const uint8_t* record, uint8_t* key) const {
  if (full_text_) {
    // A full-text key cannot come from a whole record, so it is all zero.
    std::memset(key, 0, KeySize());
    return;
  }
  layout_.BuildKey(record, key);
}

TKeyBytes TCursorKeys::BuildKey(const uint8_t* record) const {
  TKeyBytes key(KeySize());
  BuildKey(record, key.data());
  return key;
}

int TCursorKeys::Compare(const uint8_t* a, const uint8_t* b, uint32_t length) const {
  // A length of 0, or one that reaches the key size, compares the whole key.
  if (length == 0 || length >= KeySize()) return layout_.Compare(a, b);
  return layout_.Compare(a, b, length);
}

uint32_t TCursorKeys::CompareLength(uint32_t fields, uint32_t partial) const {
  if (full_text_) return KeySize();
  // With offsets {0, 11, 16}, CompareLength(1, 3) is min(11 + 1 + 3, 16) = 15: the first field,
  // the second field's presence byte and three bytes of its part.
  const uint32_t whole = field_offsets_[std::min(fields, field_count_)];
  if (partial == 0 || fields >= field_count_) return whole;
  const uint32_t next_end = field_offsets_[fields + 1];
  return std::min(whole + 1 + partial, next_end);
}

uint8_t TCursorKeys::Extreme(const TRun& run, bool high) const {
  // A descending run sorts its largest bytes first.
  const bool largest = high != run.descending;
  // A text run's extremes are the first and last bytes of the collation order, not 0x00 and 0xFF.
  if (run.text) return largest ? order_[kLastRank] : order_[0];
  return largest ? kHighestByte : kLowestByte;
}

void TCursorKeys::Pad(uint8_t* key, uint32_t meaningful, bool high) const {
  for (const TRun& run : runs_) {
    const uint32_t end = run.offset + run.length;
    // Runs wholly inside the meaningful prefix are left alone; a run the prefix cuts is filled
    // only from `meaningful` on.
    if (end <= meaningful) continue;
    const uint32_t from = std::max(run.offset, meaningful);
    std::memset(key + from, Extreme(run, high), end - from);
  }
}

void TCursorKeys::PadKeyLow(uint8_t* key, uint32_t meaningful) const {
  Pad(key, meaningful, false);
}

void TCursorKeys::PadKeyHigh(uint8_t* key, uint32_t meaningful) const {
  Pad(key, meaningful, true);
}

TKeyBytes TCursorKeys::LowestKey() const {
  TKeyBytes key(KeySize());
  PadKeyLow(key.data(), 0);
  return key;
}

TKeyBytes TCursorKeys::HighestKey() const {
  TKeyBytes key(KeySize());
  PadKeyHigh(key.data(), 0);
  return key;
}

bool TCursorKeys::NextCharacter(uint8_t& byte, TStep step) const {
  const char start = static_cast<char>(byte);
  // Walks the collation ranks from the byte's own rank, skipping characters that CompareStrings
  // finds equal to the start, and gives up at either end of the order.
  for (int rank = rank_[byte];;) {
    rank += step == TStep::kUp ? 1 : -1;
    if (rank < 0 || rank > int(kLastRank)) return false;
    const char candidate = static_cast<char>(order_[size_t(rank)]);
    if (CompareStrings(locale_, std::string_view(&candidate, 1), std::string_view(&start, 1)) !=
        0) {
      byte = order_[size_t(rank)];
      return true;
    }
  }
}

bool TCursorKeys::StepByte(uint8_t& byte, const TRun& run, TStep step) const {
  const bool up = step == TStep::kUp;
  if (run.text) {
    if (NextCharacter(byte, step)) return true;
    // On a carry the byte restarts at the other end of the collation order, the way a raw byte
    // goes from 0xFF to 0x00.
    byte = up ? order_[0] : order_[kLastRank];
    return false;
  }
  if (byte == (up ? kHighestByte : kLowestByte)) {
    byte = up ? kLowestByte : kHighestByte;
    return false;
  }
  byte = uint8_t(up ? byte + 1 : byte - 1);
  return true;
}

bool TCursorKeys::StepOnce(uint8_t* key, uint32_t meaningful, bool up) const {
  // Starts at the last meaningful byte, and stops at the first byte that moves without wrapping:
  // raw ascending bytes 12 FF step up to 13 00.
  for (uint32_t i = std::min<uint32_t>(meaningful, KeySize()); i-- > 0;) {
    const TRun& run = RunAt(i);
    // A descending byte moves the other way to move the key up.
    const bool byte_up = up != run.descending;
    if (StepByte(key[i], run, byte_up ? TStep::kUp : TStep::kDown)) return true;
  }
  // Every byte wrapped round: there is no next (previous) key.
  for (uint32_t i = 0; i < std::min<uint32_t>(meaningful, KeySize()); ++i)
    key[i] = Extreme(RunAt(i), up);
  return false;
}

void TCursorKeys::Step(uint8_t* key, uint32_t meaningful, bool up) const {
  // Keeps the starting key so each step can be compared with where it began.
  const TKeyBytes start(key, key + KeySize());
  for (int steps = 0; steps < kMaxEqualSteps; ++steps) {
    if (!StepOnce(key, meaningful, up)) return;
    // In plain byte order a single step always changes the key's order, so no check is needed.
    if (locale_ == kAnsiLocale) return;
    // Characters that collate equal can leave the key equal to the start, so the step repeats, at
    // most kMaxEqualSteps times, until the whole key compares past it.
    const int order = layout_.Compare(key, start.data());
    if (up ? order > 0 : order < 0) return;
  }
}

void TCursorKeys::NextKey(uint8_t* key, uint32_t meaningful) const {
  Step(key, meaningful, true);
}

void TCursorKeys::PriorKey(uint8_t* key, uint32_t meaningful) const {
  Step(key, meaningful, false);
}

}  // namespace tessil
