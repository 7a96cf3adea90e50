/*
 * Converts an expression tree to and from a flat byte block. TTreeWriter appends each node's items
 * in a fixed order. It leaves zero placeholders for the left, right and argument offsets and
 * patches each one with the output size just before that subtree is written, so children follow
 * their parent depth-first. TTreeReader walks the block with one cursor in the same order and
 * requires every nonzero offset to equal the cursor. It checks each item's length, the depth and
 * each node's shape, and raises an invalid-filter error on the first fault. Both sides renumber
 * node kinds when the peer's version is old.
 */
#include "expr/tree_serializer.h"

#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "expr/exp_token.h"
#include "expr/tree_shape.h"

namespace tessil {
namespace {

constexpr size_t kLengthSize = 4;
constexpr size_t kMaxShortString = 255;
// The smallest node record: 19 item lengths and the fixed-width items.
constexpr size_t kItemCount = 19;
// The widths of the 16 fixed items in record order. The three variable items (text, column name,
// value) may be empty, so the smallest record is 19 * 4 + 35 = 111 bytes.
constexpr size_t kFixedBytes = 1 + 1 + 1 + 2 + 4 + 1 + 4 + 1 + 1 + 1 + 1 + 1 + 4 + 4 + 4 + 4;
constexpr size_t kMinRecordSize = kItemCount * kLengthSize + kFixedBytes;
static_assert(kMinRecordSize == 111);

// Kind codes of old peers, indexed by the current code, and back.
constexpr std::array<std::pair<uint8_t, uint8_t>, 4> kOldKindOut{
    {{4, 12}, {5, 4}, {6, 5}, {8, 10}}};
// Reading turns old kind 6 into 7, the code that the shape check accepts as an old peer's leaf.
constexpr std::array<std::pair<uint8_t, uint8_t>, 5> kOldKindIn{
    {{12, 4}, {4, 5}, {5, 6}, {6, 7}, {10, 8}}};

// Returns the partner from the first pair whose first member is `kind`, or `kind` itself when no
// pair matches, so codes both numberings share pass through unchanged.
template <size_t N>
uint8_t MapKind(uint8_t kind, const std::array<std::pair<uint8_t, uint8_t>, N>& map) {
  for (const auto& [from, to] : map) {
    if (from == kind) return to;
  }
  return kind;
}

class TTreeWriter {
 public:
  explicit TTreeWriter(bool old_peer) : old_peer_(old_peer) {}

  void Node(const TExpToken& node) {
    Bytes(node.text.data(), node.text.size());
    const auto kind = static_cast<uint8_t>(node.kind);
    // For example, current kind 4 goes to an old peer as 12, and the reader maps 12 back to 4.
    Fixed(old_peer_ ? MapKind(kind, kOldKindOut) : kind, 1);
    Fixed(static_cast<uint8_t>(node.op), 1);
    Fixed(node.opt_mark, 1);
    Bytes(node.column_name.data(), node.column_name.size());
    Fixed(node.field_no, 2);
    Fixed(node.size, 4);
    // The value follows the size item as its own length-prefixed item, and the reader requires the
    // two to agree.
    const std::vector<uint8_t> value = node.ValueBytes();
    Bytes(value.data(), value.size());
    Fixed(node.is_null ? 1 : 0, 1);
    Fixed(node.compare_length, 4);
    Fixed(node.no_case ? 1 : 0, 1);
    Fixed(node.reserved, 1);
    Fixed(node.data_type, 1);
    Fixed(node.sub_type, 1);
    Fixed(node.scale, 1);
    Children(node);
  }

  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  // The three offsets and the count, each patched once its subtree is known.
  void Children(const TExpToken& node) {
    // An offset stays 0 for an absent child. 0 can never be a child's start, because the parent's
    // record precedes every child.
    const size_t left_at = Fixed(0, 4);
    const size_t right_at = Fixed(0, 4);
    size_t arg_count = 0;
    for (const auto& arg : node.args)
      arg_count += arg != nullptr ? 1 : 0;
    Fixed(arg_count, 4);
    const size_t args_at = Fixed(0, 4);
    Subtree(node.left.get(), left_at);
    Subtree(node.right.get(), right_at);
    // With no arguments the argument offset stays 0, which the reader requires.
    if (arg_count == 0) return;
    Patch(args_at);
    for (const auto& arg : node.args) {
      if (arg != nullptr) Node(*arg);
    }
  }

  void Subtree(const TExpToken* tree, size_t offset_at) {
    if (tree == nullptr) return;
    Patch(offset_at);
    Node(*tree);
  }

  // The patched offset is the current output size, which is where the next subtree's record
  // begins.
  void Patch(size_t offset_at) { StoreLEBytes(&out_[offset_at], out_.size(), kLengthSize); }

  // Every item, fixed or variable, is a 4-byte little-endian length followed by that many bytes.
  void Bytes(const void* data, size_t length) {
    const size_t at = out_.size();
    out_.resize(at + kLengthSize + length);
    StoreLEBytes(&out_[at], length, kLengthSize);
    if (length > 0) std::memcpy(&out_[at + kLengthSize], data, length);
  }

  // Writes a fixed-width item; returns where its value starts.
  size_t Fixed(uint64_t value, size_t width) {
    // For example, field_no 513 at width 2 becomes the item 02 00 00 00 01 02, and the returned
    // position points just past the length.
    std::array<uint8_t, sizeof(uint64_t)> bytes{};
    StoreLEBytes(bytes.data(), value, width);
    Bytes(bytes.data(), width);
    return out_.size() - width;
  }

  bool old_peer_;
  std::vector<uint8_t> out_;
};

// Reads the records in the order the writer puts them: every offset must be
// the position the reader has reached, so each byte is read once.
class TTreeReader {
 public:
  TTreeReader(std::span<const uint8_t> block, bool old_peer, std::string_view table)
      : block_(block), old_peer_(old_peer), table_(table) {}

  std::unique_ptr<TExpToken> Tree() {
    // The root starts at byte 0 with depth 1, and every child is one level deeper.
    auto tree = Node(1);
    // The block must end exactly where the tree's last record ends.
    if (pos_ != block_.size()) Fail("bytes after the tree");
    return tree;
  }

 private:
  std::unique_ptr<TExpToken> Node(uint32_t depth) {
    // Depth is checked before anything is read, which bounds the recursion on hostile nesting.
    if (depth > kMaxExpressionDepth) Fail("tree too deep");
    const size_t start = pos_;
    auto node = std::make_unique<TExpToken>();
    // The node text has no length limit, while the column name is held to 255 bytes.
    node->text = Text(std::numeric_limits<size_t>::max());
    const auto kind = static_cast<uint8_t>(Fixed(1));
    node->kind = static_cast<TExpKind>(old_peer_ ? MapKind(kind, kOldKindIn) : kind);
    node->op = static_cast<TExpOp>(Fixed(1));
    node->opt_mark = static_cast<uint8_t>(Fixed(1));
    node->column_name = Text(kMaxShortString);
    node->field_no = static_cast<uint16_t>(Fixed(2));
    Value(*node);
    node->is_null = Fixed(1) != 0;
    const uint64_t compare_length = Fixed(4);
    // The compare length travels in 4 bytes but is held in 16 bits, so any value above 65535
    // fails.
    if (compare_length > std::numeric_limits<uint16_t>::max()) Fail("compare length", start);
    node->compare_length = static_cast<uint16_t>(compare_length);
    node->no_case = Fixed(1) != 0;
    node->reserved = static_cast<uint8_t>(Fixed(1));
    node->data_type = static_cast<uint8_t>(Fixed(1));
    node->sub_type = static_cast<uint8_t>(Fixed(1));
    node->scale = static_cast<uint8_t>(Fixed(1));
    Children(*node, depth);
    // The shape is checked only after the children are read, because it depends on which children
    // are present.
    if (!HasValidShape(*node)) Fail("operands of node", start);
    return node;
  }

  void Value(TExpToken& node) {
    const uint64_t size = Fixed(4);
    const std::span<const uint8_t> value = Item();
    // A failure here reports the position where the value's bytes start.
    if (value.size() != size) Fail("value size", pos_ - value.size());
    // Sizes the node's buffer and then copies the bytes in. The size fits in 32 bits because it
    // was read from 4 bytes.
    node.SetNull(node.data_type, static_cast<uint32_t>(size));
    if (size > 0) std::memcpy(node.Data(), value.data(), value.size());
  }

  void Children(TExpToken& node, uint32_t depth) {
    const uint64_t left_at = Fixed(4);
    const uint64_t right_at = Fixed(4);
    const uint64_t arg_count = Fixed(4);
    const uint64_t args_at = Fixed(4);
    node.left = Subtree(left_at, depth);
    node.right = Subtree(right_at, depth);
    if (arg_count == 0) {
      if (args_at != 0) Fail("argument offset");
      return;
    }
    // Arguments must start right after the right subtree, at the cursor.
    if (args_at != pos_) Fail("argument offset");
    // Each argument needs at least 111 bytes, so 1000 remaining bytes allow at most 9 arguments.
    // This also bounds the reserve on the next line.
    if (arg_count > (block_.size() - pos_) / kMinRecordSize) Fail("argument count");
    node.args.reserve(arg_count);
    for (uint64_t i = 0; i < arg_count; ++i)
      node.args.push_back(Node(depth + 1));
  }

  std::unique_ptr<TExpToken> Subtree(uint64_t offset, uint32_t depth) {
    if (offset == 0) return nullptr;
    // Requiring the cursor position means records cannot overlap, repeat or leave gaps.
    if (offset != pos_) Fail("subtree offset");
    return Node(depth + 1);
  }

  std::span<const uint8_t> Item() {
    // The length is first checked to fit in the remaining bytes and only then compared with what
    // is left after it, so neither subtraction can wrap.
    if (block_.size() - pos_ < kLengthSize) Fail("item length");
    const uint64_t length = LoadLEBytes(&block_[pos_], kLengthSize);
    if (length > block_.size() - pos_ - kLengthSize) Fail("item length");
    const std::span<const uint8_t> item = block_.subspan(pos_ + kLengthSize, length);
    pos_ += kLengthSize + length;
    return item;
  }

  uint64_t Fixed(size_t width) {
    const std::span<const uint8_t> item = Item();
    // A failure here reports the start of the item's length prefix.
    if (item.size() != width) Fail("item width", pos_ - item.size() - kLengthSize);
    return LoadLEBytes(item.data(), width);
  }

  std::string Text(size_t max_length) {
    const std::span<const uint8_t> item = Item();
    if (item.size() > max_length) Fail("name length", pos_ - item.size() - kLengthSize);
    return std::string(item.begin(), item.end());
  }

  [[noreturn]] void Fail(std::string_view what) const { Fail(what, pos_); }
  [[noreturn]] void Fail(std::string_view what, size_t at) const {
    const std::string detail =
        "Invalid expression tree data (" + std::string(what) + ") at byte " + std::to_string(at);
    // Fail is [[noreturn]], so any code after a check runs only when that check passed.
    TDataEngine::Instance().RaiseError(TESSIL_INVALIDFILTER, {.table = table_, .detail = detail});
  }

  std::span<const uint8_t> block_;
  bool old_peer_;
  std::string_view table_;
  size_t pos_ = 0;
};

}  // namespace

std::vector<uint8_t> SerializeTree(const TExpToken& tree, int64_t peer_version) {
  // Peers at kLastOldKindVersion or older get the old kind numbering.
  TTreeWriter writer(peer_version <= kLastOldKindVersion);
  writer.Node(tree);
  return writer.Take();
}

std::unique_ptr<TExpToken> DeserializeTree(std::span<const uint8_t> block, int64_t peer_version,
                                           std::string_view table) {
  return TTreeReader(block, peer_version <= kLastOldKindVersion, table).Tree();
}

}  // namespace tessil
