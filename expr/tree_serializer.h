// The serialized form of an expression tree, as remote filter requests carry
// it. Each node is a record of items, each item a 32-bit little-endian length
// and that many bytes:
//   text, kind (1), op (1), opt mark (1), column name, field no (2), size (4),
//   value (size), is null (1), compare length (4), no case (1), reserved (1),
//   data type (1), subtype (1), scale (1), left offset (4), right offset (4),
//   argument count (4), arguments offset (4)
// followed by the left subtree, the right subtree and the arguments in order.
// Offsets are absolute within the block, 0 for none. Table name, source,
// query, parent, line and column are not sent.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace tessil {

class TExpToken;

// Peers of this version or older (fixed point, 4.05 as 40500) number the
// node kinds differently.
inline constexpr int64_t kLastOldKindVersion = 40500;

// The block of `tree` for a peer of `peer_version`. Empty argument slots are
// not sent.
std::vector<uint8_t> SerializeTree(const TExpToken& tree, int64_t peer_version);

// The tree of `block`, sent by a peer of `peer_version`. Every length, count
// and offset is checked, the nodes must lie in the order SerializeTree writes
// them, each operator must have its operands and each function a number of
// arguments it takes. Raises TESSIL_INVALIDFILTER for `table` on any fault.
std::unique_ptr<TExpToken> DeserializeTree(std::span<const uint8_t> block, int64_t peer_version,
                                           std::string_view table = {});

}  // namespace tessil
