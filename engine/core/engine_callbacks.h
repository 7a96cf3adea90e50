// The engine's callback slots. The component layer fills them to take over a
// piece of work or to be told about an event; an empty slot means the
// built-in behaviour is used or nothing happens (each caller says which).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessil {

// The unit a cipher works on.
inline constexpr size_t kCipherBlockSize = 8;
using TCipherBlock = std::span<uint8_t, kCipherBlockSize>;

// Makes a cipher context for `key`: bytes that the other cipher callbacks
// receive back (replaces the built-in Blowfish key schedule).
using TCryptoInitCallback = std::function<std::vector<uint8_t>(std::span<const uint8_t> key)>;
// Enciphers or deciphers one block in place, continuing the current run.
using TCryptoBlockCallback = std::function<void(std::span<uint8_t> context, TCipherBlock block)>;
// Ends a run of blocks: the next block starts a new run.
using TCryptoResetCallback = std::function<void(std::span<uint8_t> context)>;
// Compresses `input` at `level` (1..9) into one stream.
using TCompressCallback =
    std::function<std::vector<uint8_t>(std::span<const uint8_t> input, uint8_t level)>;
// Decompresses one stream made by the compress callback.
using TDecompressCallback = std::function<std::vector<uint8_t>(std::span<const uint8_t> input)>;

// May replace the text of a field before it is split into text-index words.
using TTextIndexFilterCallback = std::function<void(
    std::string_view table_name, std::string_view field_name, std::string& text)>;
// Decides whether one word goes into a text index; `include` arrives true.
using TTextIndexTokenFilterCallback =
    std::function<void(std::string_view table_name, std::string_view field_name,
                       std::string_view token, bool& include)>;

struct TEngineCallbacks {
  TCryptoInitCallback crypto_init;
  TCryptoBlockCallback encrypt_block;
  TCryptoBlockCallback decrypt_block;
  TCryptoResetCallback crypto_reset;
  TCompressCallback compress;
  TDecompressCallback decompress;
  TTextIndexFilterCallback text_index_filter;
  TTextIndexTokenFilterCallback text_index_token_filter;
};

}  // namespace tessil
