/*
 * Sends each cipher operation to the engine's hooks when they are set, and to the context's
 * built-in Blowfish otherwise. Enciphering and deciphering share RunBuffer, which transforms the
 * whole blocks and then resets the chaining value, whether the transform threw or not. DecryptArea
 * puts a cache of deciphered areas in front of that path, for the built-in cipher only.
 */
#include "crypto/engine_cipher.h"

#include <vector>

#include "crypto/key_schedule_pool.h"
#include "engine/core/data_engine.h"
#include "engine/core/engine_error.h"

namespace tessil {
namespace {

static_assert(kCipherBlockSize == kBlowfishBlockSize);

constexpr const char* kForeignCipherContext =
    "The built-in cipher cannot use a cipher context made by the crypto-init event";

enum class TDirection { Encrypt, Decrypt };

const TEngineCallbacks& Hooks() {
  return TDataEngine::Instance().callbacks;
}

TBlowfish& BuiltInCipher(TCipherContext& context) {
  TBlowfish* blowfish = context.Blowfish();
  // A context made by the crypto-init hook has no Blowfish.
  if (blowfish == nullptr) throw EDatabaseError(kForeignCipherContext);
  return *blowfish;
}

// A context of the crypto-init hook has no built-in chaining value to reset.
void ResetCipher(TCipherContext& context) {
  if (const auto& reset = Hooks().crypto_reset) {
    reset(context.Bytes());
  } else if (TBlowfish* blowfish = context.Blowfish()) {
    blowfish->Reset();
  }
}

void TransformBlocks(TCipherContext& context, uint8_t* buffer, size_t blocks,
                     TDirection direction) {
  if (blocks == 0) return;
  const TCryptoBlockCallback& hook =
      direction == TDirection::Encrypt ? Hooks().encrypt_block : Hooks().decrypt_block;
  if (!hook) {
    TBlowfish& blowfish = BuiltInCipher(context);
    if (direction == TDirection::Encrypt) {
      blowfish.EncryptBlocks(buffer, blocks);
    } else {
      blowfish.DecryptBlocks(buffer, blocks);
    }
    return;
  }
  // A hook sees one 8-byte block at a time, with the context's bytes as its state, while the
  // built-in cipher takes the whole run in one call.
  for (size_t i = 0; i < blocks; ++i)
    hook(context.Bytes(), TCipherBlock(buffer + i * kCipherBlockSize, kCipherBlockSize));
}

void RunBuffer(TCipherContext& context, uint8_t* buffer, size_t length, TDirection direction) {
  try {
    // For length 20 this is 2 blocks, and the last 4 bytes are left untouched.
    TransformBlocks(context, buffer, length / kCipherBlockSize, direction);
  } catch (...) {
    ResetCipher(context);
    throw;
  }
  ResetCipher(context);
}

}  // namespace

std::unique_ptr<TCipherContext> CryptoInit(std::span<const uint8_t> key) {
  // A set crypto-init hook takes precedence, and the pool is used only when there is none.
  if (const auto& init = Hooks().crypto_init) return std::make_unique<TCipherContext>(init(key));
  return TKeySchedulePool::Instance().MakeContext(key);
}

void EncryptBuffer(TCipherContext& context, uint8_t* buffer, size_t length) {
  RunBuffer(context, buffer, length, TDirection::Encrypt);
}

void DecryptBuffer(TCipherContext& context, uint8_t* buffer, size_t length) {
  RunBuffer(context, buffer, length, TDirection::Decrypt);
}

void DecryptArea(TCipherContext& context, uint8_t* buffer, size_t length) {
  // The cache is bypassed when a decipher hook is set or the context has no built-in cipher.
  if (Hooks().decrypt_block || context.Blowfish() == nullptr) {
    DecryptBuffer(context, buffer, length);
    return;
  }
  TDecipheredAreas& areas = context.DecipheredAreas();
  if (areas.Recall(buffer, length)) return;
  // Deciphering overwrites the buffer, and Remember needs both forms, so the enciphered bytes are
  // copied first.
  const std::vector<uint8_t> enciphered(buffer, buffer + length);
  DecryptBuffer(context, buffer, length);
  areas.Remember(enciphered.data(), buffer, length);
}

}  // namespace tessil
