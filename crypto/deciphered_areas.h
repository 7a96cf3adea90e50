// TDecipheredAreas: the areas a cipher context deciphered lately, each as its
// enciphered bytes beside its plain bytes. Opening a table deciphers its
// field and index definitions; opened again with the same key, the same
// enciphered bytes give the same plain bytes, so a copy replaces the cipher.
//
// An area is found by its whole enciphered contents, never by where it came
// from: bytes changed on disk miss and are deciphered anew.
//
// Bounds: at most kMaxAreas areas of at most kMaxAreaSize bytes each; the
// oldest goes first. Wiped when dropped: the plain bytes are table contents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace tessil {

class TDecipheredAreas {
 public:
  static constexpr size_t kMaxAreas = 8;
  static constexpr size_t kMaxAreaSize = 64 * 1024;

  TDecipheredAreas() = default;
  ~TDecipheredAreas();
  TDecipheredAreas(const TDecipheredAreas&) = delete;
  TDecipheredAreas& operator=(const TDecipheredAreas&) = delete;

  // Replaces the `length` enciphered bytes of `area` by their plain bytes
  // when they were remembered; returns whether they were.
  bool Recall(uint8_t* area, size_t length) const;
  // Remembers that `enciphered` deciphers to `plain` (both `length` bytes),
  // unless the area is too large.
  void Remember(const uint8_t* enciphered, const uint8_t* plain, size_t length);

 private:
  struct TArea {
    std::vector<uint8_t> enciphered;
    std::vector<uint8_t> plain;
  };
  static void Wipe(TArea& area);

  std::deque<TArea> areas_;
};

}  // namespace tessil
