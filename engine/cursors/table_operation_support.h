// What the table operations of a cursor (creating, copying, restructuring,
// adding and removing indexes) share: the full-text settings a table is
// created or altered with, the questions an operation asks before it loses
// data, and the progress it reports over the records it works through.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/index/text_index_parameters.h"

namespace tessil {

enum class TDataLossCause : uint8_t {
  dlUnknown = 0,
  dlKeyViolation = 1,
  dlValidityCheckFail = 2,
  dlFieldDeletion = 3,
  dlFieldConversion = 4,
};

// Asked before an operation loses data: `context` says what (a field name,
// an error message). Setting `stop_asking` keeps the answer for the rest of
// the operation; clearing `go_on` stops the operation.
using TDataLossCallback = std::function<void(TDataLossCause cause, const std::string& context,
                                             bool& stop_asking, bool& go_on)>;

// The full-text parameters asked for: a stop-word list (none: the default at
// creation, the table's own when altering) and the space and include sets
// (empty: likewise).
struct TTextIndexSettings {
  std::optional<std::vector<std::string>> stop_words;
  TCharSet space_chars;
  TCharSet include_chars;

  // `base` with what these settings give replacing its parts.
  TTextIndexParameters AppliedTo(TTextIndexParameters base) const;
  // The settings that give `parameters` exactly.
  static TTextIndexSettings Of(const TTextIndexParameters& parameters);
};

// The data-lost questions of one operation.
class TDataLossQuestions {
 public:
  explicit TDataLossQuestions(TDataLossCallback callback) : callback_(std::move(callback)) {}

  bool HasCallback() const { return static_cast<bool>(callback_); }
  // Whether the operation goes on after losing data of `cause`: the
  // callback's answer, the last one once it stopped asking, true without one.
  bool GoOn(TDataLossCause cause, const std::string& context);

 private:
  TDataLossCallback callback_;
  bool stop_asking_ = false;
  bool go_on_ = true;
};

// Progress over `total` records: a percentage each time it has advanced by
// the session's step, and 100 once at the end.
class TRecordProgress {
 public:
  TRecordProgress(std::function<void(int percent)> callback, int step, uint64_t total)
      : callback_(std::move(callback)), step_(step), total_(total) {}

  void Advance(uint64_t done);
  void Finish();

 private:
  void Report(int percent);

  std::function<void(int percent)> callback_;
  int step_;
  uint64_t total_;
  int last_ = 0;
};

}  // namespace tessil
