// The engine's callback slots. The component layer fills them to take over a
// piece of work or to be told about an event; an empty slot means the
// built-in behaviour is used or nothing happens (each caller says which).
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessil {

class TDataCursor;
class TDataDirectory;
class TDataSession;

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

// The moments of a record edit at which a trigger is called.
enum class TTriggerKind : uint8_t {
  kBeforeInsert = 0,
  kAfterInsert = 1,
  kBeforeUpdate = 2,
  kAfterUpdate = 3,
  kBeforeDelete = 4,
  kAfterDelete = 5,
};
// The edits whose failure the error callback is asked about.
enum class TEditKind : uint8_t { kInsert = 0, kUpdate = 1, kDelete = 3 };
// What a failed edit does next: raise its error, end without one, or run
// the whole edit again.
enum class TDataAction : uint8_t { daFail, daAbort, daRetry };

// One record edit as its callbacks see it. `new_record` is the caller's
// record buffer, which a before-trigger may still change; `old_record` is
// the record as it was (null for an insert), `new_record` null for a
// delete; `record_number` is the physical record number, -1 before an
// insert.
struct TEditEvent {
  TDataSession& session;
  TDataDirectory& directory;
  TDataCursor& cursor;
  const uint8_t* old_record;
  uint8_t* new_record;
  int64_t record_number;
};
// Called around each insert, change and delete; an exception refuses the
// edit (before) or reaches the caller after the edit was written (after).
using TTriggerCallback = std::function<void(TTriggerKind kind, const TEditEvent& event)>;
// Decides what a failed edit does next.
using TEditErrorCallback = std::function<TDataAction(TEditKind kind, const TEditEvent& event,
                                                     const std::exception& error)>;

struct TEngineCallbacks {
  TCryptoInitCallback crypto_init;
  TCryptoBlockCallback encrypt_block;
  TCryptoBlockCallback decrypt_block;
  TCryptoResetCallback crypto_reset;
  TCompressCallback compress;
  TDecompressCallback decompress;
  TTextIndexFilterCallback text_index_filter;
  TTextIndexTokenFilterCallback text_index_token_filter;
  TTriggerCallback trigger;
  TEditErrorCallback edit_error;
};

}  // namespace tessil
