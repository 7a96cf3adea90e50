// Feeds arbitrary bytes to the expression parser and to the tree reader.
// The first byte chooses: bit 7 set reads the rest as a serialized tree (bit
// 6: from an old peer), otherwise bits 0-5 are the parse options for the rest
// as expression text. Bad input must raise the engine error; anything that
// is read must also survive being printed and parsed again, or written and
// read again, unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "engine/core/engine_error.h"
#include "expr/expression_parser.h"
#include "expr/tree_serializer.h"
#include "expr/tree_text.h"

namespace tessil {
namespace {

constexpr uint8_t kTreeBit = 0x80;
constexpr uint8_t kOldPeerBit = 0x40;
constexpr int64_t kCurrentVersion = 42400;

TParseOptions OptionsOf(uint8_t bits) {
  TParseOptions options;
  for (uint8_t i = 0; i <= static_cast<uint8_t>(TParseOption::poQualified); ++i) {
    if ((bits & (1u << i)) != 0) options = options.With(static_cast<TParseOption>(i));
  }
  return options;
}

void Check(bool holds) {
  if (!holds) std::abort();
}

void FuzzText(std::string_view text, TParseOptions options) {
  std::unique_ptr<TExpToken> tree;
  TExpressionParser parser;
  try {
    tree = parser.ParseText(text, options);
  } catch (const ETESSILEngineError&) {
    return;
  }
  const std::string printed = TreeText(tree.get());
  Check(SameTree(tree.get(), parser.ParseText(printed, options).get()));
  const std::vector<uint8_t> block = SerializeTree(*tree, kCurrentVersion);
  Check(SerializeTree(*DeserializeTree(block, kCurrentVersion), kCurrentVersion) == block);
}

void FuzzTree(std::span<const uint8_t> block, int64_t version) {
  std::unique_ptr<TExpToken> tree;
  try {
    tree = DeserializeTree(block, version);
  } catch (const ETESSILEngineError&) {
    return;
  }
  TreeText(tree.get());
  const std::vector<uint8_t> again = SerializeTree(*tree, kCurrentVersion);
  Check(SameTree(tree.get(), DeserializeTree(again, kCurrentVersion).get()));
}

}  // namespace
}  // namespace tessil

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::span<const uint8_t> rest(data + 1, size - 1);
  if ((mode & tessil::kTreeBit) != 0) {
    const bool old_peer = (mode & tessil::kOldPeerBit) != 0;
    tessil::FuzzTree(rest, old_peer ? tessil::kLastOldKindVersion : tessil::kCurrentVersion);
  } else {
    tessil::FuzzText(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()),
                     tessil::OptionsOf(mode));
  }
  return 0;
}
