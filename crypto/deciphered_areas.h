// TDecipheredAreas: the areas a cipher context deciphered lately, each as its
// enciphered bytes beside its plain bytes. Opening a table deciphers its
// definitions, the index pages down to the first leaf and the first records;
// opened again with the same key, the same enciphered bytes give the same
// plain bytes, so a copy replaces the cipher. Scans that pass the same pages
// again profit the same way.
//
// An area is found by its whole enciphered contents, never by where it came
// from: bytes changed on disk miss and are deciphered anew. A hash of the
// bytes only narrows the search; the bytes themselves are compared.
//
// Bounds: areas of at most kMaxAreaSize bytes, at most kMaxBytes plain bytes
// in all; the least recently used goes first. Wiped when dropped: the plain
// bytes are table contents.
//
// Thread-safe: tables opened by different threads may share one password's
// context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tessil {

class TDecipheredAreas {
 public:
  static constexpr size_t kMaxAreaSize = 64 * 1024;
  static constexpr size_t kMaxBytes = 1024 * 1024;

  TDecipheredAreas() = default;
  ~TDecipheredAreas();
  TDecipheredAreas(const TDecipheredAreas&) = delete;
  TDecipheredAreas& operator=(const TDecipheredAreas&) = delete;

  // Replaces the `length` enciphered bytes of `area` by their plain bytes
  // when they were remembered; returns whether they were.
  bool Recall(uint8_t* area, size_t length);
  // Remembers that `enciphered` deciphers to `plain` (both `length` bytes),
  // unless the area is too large.
  void Remember(const uint8_t* enciphered, const uint8_t* plain, size_t length);

 private:
  struct TArea {
    uint64_t hash = 0;
    std::vector<uint8_t> enciphered;
    std::vector<uint8_t> plain;
  };
  using TAreaList = std::list<TArea>;

  static uint64_t HashOf(const uint8_t* bytes, size_t length);
  TAreaList::iterator Find(uint64_t hash, const uint8_t* enciphered, size_t length);
  void DropLeastRecent();

  std::mutex mutex_;
  TAreaList areas_;  // the most recently used first
  std::unordered_multimap<uint64_t, TAreaList::iterator> by_hash_;
  size_t bytes_ = 0;
};

}  // namespace tessil
