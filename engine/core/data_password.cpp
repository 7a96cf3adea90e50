#include "engine/core/data_password.h"

#include <cassert>

#include "crypto/engine_cipher.h"
#include "crypto/secure_wipe.h"
#include "engine/core/utf8.h"

namespace tessil {
namespace {

constexpr size_t kMaxTablePasswordCharacters = 128;
constexpr size_t kMaxShortStringLength = 255;

// A view, not a copy: no stray copy of the password is left on the heap.
TMD5Digest DigestOf(std::string_view text) {
  return MD5(Utf8Prefix(text, kMaxShortStringLength));
}

size_t Utf8CharacterCount(std::string_view text) {
  size_t count = 0;
  for (char c : text)
    count += IsUtf8Continuation(static_cast<unsigned char>(c)) ? 0 : 1;
  return count;
}

}  // namespace

TDataPassword::TDataPassword(std::string_view text)
    : digest_(DigestOf(text)),
      owned_context_(CryptoInit(digest_)),
      context_(owned_context_.get()) {}

TDataPassword::~TDataPassword() {
  SecureWipe(digest_.data(), digest_.size());
}

// Counted in characters; the whole text must also fit a short string, or its
// last characters would silently not count.
bool TDataPassword::IsValidTablePassword(std::string_view text) {
  const std::string_view trimmed = TrimBlanks(text);
  return !trimmed.empty() && Utf8CharacterCount(trimmed) <= kMaxTablePasswordCharacters &&
         text.size() <= kMaxShortStringLength;
}

void TDataPassword::BorrowFrom(const TDataPassword& owner) {
  digest_ = owner.digest_;
  owned_context_.reset();
  context_ = owner.context_;
}

TCipherContext& TDataPassword::Context() const {
  assert(context_ != nullptr && "Invariant: only passwords made from a text have a context");
  return *context_;
}

bool TDataPassword::Matches(std::string_view text) const {
  TMD5Digest digest = DigestOf(text);
  const bool same = SameDigest(digest, digest_);
  SecureWipe(digest.data(), digest.size());
  return same;
}

TPasswordCheck TDataPassword::CheckValue() const {
  TPasswordCheck check = digest_;
  EncryptBuffer(Context(), check.data(), check.size());
  return check;
}

bool TDataPassword::Fits(const TPasswordCheck& check) const {
  TPasswordCheck deciphered = check;
  DecryptBuffer(Context(), deciphered.data(), deciphered.size());
  return SameDigest(deciphered, digest_);
}

}  // namespace tessil
