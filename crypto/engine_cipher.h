// The engine's cipher operations over whole buffers. Each uses the engine's
// hook when one is set (TDataEngine::callbacks) and the built-in Blowfish
// otherwise, so the rest of the engine never knows which cipher runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "crypto/cipher_context.h"

namespace tessil {

// Makes the cipher context of `key`: the crypto-init hook's bytes, or a
// Blowfish keyed with `key` whose chaining value starts at the zero vector
// (its schedule and deciphered areas shared through TKeySchedulePool).
std::unique_ptr<TCipherContext> CryptoInit(std::span<const uint8_t> key);

// Enciphers (deciphers) the length div 8 whole blocks of `buffer` in place as
// one CBC run; the last length mod 8 bytes stay as they are. The cipher is
// reset afterwards, also on failure, so every buffer starts from the zero
// vector. Raises EDatabaseError when the built-in cipher is asked to work on
// a context that the crypto-init hook made.
void EncryptBuffer(TCipherContext& context, uint8_t* buffer, size_t length);
void DecryptBuffer(TCipherContext& context, uint8_t* buffer, size_t length);
// DecryptBuffer for an area that may be read again, such as a table's
// definitions, index pages and records: bytes the built-in cipher of `context` deciphered lately
// are copied from then. A decipher hook always runs: only the built-in cipher is known to give the
// same bytes every time.
void DecryptArea(TCipherContext& context, uint8_t* buffer, size_t length);

}  // namespace tessil
