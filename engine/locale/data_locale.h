// TDataLocale: one entry of the engine's locale list.
//
// An entry is made with its identity (identifier, display name, short name
// and the ICU locale behind it) and never changes it. The services it hands
// out - one collator per case mode, a case map - and its order table are
// built on first use, once per process, and then shared by every thread:
// ICU's compare and case-mapping calls take their service as const and may
// run concurrently on it.
//
// Invariants:
// 1. The built-in entry (identifier 0, "ANSI Standard") has no ICU locale; it
//    never builds a collator or a case map, and its order table is the
//    identity.
// 2. A service, once built, lives as long as the entry, so references to it
//    stay valid.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/locale/built_once.h"
#include "engine/locale/icu_support.h"

namespace tessil {

// For each rank in a locale's collation, the byte code that holds it.
using TOrderTable = std::array<uint8_t, 256>;

inline constexpr uint32_t kAnsiLocale = 0;

class TDataLocale {
 public:
  TDataLocale(uint32_t identifier, std::string name, std::string short_name,
              std::string icu_locale);
  TDataLocale(const TDataLocale&) = delete;
  TDataLocale& operator=(const TDataLocale&) = delete;

  uint32_t Identifier() const { return identifier_; }
  const std::string& Name() const { return name_; }
  const std::string& ShortName() const { return short_name_; }
  // The ICU locale name ("de_DE@collation=phonebook"); empty for locale 0.
  const std::string& IcuLocale() const { return icu_locale_; }

  // The collator of this locale: accents never count, case counts unless
  // `case_insensitive`. Raises TESSIL_CANNOTLOADLDDRV when ICU cannot open it.
  // Requires a locale other than 0.
  // Inline: every locale compare asks for it.
  const UCollator& Collator(bool case_insensitive) const {
    const auto& holder = case_insensitive ? case_insensitive_collator_ : case_sensitive_collator_;
    return holder.Get([&] { return OpenCollator(case_insensitive); });
  }
  // The case map for linguistic upper- and lower-casing. Raises
  // TESSIL_CANNOTLOADLDDRV when ICU cannot open it. Requires a locale other than 0.
  const UCaseMap& CaseMap() const;

  // Position k holds the code of rank k: codes 0..30 keep their places, codes
  // 31..255 follow in collation order (code order for locale 0). Raises as
  // Collator() does.
  const TOrderTable& OrderTable() const;

 private:
  TCollatorHandle OpenCollator(bool case_insensitive) const;
  std::unique_ptr<TOrderTable> BuildOrderTable() const;

  uint32_t identifier_;
  std::string name_;
  std::string short_name_;
  std::string icu_locale_;

  TBuiltOnce<UCollator, TIcuCloser> case_sensitive_collator_;
  TBuiltOnce<UCollator, TIcuCloser> case_insensitive_collator_;
  TBuiltOnce<UCaseMap, TIcuCloser> case_map_;
  TBuiltOnce<TOrderTable> order_table_;
};

}  // namespace tessil
