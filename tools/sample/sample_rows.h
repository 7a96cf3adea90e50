// TSampleRows: the rows of the demo's sample table, made up deterministically
// from a seed so that the same seed gives the same table: help-desk topics
// whose titles and keywords come from a word list, insert dates spread over
// fifteen years in ID order, and some NULL values (categories, references,
// keywords and edit dates).
#pragma once

#include <cstdint>

#include "tools/sample/topic_record.h"

namespace tessil {

class TSampleRows {
 public:
  explicit TSampleRows(uint32_t seed) : seed_(seed) {}

  // Row `i` (from 0), with ID i + 1, of a table of `rows` rows.
  TTopicRow Row(uint32_t i, uint32_t rows) const;

 private:
  // A hash of the seed, the row and `salt`, spread over all 32 bits.
  uint32_t Draw(uint32_t i, uint32_t salt) const;
  std::string Title(uint32_t i) const;
  std::string Keywords(uint32_t i) const;
  std::string Uid(uint32_t i) const;

  uint32_t seed_;
};

}  // namespace tessil
