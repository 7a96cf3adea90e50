// TCipherContext: the state one cipher key needs, made by CryptoInit. A
// built-in context holds a TBlowfish (the 4184-byte layout); one made by the
// engine's crypto-init hook holds the bytes the hook returned, which only the
// hooks interpret. Either way the hooks see the context as its bytes.
// Wiped when destroyed: it holds key material.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "crypto/blowfish.h"
#include "crypto/deciphered_areas.h"

namespace tessil {

class TCipherContext {
 public:
  // A built-in context; it shares `areas` with other contexts of its key
  // when given (TKeySchedulePool).
  explicit TCipherContext(std::unique_ptr<TBlowfish> blowfish,
                          std::shared_ptr<TDecipheredAreas> areas = nullptr);
  explicit TCipherContext(std::vector<uint8_t> custom);
  ~TCipherContext();
  TCipherContext(const TCipherContext&) = delete;
  TCipherContext& operator=(const TCipherContext&) = delete;

  // The context as bytes, as the cipher hooks receive it.
  std::span<uint8_t> Bytes();
  // The built-in cipher; nullptr for a context made by the crypto-init hook.
  TBlowfish* Blowfish() { return blowfish_.get(); }
  // The areas this context deciphered lately (see DecryptArea).
  TDecipheredAreas& DecipheredAreas() { return *deciphered_areas_; }

 private:
  std::unique_ptr<TBlowfish> blowfish_;
  std::vector<uint8_t> custom_;
  std::shared_ptr<TDecipheredAreas> deciphered_areas_;
};

}  // namespace tessil
