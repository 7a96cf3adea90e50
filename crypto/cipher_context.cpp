#include "crypto/cipher_context.h"

#include "crypto/secure_wipe.h"

namespace tessil {

TCipherContext::TCipherContext(std::unique_ptr<TBlowfish> blowfish,
                               std::shared_ptr<TDecipheredAreas> areas)
    : blowfish_(std::move(blowfish)),
      deciphered_areas_(areas ? std::move(areas) : std::make_shared<TDecipheredAreas>()) {}

TCipherContext::TCipherContext(std::vector<uint8_t> custom)
    : custom_(std::move(custom)), deciphered_areas_(std::make_shared<TDecipheredAreas>()) {}

TCipherContext::~TCipherContext() {
  SecureWipe(custom_.data(), custom_.size());
}

std::span<uint8_t> TCipherContext::Bytes() {
  if (blowfish_ == nullptr) return custom_;
  // Reading and writing an object through its bytes is allowed for unsigned
  // char types; the hooks own the meaning of those bytes.
  return {reinterpret_cast<uint8_t*>(blowfish_.get()), sizeof(TBlowfish)};
}

}  // namespace tessil
