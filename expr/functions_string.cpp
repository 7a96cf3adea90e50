// The string functions: UPPER, LOWER, SUBSTRING, REPLACE, POS, OCCURS, the
// trims, LENGTH, LEFT, RIGHT, REPEAT and CONCAT. Positions and lengths count
// characters (code points), never bytes.
#include <algorithm>
#include <limits>
#include <string>

#include "consts/data_types.h"
#include "engine/locale/collation.h"
#include "engine/locale/data_locale.h"
#include "expr/arithmetic.h"
#include "expr/exp_token.h"
#include "expr/expression_evaluator.h"
#include "expr/functions.h"
#include "expr/node_values.h"
#include "expr/text_chars.h"

namespace tessil {
namespace {

// An empty String result is NULL, and so is one beyond the computed limit.
void StoreResult(TExpToken& node, std::string_view text) {
  if (text.empty() || text.size() >= kMaxComputedSize) return StoreNull(node);
  StoreText(node, text);
}

// A count argument as a character count: negative counts as 0.
size_t CountOf(const TExpToken& arg) {
  return static_cast<size_t>(std::max<int64_t>(IntegerOf(arg), 0));
}

// Locale 0 maps ASCII letters straight into the result; other locales map
// through ICU (the text may change length).
void MapCase(TExpToken& node, std::string_view text, bool upper, uint32_t locale) {
  if (locale != kAnsiLocale) {
    std::string mapped(text);
    upper ? UpperCaseText(locale, mapped) : LowerCaseText(locale, mapped);
    return StoreResult(node, mapped);
  }
  if (text.empty()) return StoreNull(node);
  // In the byte locale the text is stored first, then flipped in place: XOR with 0x20 turns
  // 'a'..'z' into 'A'..'Z' and back, and bytes of multi-byte characters lie outside both ranges.
  StoreText(node, text);
  char* out = reinterpret_cast<char*>(node.Data());
  const char first = upper ? 'a' : 'A';
  for (size_t i = 0; i < text.size(); ++i) {
    if (out[i] >= first && out[i] <= first + 25) out[i] = static_cast<char>(out[i] ^ 0x20);
  }
}

void Substring(TExpToken& node, std::string_view text, const TExpToken& start,
               const TExpToken* length) {
  if (start.is_null || (length != nullptr && length->is_null)) return StoreNull(node);
  // START below 1 counts as 1, and START n skips n - 1 characters: "abcdef" with START 3 and
  // LENGTH 2 leaves "cdef", of which 2 characters give "cd".
  const size_t skipped = static_cast<size_t>(std::max<int64_t>(IntegerOf(start), 1) - 1);
  const std::string_view rest = text.substr(CharOffset(text, skipped));
  const size_t taken = length == nullptr ? rest.size() : CharOffset(rest, CountOf(*length));
  StoreResult(node, rest.substr(0, taken));
}

void Replace(TExpToken& node, std::string_view search, std::string_view replacement,
             std::string_view text) {
  // An empty search string is found at every offset and would never advance the loop, so the text
  // is returned unchanged.
  if (search.empty()) return StoreResult(node, text);
  std::string result;
  size_t from = 0;
  // Matches are replaced left to right without overlap: the search resumes after each match, so
  // replacing "aa" in "aaa" changes only the first two characters.
  for (size_t at = text.find(search); at != std::string_view::npos; at = text.find(search, from)) {
    result.append(text.substr(from, at - from)).append(replacement);
    from = at + search.size();
    // Checked after each replacement so that a growing result stops before it passes the limit.
    if (result.size() >= kMaxComputedSize) return StoreNull(node);
  }
  result.append(text.substr(from));
  StoreResult(node, result);
}

// 1-based character position of the first `sub` in `text`, 0 when none.
int64_t PositionOf(std::string_view sub, std::string_view text) {
  const size_t at = text.find(sub);
  // "b" in "aéb" is at byte 3; the two characters before it give position 3. An empty `sub` is
  // found at offset 0 and gives 1.
  return at == std::string_view::npos ? 0 : static_cast<int64_t>(CharCount(text.substr(0, at))) + 1;
}

int64_t OccurrencesOf(std::string_view sub, std::string_view text) {
  // An empty `sub` counts 0. The search resumes after each match, so "aa" occurs twice in "aaaa".
  if (sub.empty()) return 0;
  int64_t count = 0;
  for (size_t at = text.find(sub); at != std::string_view::npos;
       at = text.find(sub, at + sub.size())) {
    ++count;
  }
  return count;
}

// Removes the runs of the first character of `trim` at the ends `op` names.
void Trim(TExpToken& node, TExpOp op, std::string_view trim, std::string_view text) {
  // Only the first character's bytes form the unit, so a trim string "ab" removes runs of "a". An
  // empty trim string leaves the text unchanged, and a text trimmed to nothing becomes NULL.
  const std::string_view unit = trim.substr(0, CharOffset(trim, 1));
  if (unit.empty()) return StoreResult(node, text);
  if (op != TExpOp::RTrim) {
    while (text.starts_with(unit))
      text.remove_prefix(unit.size());
  }
  if (op != TExpOp::LTrim) {
    while (text.ends_with(unit))
      text.remove_suffix(unit.size());
  }
  StoreResult(node, text);
}

void LeftOrRight(TExpToken& node, bool left, std::string_view text, const TExpToken& count) {
  if (count.is_null) return StoreNull(node);
  const size_t wanted = CountOf(count);
  if (left) return StoreResult(node, text.substr(0, CharOffset(text, wanted)));
  const size_t total = CharCount(text);
  // RIGHT skips all but the last `wanted` characters: "hello" with 2 skips 3 and gives "lo"; with
  // 9 it skips none.
  StoreResult(node, text.substr(CharOffset(text, total - std::min(total, wanted))));
}

void Repeat(TExpToken& node, std::string_view text, const TExpToken& count) {
  if (count.is_null) return StoreNull(node);
  const size_t times = CountOf(count);
  // The division keeps text.size() * times below kMaxComputedSize without the product overflowing.
  if (text.empty() || times == 0 || times >= kMaxComputedSize / text.size()) {
    return StoreNull(node);
  }
  const auto size = static_cast<uint32_t>(text.size() * times);
  node.Reserve(size + 1);
  for (size_t i = 0; i < times; ++i)
    CopyBytes(node.Data() + i * text.size(), text.data(), text.size());
  node.Data()[size] = 0;
  node.size = size + 1;
  node.is_null = false;
}

// The functions whose string is not their first argument, and LENGTH, which
// counts NULL as empty.
bool EvaluateSpecialNull(TExpToken& node) {
  // True when the result is stored here; false sends the node on to EvaluateStringFunction, which
  // gives NULL for a NULL first argument.
  const auto& args = node.args;
  switch (node.op) {
    case TExpOp::Length:
      // TextOf reads NULL as empty, so LENGTH of NULL is 0.
      StoreInteger(node, static_cast<int64_t>(CharCount(TextOf(*args[0]))));
      return true;
    case TExpOp::Pos:
    case TExpOp::Occurs:
      // A NULL searched-for string falls through to the common NULL check; a NULL text reads as
      // empty.
      if (args[0]->is_null) return false;
      StoreInteger(node, node.op == TExpOp::Pos
                             ? PositionOf(TextOf(*args[0]), TextOf(*args[1]))
                             : OccurrencesOf(TextOf(*args[0]), TextOf(*args[1])));
      return true;
    case TExpOp::Concat:
      ConcatenateValues(node, *args[0], *args[1]);
      return true;
    case TExpOp::Replace:
    case TExpOp::LTrim:
    case TExpOp::RTrim:
    case TExpOp::AllTrim:
      // Here the string worked on is the last argument: a NULL there ends the node as NULL, and
      // otherwise the common path goes on.
      if (args.back()->is_null) StoreNull(node);
      return args.back()->is_null;
    default:
      return false;
  }
}

}  // namespace

void EvaluateStringFunction(TEvaluator& evaluator, TExpToken& node) {
  if (EvaluateSpecialNull(node)) return;
  const auto& args = node.args;
  if (args[0]->is_null) return StoreNull(node);
  const std::string_view first = TextOf(*args[0]);
  switch (node.op) {
    case TExpOp::Upper:
    case TExpOp::Lower:
      return MapCase(node, first, node.op == TExpOp::Upper, evaluator.Locale());
    case TExpOp::Substring:
      return Substring(node, first, *args[1], args.size() > 2 ? args[2].get() : nullptr);
    case TExpOp::Replace:
      // The arguments are the search string, the replacement and the text, in that order.
      return Replace(node, first, TextOf(*args[1]), TextOf(*args[2]));
    case TExpOp::LTrim:
    case TExpOp::RTrim:
    case TExpOp::AllTrim:
      // The first argument holds the character to remove, the second the text.
      return Trim(node, node.op, first, TextOf(*args[1]));
    case TExpOp::Left:
    case TExpOp::Right:
      return LeftOrRight(node, node.op == TExpOp::Left, first, *args[1]);
    case TExpOp::Repeat:
      return Repeat(node, first, *args[1]);
    default:
      return StoreNull(node);
  }
}

}  // namespace tessil
