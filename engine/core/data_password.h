// TDataPassword: one table password as the engine keeps it: the MD5 digest of
// its text and the cipher context keyed with that digest. The text itself is
// not kept: texts are matched through their digests, so the clear password
// lives no longer than the call that supplies it.
//
// Ownership: a session password owns its context. The password of an open
// table borrows the digest and context of the session password that opened
// the table (BorrowFrom), which is why a session frees its passwords only
// when it ends.
//
// Invariants:
//   1. A password made from a text owns a context; a borrowed one never frees
//      the context it uses.
//   2. The digest and context are wiped when the password is freed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "crypto/cipher_context.h"
#include "crypto/md5.h"
#include "engine/core/names.h"

namespace tessil {

// The 16 bytes an encrypted table stores in its header: the password's digest
// enciphered with the password's own context.
using TPasswordCheck = std::array<uint8_t, sizeof(TMD5Digest)>;

class TDataPassword {
 public:
  // The password of an unencrypted table: no digest, no context.
  TDataPassword() = default;
  // Takes the digest of `text` (a short string: at most 255 bytes count) and
  // makes its cipher context through CryptoInit.
  explicit TDataPassword(std::string_view text);
  ~TDataPassword();
  TDataPassword(const TDataPassword&) = delete;
  TDataPassword& operator=(const TDataPassword&) = delete;

  // True when `text` is acceptable for a new encrypted table: 1 to 128
  // characters once leading and trailing blanks are trimmed, and at most 255
  // bytes in all.
  static bool IsValidTablePassword(std::string_view text);

  // Uses the digest and context of `owner`, which must outlive this object.
  void BorrowFrom(const TDataPassword& owner);

  bool HasContext() const { return context_ != nullptr; }
  bool OwnsContext() const { return owned_context_ != nullptr; }
  // Requires HasContext().
  TCipherContext& Context() const;
  const TMD5Digest& Digest() const { return digest_; }

  // True when `text` is this password's text (case counts).
  bool Matches(std::string_view text) const;
  // The check value for a new table header. Requires HasContext().
  TPasswordCheck CheckValue() const;
  // True when deciphering `check` with this password's context gives its
  // digest. Requires HasContext().
  bool Fits(const TPasswordCheck& check) const;

 private:
  TMD5Digest digest_{};
  std::unique_ptr<TCipherContext> owned_context_;
  TCipherContext* context_ = nullptr;
};

}  // namespace tessil
