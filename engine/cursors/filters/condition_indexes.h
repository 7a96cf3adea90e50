// TConditionIndexes: what the filter analysis and the bitmap builder ask of
// a table's indexes: which index answers a condition on a field, the key
// spans of a comparison with a constant and of the words of a text search,
// estimates of a span's size from the subtree counts, and reading a span's
// records into a bitmap by walking only its leaf entries.
//
// Every page read may throw TIndexFile::TTableChanged; the cursor catches it
// and builds again (TLocalCursor::Retrying).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursors/cursor_keys.h"
#include "engine/cursors/filters/key_span.h"
#include "engine/cursors/filters/records_bitmap.h"
#include "engine/index/text_index_parameters.h"
#include "engine/storage/field_definition.h"
#include "expr/exp_token.h"

namespace tessil {

class TDataTable;

// The records whose keys in `index` lie in any span of each group, and in
// every group; with `complement`, the live records outside those.
struct TIndexAnswer {
  uint8_t index = 0;
  std::vector<std::vector<TKeySpan>> groups;
  bool complement = false;
};

class TConditionIndexes {
 public:
  explicit TConditionIndexes(TDataTable& table);

  // The last record number and the record size of the table.
  uint32_t LastRecord() const;
  uint32_t RecordSize() const;

  // The first index, in number order, whose first key field is `field` and,
  // for a String field, whose case-insensitive flag is `no_case`.
  std::optional<uint8_t> FittingIndex(const TFieldDefinition& field, bool no_case) const;
  bool TextIndexed(const TFieldDefinition& field) const;

  // The span of `bounds` between the constants `lower` and `upper` in
  // `index`, compared over `partial` characters when above 0; none when a
  // constant has no exact form in the field's type (the condition is then
  // evaluated instead).
  std::optional<TKeySpan> Span(uint8_t index, const TFieldDefinition& field,
                               const TValueBounds& bounds, const TExpToken& lower,
                               const TExpToken& upper, uint32_t partial = 0);
  // The spans of the keys of `index` that lie in none of `spans`.
  std::vector<TKeySpan> Gaps(uint8_t index, std::vector<TKeySpan> spans);
  // One span per word of `search` that is not a stop word (a trailing "*"
  // makes it a prefix); empty when no word is left.
  std::vector<TKeySpan> WordSpans(const TFieldDefinition& field, std::string_view search);

  // Whether `text`, a value of `field`, holds every word of `search` as the
  // text index would answer it; false when no word is left to look for or
  // the table has no text index.
  bool TextMatches(const TFieldDefinition& field, std::string_view text, std::string_view search);

  // The records the answer selects, from the subtree counts (0 for the
  // full-text index, which keeps none), at most LastRecord().
  uint64_t Estimate(const TIndexAnswer& answer);
  // Whether Estimate(answer) is exactly the number of records Read sets:
  // for one key span of an index that keeps subtree counts.
  static bool CountsExactly(const TIndexAnswer& answer);
  // What reading `count` keys of `index` costs in bytes.
  uint64_t IndexCost(uint8_t index, uint64_t count) const;
  // Sets in `bitmap` exactly the records `answer` selects (deleted records
  // of a complement are left to the caller).
  void Read(const TIndexAnswer& answer, TRecordsBitmap& bitmap);

 private:
  const TCursorKeys& Keys(uint8_t index);
  const TTextIndexParameters& TextParameters();
  // The key bytes (presence byte counted) that the first `characters`
  // characters of the text in `key`, the key of String `constant`, take;
  // none when the key's text holds another number of characters.
  static std::optional<uint32_t> PartialKeyLength(const TKeyBytes& key, const TExpToken& constant,
                                                  uint32_t characters);
  uint64_t EstimateSpan(uint8_t index, const TKeySpan& span);
  void ReadSpan(uint8_t index, const TKeySpan& span, TRecordsBitmap& bitmap);
  // A record holding `constant` in `field`, or none when it does not fit.
  std::optional<std::vector<uint8_t>> RecordWith(const TFieldDefinition& field,
                                                 const TExpToken& constant) const;

  TDataTable& table_;
  // The spans of the search TextMatches was last asked, kept for the next
  // record.
  std::string last_search_;
  uint16_t last_search_field_ = 0;
  std::vector<TKeySpan> last_spans_;
  std::map<uint8_t, std::unique_ptr<TCursorKeys>> keys_;
  std::optional<TTextIndexParameters> text_parameters_;
};

}  // namespace tessil
