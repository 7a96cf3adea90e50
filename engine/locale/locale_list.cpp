/*
 * Builds the locale list. It keeps one entry for each Windows-style identifier that ICU's
 * available locales map to and back from, each named in English and given a Windows-style short
 * name. The entries are sorted by name, a German phonebook entry follows German, and the built-in
 * entry 0 goes first. BuildIndex then fills slots_, a linear-probing table from identifier to
 * entry, while IdentifierOf scans the entries by name.
 */
#include "engine/locale/locale_list.h"

#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/locale/locale_formats.h"

namespace tessil {
namespace {

constexpr const char* kAnsiName = "ANSI Standard";
constexpr const char* kAnsiShortName = "ANSI";
constexpr const char* kPhoneBookName = "German (German Phone Book)";
constexpr const char* kPhoneBookShortName = "DEP";
constexpr const char* kPhoneBookCollation = "@collation=phonebook";
constexpr const char* kDisplayLanguage = "en";
constexpr size_t kShortNameLength = 3;
// An identifier holds a primary language (low 10 bits) and a sub-language.
constexpr uint32_t kSubLanguageShift = 10;
constexpr size_t kSlotsPerEntry = 4;

struct TLocaleIdentity {
  uint32_t identifier;
  std::string name;
  std::string short_name;
  std::string icu_locale;
};

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

std::string Maximized(const char* locale) {
  char maximized[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_addLikelySubtags(locale, maximized, ULOC_FULLNAME_CAPACITY, &status);
  return U_FAILURE(status) ? std::string() : std::string(maximized);
}

// ICU gives the identifier of a language to many of its regional locales
// that have none of their own; only the locale that the identifier leads
// back to is meant by it. Identifiers without a sub-language name a language
// (or the invariant locale), not a locale.
bool IsLocaleOf(const char* locale, uint32_t identifier) {
  // This also rejects identifier 0, which uloc_getLCID returns for a locale without an identifier.
  if ((identifier >> kSubLanguageShift) == 0) return false;
  char back[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLocaleForLCID(identifier, back, ULOC_FULLNAME_CAPACITY, &status);
  // Comparing the likely-subtag forms lets two spellings of one locale match, such as one with a
  // script and one without.
  return U_SUCCESS(status) && Maximized(back) == Maximized(locale);
}

std::string DisplayName(const char* locale) {
  return ReadIcuUtf8([&](UChar* buffer, int32_t capacity, UErrorCode* status) {
    return uloc_getDisplayName(locale, kDisplayLanguage, buffer, capacity, status);
  });
}

// The initial of the region's code, or of its English name for a numeric
// code ("419" is Latin America).
char RegionInitial(const char* locale, const char* region) {
  if (std::isalpha(static_cast<unsigned char>(region[0]))) return region[0];
  const std::string name = ReadIcuUtf8([&](UChar* buffer, int32_t capacity, UErrorCode* status) {
    return uloc_getDisplayCountry(locale, kDisplayLanguage, buffer, capacity, status);
  });
  return name.empty() ? region[0] : name[0];
}

// The Windows-style abbreviation: the region's three-letter code when it
// begins with the language's letters ("DEU", "FRA"), else the language's two
// letters and the region's initial ("ENU", "DEA"). Empty without a region.
std::string ShortNameOf(const char* locale) {
  char language[ULOC_LANG_CAPACITY] = {};
  char region[ULOC_COUNTRY_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLanguage(locale, language, ULOC_LANG_CAPACITY, &status);
  uloc_getCountry(locale, region, ULOC_COUNTRY_CAPACITY, &status);
  const std::string_view language_code(language);
  // The language and region calls share status, so a failure of either gives no short name, and
  // IcuLocales then skips the locale.
  if (U_FAILURE(status) || language_code.size() < 2 || region[0] == '\0') return {};
  const std::string initials = Upper(language_code.substr(0, 2));
  const std::string region3 = Upper(uloc_getISO3Country(locale));
  // Example: fr_FR gives "FRA". For de_AT the ISO3 code "AUT" does not start with "DE", so "DE"
  // plus "A" makes "DEA".
  if (region3.size() == kShortNameLength && region3.starts_with(initials)) return region3;
  return initials + Upper(std::string(1, RegionInitial(locale, region)));
}

std::vector<TLocaleIdentity> IcuLocales() {
  std::vector<TLocaleIdentity> locales;
  std::set<uint32_t> seen;
  const int32_t count = uloc_countAvailable();
  for (int32_t i = 0; i < count; ++i) {
    const char* locale = uloc_getAvailable(i);
    const uint32_t identifier = uloc_getLCID(locale);
    if (!IsLocaleOf(locale, identifier)) continue;
    std::string short_name = ShortNameOf(locale);
    // The identifier is marked seen only after the short name passes. For an identifier met twice,
    // the first usable locale in ICU's order keeps it.
    if (short_name.empty() || !seen.insert(identifier).second) continue;
    locales.push_back({identifier, DisplayName(locale), std::move(short_name), locale});
    // The phonebook entry is the accepted German locale's ICU name plus the collation keyword,
    // placed right after it.
    if (identifier == kGermanLocale) {
      locales.push_back({kGermanPhoneBookLocale, kPhoneBookName, kPhoneBookShortName,
                         std::string(locale) + kPhoneBookCollation});
    }
  }
  return locales;
}

// Names sort with ICU's root collation, case-sensitive.
void SortByName(std::vector<TLocaleIdentity>& locales) {
  UErrorCode status = U_ZERO_ERROR;
  const TCollatorHandle collator(ucol_open("", &status));
  // Without a root collator the list stays in ICU's order.
  if (U_FAILURE(status)) return;
  // stable_sort keeps ICU's order among equal names.
  std::stable_sort(locales.begin(), locales.end(), [&](const auto& a, const auto& b) {
    UErrorCode compare_status = U_ZERO_ERROR;
    return ucol_strcollUTF8(collator.get(), a.name.data(), IcuLength(a.name.size()), b.name.data(),
                            IcuLength(b.name.size()), &compare_status) == UCOL_LESS;
  });
}

bool SameNameIgnoringCase(std::string_view first, std::string_view second) {
  const std::u16string a = ToUtf16(first);
  const std::u16string b = ToUtf16(second);
  UErrorCode status = U_ZERO_ERROR;
  // u_strCaseCompare returns 0 for texts equal after case folding; a failed call also counts as
  // different.
  return u_strCaseCompare(a.data(), IcuLength(a.size()), b.data(), IcuLength(b.size()),
                          U_FOLD_CASE_DEFAULT, &status) == 0 &&
         U_SUCCESS(status);
}

}  // namespace

TLocaleList::TLocaleList() {
  std::vector<TLocaleIdentity> locales = IcuLocales();
  SortByName(locales);
  // The built-in entry is inserted after sorting, so it is always entries_.front(), which
  // OrderTable falls back to.
  locales.insert(locales.begin(), {kAnsiLocale, kAnsiName, kAnsiShortName, ""});
  for (TLocaleIdentity& locale : locales) {
    entries_.push_back(std::make_unique<TDataLocale>(locale.identifier, std::move(locale.name),
                                                     std::move(locale.short_name),
                                                     std::move(locale.icu_locale)));
  }
  BuildIndex();
}

void TLocaleList::BuildIndex() {
  // Grows slot_bits_ until there are at least four slots per entry. The size is a power of two, so
  // the mask below wraps probes. Example: from slot_bits_ 0, 300 entries need 1200 slots, which
  // gives 2048 (11 bits).
  while ((size_t{1} << slot_bits_) < entries_.size() * kSlotsPerEntry)
    ++slot_bits_;
  slots_.assign(size_t{1} << slot_bits_, TSlot{});
  for (const auto& entry : entries_) {
    size_t slot = SlotOf(entry->Identifier());
    // Linear probing moves from a taken slot to the next one. The table is at most a quarter full,
    // so a free slot is always reached.
    while (slots_[slot].locale != nullptr)
      slot = (slot + 1) & (slots_.size() - 1);
    slots_[slot] = {entry->Identifier(), entry.get()};
  }
}

void TLocaleList::RaiseUnknown(uint32_t identifier) {
  // Example detail: "locale 1234".
  TDataEngine::Instance().RaiseError(TESSIL_CANNOTLOADLDDRV,
                                     {.detail = "locale " + std::to_string(identifier)});
}

std::optional<uint32_t> TLocaleList::IdentifierOf(std::string_view name) const {
  for (const auto& entry : entries_) {
    // The first case-insensitive name match in list order wins.
    if (SameNameIgnoringCase(entry->Name(), name)) return entry->Identifier();
  }
  return std::nullopt;
}

const TOrderTable& TLocaleList::OrderTable(uint32_t identifier) const {
  const TDataLocale* locale = Find(identifier);
  // An unknown identifier gets entry 0's identity table instead of raising.
  return (locale ? *locale : *entries_.front()).OrderTable();
}

TFormatSettings TLocaleList::FormatSettings(uint32_t identifier) const {
  // Locale 0 has no ICU locale, so it gets the fixed preset. Other locales are read from ICU again
  // on every call, not cached.
  if (identifier == kAnsiLocale) return AnsiFormatSettings();
  return ReadLocaleFormats(Get(identifier).IcuLocale());
}

}  // namespace tessil
