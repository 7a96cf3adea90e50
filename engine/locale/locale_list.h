// TLocaleList: the engine's list of locales.
//
// Entry 0 is always the built-in "ANSI Standard" (identifier 0, short name
// "ANSI"), which compares bytes. The others are ICU's locales that have a
// Windows-style locale identifier, with their English display names, plus
// "German (German Phone Book)" (0x10407, "DEP"), sorted by name.
//
// The list is built once, when the engine object is created, and never
// changes afterwards; lookups therefore take no lock. What an entry builds on
// first use (collators, order table) guards itself (see TDataLocale).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/locale/data_locale.h"
#include "engine/locale/format_settings.h"

namespace tessil {

inline constexpr uint32_t kGermanLocale = 0x0407;
inline constexpr uint32_t kGermanPhoneBookLocale = 0x10407;

class TLocaleList {
 public:
  // Builds the list from ICU's available locales.
  TLocaleList();
  TLocaleList(const TLocaleList&) = delete;
  TLocaleList& operator=(const TLocaleList&) = delete;

  size_t Count() const { return entries_.size(); }
  const TDataLocale& At(size_t index) const { return *entries_.at(index); }

  // The entry of `identifier`, or nullptr when there is none.
  // Inline, like Get(): every locale compare looks its locale up.
  const TDataLocale* Find(uint32_t identifier) const {
    for (size_t slot = SlotOf(identifier);; slot = (slot + 1) & (slots_.size() - 1)) {
      const TSlot& probe = slots_[slot];
      if (probe.locale == nullptr || probe.identifier == identifier) return probe.locale;
    }
  }
  // The entry of `identifier`. Raises TESSIL_CANNOTLOADLDDRV when there is none.
  const TDataLocale& Get(uint32_t identifier) const {
    const TDataLocale* locale = Find(identifier);
    if (locale == nullptr) RaiseUnknown(identifier);
    return *locale;
  }
  // True for 0 and every identifier in the list.
  bool IsValid(uint32_t identifier) const { return Find(identifier) != nullptr; }
  // True when an entry's name equals `name`, ignoring case.
  bool Exists(std::string_view name) const { return IdentifierOf(name).has_value(); }
  // The identifier of the entry named `name` (ignoring case); none when no
  // entry has that name.
  std::optional<uint32_t> IdentifierOf(std::string_view name) const;

  // The order table of `identifier`; that of locale 0 for an unknown one.
  const TOrderTable& OrderTable(uint32_t identifier) const;
  // The number and date conventions of `identifier`. Raises
  // TESSIL_CANNOTLOADLDDRV for an unknown identifier.
  TFormatSettings FormatSettings(uint32_t identifier) const;

 private:
  // Every locale compare looks its identifier up, so the index is an
  // open-addressing table kept at most a quarter full: a multiply, a shift
  // and mostly one probe.
  struct TSlot {
    uint32_t identifier = 0;
    const TDataLocale* locale = nullptr;
  };
  static constexpr uint32_t kHashMultiplier = 0x9E3779B1;  // 2^32 / golden ratio
  static constexpr unsigned kIdentifierBits = 32;

  // Fibonacci hashing: the top bits of the product spread neighbouring
  // identifiers (0x0407, 0x0807 ...) over the table.
  size_t SlotOf(uint32_t identifier) const {
    return static_cast<uint32_t>(identifier * kHashMultiplier) >> (kIdentifierBits - slot_bits_);
  }
  void BuildIndex();
  [[noreturn]] static void RaiseUnknown(uint32_t identifier);

  std::vector<std::unique_ptr<TDataLocale>> entries_;
  std::vector<TSlot> slots_;
  unsigned slot_bits_ = 0;
};

}  // namespace tessil
