/*
 * Implements the node's value buffer, its typed setters and getters, and the tree utilities. Every
 * setter first calls SetNull, which sizes and zeroes the buffer and sets the type fields, then
 * clears is_null and writes the bytes in little-endian order. Every getter reads through
 * ValueBytes, so a short or never-filled buffer reads as zeros. CopyTree and SameTree both walk
 * left, then right, then args, recursing once per level.
 */
#include "expr/exp_token.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "consts/data_types.h"
#include "engine/core/coding.h"
#include "engine/core/names.h"

namespace tessil {
namespace {

constexpr uint32_t kIntegerSize = 4;
constexpr uint32_t kLargeIntSize = 8;
constexpr uint32_t kFloatSize = 8;
// Boolean, SmallInt and Word values each take two bytes.
constexpr uint32_t kShortSize = 2;  // Boolean, SmallInt, Word

bool SameNodeFields(const TExpToken& a, const TExpToken& b) {
  // Column names are compared ignoring case, table names exactly; text, source, query, field_no,
  // position and parent are not compared.
  if (a.kind != b.kind || a.op != b.op || !SameName(a.column_name, b.column_name) ||
      a.table_name != b.table_name || a.compare_length != b.compare_length ||
      a.no_case != b.no_case || a.reserved != b.reserved || a.data_type != b.data_type ||
      a.sub_type != b.sub_type || a.size != b.size || a.scale != b.scale) {
    return false;
  }
  // Only constants go on to compare is_null and the value bytes; nodes of any other kind are equal
  // on the fields above alone.
  if (a.kind != TExpKind::Constant) return true;
  return a.is_null == b.is_null && a.ValueBytes() == b.ValueBytes();
}

}  // namespace

void TExpToken::Grow(uint32_t bytes) {
  // The buffer never shrinks below kMinDataCapacity; resize keeps the existing bytes and
  // zero-fills new ones. For example, Reserve(10) on an empty buffer gives 1016 bytes, and a later
  // Reserve(2000) gives 2000.
  data_.resize(std::max(bytes, kMinDataCapacity), 0);
}

std::vector<uint8_t> TExpToken::ValueBytes() const {
  std::vector<uint8_t> bytes(size, 0);
  // Copies at most what the buffer holds; the rest of the `size` bytes stay zero.
  std::copy_n(data_.begin(), std::min<size_t>(size, data_.size()), bytes.begin());
  return bytes;
}

void TExpToken::SetInteger(int32_t value) {
  SetNull(kTypeInteger, kIntegerSize);
  is_null = false;
  StoreLEBytes(Data(), static_cast<uint32_t>(value), kIntegerSize);
}

void TExpToken::SetLargeInt(int64_t value) {
  SetNull(kTypeLargeInt, kLargeIntSize);
  is_null = false;
  StoreLEBytes(Data(), static_cast<uint64_t>(value), kLargeIntSize);
}

void TExpToken::SetFloat(double value) {
  SetNull(kTypeFloat, kFloatSize);
  is_null = false;
  StoreLEBytes(Data(), std::bit_cast<uint64_t>(value), kFloatSize);
}

void TExpToken::SetBoolean(bool value) {
  SetNull(kTypeBoolean, kShortSize);
  is_null = false;
  StoreLEBytes(Data(), value ? 1 : 0, kShortSize);
}

void TExpToken::SetString(std::string_view value) {
  // size counts the terminating zero: "abc" gives size 4. SetNull has already zeroed byte 3, so
  // memcpy copies only the characters.
  SetNull(kTypeString, static_cast<uint32_t>(value.size() + 1));
  is_null = false;
  std::memcpy(Data(), value.data(), value.size());
}

void TExpToken::SetNull(uint8_t type, uint32_t value_size) {
  Reserve(value_size);
  // Only the value's own bytes are zeroed; bytes past value_size keep their old contents.
  std::fill_n(data_.begin(), std::min<size_t>(value_size, data_.size()), 0);
  data_type = type;
  sub_type = 0;
  size = value_size;
  scale = 0;
  is_null = true;
}

int64_t TExpToken::IntegerValue() const {
  const std::vector<uint8_t> bytes = ValueBytes();
  switch (data_type) {
    case kTypeInteger:
      // The cast to a signed width extends the sign, so the bytes FF FF FF FF read as -1, not
      // 4294967295.
      return static_cast<int32_t>(LoadLEBytes(bytes.data(), std::min(size, kIntegerSize)));
    case kTypeLargeInt:
      return static_cast<int64_t>(LoadLEBytes(bytes.data(), std::min(size, kLargeIntSize)));
    case kTypeSmallInt:
      return static_cast<int16_t>(LoadLEBytes(bytes.data(), std::min(size, kShortSize)));
    default:  // Boolean and Word are unsigned
      // Any other type, Float and String included, is read from its first two bytes as unsigned.
      return static_cast<int64_t>(LoadLEBytes(bytes.data(), std::min(size, kShortSize)));
  }
}

double TExpToken::FloatValue() const {
  const std::vector<uint8_t> bytes = ValueBytes();
  return std::bit_cast<double>(LoadLEBytes(bytes.data(), std::min(size, kFloatSize)));
}

std::string TExpToken::StringValue() const {
  const std::vector<uint8_t> bytes = ValueBytes();
  // A value with no zero byte runs to the full `size`.
  const auto end = std::find(bytes.begin(), bytes.end(), 0);
  return std::string(bytes.begin(), end);
}

void TExpToken::SetArg(size_t index, std::unique_ptr<TExpToken> arg) {
  // New slots are null, and CopyTree and SameTree both accept null slots.
  if (args.size() <= index) args.resize(index + 1);
  args[index] = std::move(arg);
}

std::string_view KindName(TExpKind kind) {
  switch (kind) {
    case TExpKind::UnaryOp:
      return "unary operator";
    case TExpKind::BinaryOp:
      return "binary operator";
    case TExpKind::CompareOp:
      return "compare operator";
    case TExpKind::ExtendedOp:
      return "extended binary operator";
    case TExpKind::Column:
      return "column name";
    case TExpKind::Constant:
      return "constant value";
    case TExpKind::Function:
      return "function name";
  }
  // Reached for a byte that names no enumerator, such as 7.
  return {};
}

std::unique_ptr<TExpToken> NewNodeAt(const TExpToken& place, TExpKind kind, TExpOp op) {
  auto node = std::make_unique<TExpToken>(kind, op);
  node->line = place.line;
  node->column = place.column;
  node->query = place.query;
  return node;
}

void CopyValue(TExpToken& dest, const TExpToken& src) {
  // SetNull first sizes dest to src.size and zeroes it, so a shorter source leaves none of dest's
  // old bytes behind.
  dest.SetNull(src.data_type, src.size);
  const std::vector<uint8_t> bytes = src.ValueBytes();
  std::copy(bytes.begin(), bytes.end(), dest.Data());
  dest.is_null = src.is_null;
  dest.folded = src.folded;
  dest.sub_type = src.sub_type;
  dest.scale = src.scale;
}

std::unique_ptr<TExpToken> CopyNode(const TExpToken& node) {
  auto copy = std::make_unique<TExpToken>(node.kind, node.op);
  copy->text = node.text;
  copy->opt_mark = node.opt_mark;
  copy->column_name = node.column_name;
  copy->field_no = node.field_no;
  copy->table_name = node.table_name;
  copy->source = node.source;
  copy->query = node.query;
  CopyValue(*copy, node);
  copy->compare_length = node.compare_length;
  copy->no_case = node.no_case;
  copy->reserved = node.reserved;
  copy->line = node.line;
  copy->column = node.column;
  // The copy keeps the original's parent. CopyTree repoints every copied child, but a copied root
  // still points at the original root's parent.
  copy->parent = node.parent;
  return copy;
}

std::unique_ptr<TExpToken> CopyTree(const TExpToken* tree) {
  if (tree == nullptr) return nullptr;
  auto copy = CopyNode(*tree);
  // Each copied child is made to point at the new node; null children, such as empty argument
  // slots, pass through unchanged.
  const auto adopt = [&copy](std::unique_ptr<TExpToken> child) {
    if (child != nullptr) child->parent = copy.get();
    return child;
  };
  copy->left = adopt(CopyTree(tree->left.get()));
  copy->right = adopt(CopyTree(tree->right.get()));
  for (const auto& arg : tree->args)
    copy->args.push_back(adopt(CopyTree(arg.get())));
  return copy;
}

bool SameTree(const TExpToken* a, const TExpToken* b) {
  // Two nulls are equal; a null and a node are not.
  if (a == nullptr || b == nullptr) return a == b;
  if (!SameNodeFields(*a, *b) || !SameTree(a->left.get(), b->left.get()) ||
      !SameTree(a->right.get(), b->right.get()) || a->args.size() != b->args.size()) {
    return false;
  }
  for (size_t i = 0; i < a->args.size(); ++i) {
    if (!SameTree(a->args[i].get(), b->args[i].get())) return false;
  }
  return true;
}

}  // namespace tessil
