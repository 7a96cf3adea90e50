// The engine's callback slots. The component layer fills them to take over a
// piece of work or to be told about an event; an empty slot means the
// built-in behaviour is used or nothing happens (each caller says which).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tessil {

// A cipher context made by a replacement cipher: opaque bytes that the block
// callbacks receive back.
using TCryptoInitCallback =
    std::function<std::vector<uint8_t>(const uint8_t* key, size_t key_length)>;
// Enciphers or deciphers one 8-byte block in place.
using TCryptoBlockCallback = std::function<void(std::vector<uint8_t>& context, uint8_t* block)>;
// Called after every run of blocks.
using TCryptoResetCallback = std::function<void(std::vector<uint8_t>& context)>;
// Compresses at `level` (1..9), or decompresses when `level` is 0.
using TCompressCallback =
    std::function<std::vector<uint8_t>(const uint8_t* input, size_t length, int level)>;
using TDecompressCallback =
    std::function<std::vector<uint8_t>(const uint8_t* input, size_t length)>;

struct TEngineCallbacks {
  TCryptoInitCallback crypto_init;
  TCryptoBlockCallback encrypt_block;
  TCryptoBlockCallback decrypt_block;
  TCryptoResetCallback crypto_reset;
  TCompressCallback compress;
  TDecompressCallback decompress;
};

}  // namespace tessil
