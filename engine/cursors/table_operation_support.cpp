/*
 * Helpers for table operations: text index settings that override a set of parameters, a callback
 * asking whether to go on despite data loss, which the user can silence, and a progress reporter
 * that gives whole percentages no finer than a step.
 */
#include "engine/cursors/table_operation_support.h"

#include <algorithm>
#include <cmath>

namespace tessil {

TTextIndexParameters TTextIndexSettings::AppliedTo(TTextIndexParameters base) const {
  // A present list, even an empty one, replaces all stop words, and Of always sets one. Character
  // sets with no bit set keep the base's.
  if (stop_words) {
    base.stop_words.Clear();
    base.stop_words.AddAll(*stop_words);
  }
  if (space_chars.any()) base.space_chars = space_chars;
  if (include_chars.any()) base.include_chars = include_chars;
  return base;
}

TTextIndexSettings TTextIndexSettings::Of(const TTextIndexParameters& parameters) {
  TTextIndexSettings settings{.stop_words = std::vector<std::string>{},
                              .space_chars = parameters.space_chars,
                              .include_chars = parameters.include_chars};
  for (const auto& word : parameters.stop_words)
    settings.stop_words->push_back(word.text);
  return settings;
}

bool TDataLossQuestions::GoOn(TDataLossCause cause, const std::string& context) {
  if (callback_ && !stop_asking_) {
    // go_on_ is set to true before each question. Once the callback sets stop_asking_, later calls
    // return its last answer without asking.
    go_on_ = true;
    callback_(cause, context, stop_asking_, go_on_);
  }
  return go_on_;
}

void TRecordProgress::Advance(uint64_t done) {
  if (total_ == 0) return;
  const int percent =
      static_cast<int>(std::lround(double(std::min(done, total_)) * 100.0 / double(total_)));
  // A step below 1 counts as 1. For example, with a total of 1000, a step of 10 and last_ at 0, a
  // done of 96 rounds to 10 and reports it; the next report needs 20. Capping done at the total
  // keeps percent at or below 100.
  if (percent >= last_ + std::max(step_, 1)) Report(percent);
}

void TRecordProgress::Finish() {
  // The callback sees 100 only once, even when Advance already reached it.
  if (last_ != 100) Report(100);
}

void TRecordProgress::Report(int percent) {
  last_ = percent;
  if (callback_) callback_(percent);
}

}  // namespace tessil
