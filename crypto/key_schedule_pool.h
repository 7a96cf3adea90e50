// TKeySchedulePool: the built-in cipher's key schedules made lately, each
// with the areas its contexts deciphered. A session that offers a password
// makes a cipher context for it; a new session offering the same password
// (the demo's components made anew, a server's next connection) starts from
// a copy of the schedule and shares the deciphered areas, instead of running
// the key schedule and deciphering the same table bytes again.
//
// Each context gets a copy of the schedule with a chaining value of its own,
// so contexts of one key never share CBC state; the deciphered areas are
// shared and guard themselves (TDecipheredAreas is thread-safe).
//
// Bounds: kMaxKeys keys, the least recently used goes first. Clear (when the
// engine stops) forgets everything; keys, schedules and plain bytes are
// wiped as they go.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "crypto/cipher_context.h"

namespace tessil {

class TKeySchedulePool {
 public:
  static constexpr size_t kMaxKeys = 4;

  static TKeySchedulePool& Instance();

  // A built-in context for `key`, from the pooled schedule when there is one.
  std::unique_ptr<TCipherContext> MakeContext(std::span<const uint8_t> key);
  void Clear();
  size_t KeyCount();

 private:
  struct TEntry {
    std::vector<uint8_t> key;
    std::unique_ptr<TBlowfish> schedule;
    std::shared_ptr<TDecipheredAreas> areas;
    ~TEntry();  // wipes the key
  };

  std::mutex mutex_;
  std::list<TEntry> entries_;  // the most recently used first
};

}  // namespace tessil
