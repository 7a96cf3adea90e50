// The seed table of the table fuzzer and the memory files that hold a table
// while the fuzzer works on it.
//
// The seed table is small but has a field of every type, six indexes (the
// four key compressions among them, and the full-text index over a String
// and a memo), compressed and plain BLOB values, deleted records, and freed
// BLOB chains and index pages.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tessil {

inline constexpr const char* kSeedPassword = "fuzz";

// The first byte of a fuzzer input: bits 0-1 the file the rest replaces (0
// data, 1 index, 2 BLOB; 3 counts as data), bit 2 the encrypted table.
inline constexpr uint8_t kInputFileBits = 0x03;
inline constexpr uint8_t kInputEncryptedBit = 0x04;

// The bytes of a table's data, index and BLOB files, in that order.
using TTableImages = std::array<std::string, 3>;

// Builds the seed table, clear or encrypted with kSeedPassword, and returns
// its files.
TTableImages BuildSeedTable(bool encrypted);

// Puts `images` into the memory registry as the files of table `name`.
void StoreTable(const std::string& name, const TTableImages& images);
// Removes the memory files of table `name`.
void DeleteTable(const std::string& name);

}  // namespace tessil
