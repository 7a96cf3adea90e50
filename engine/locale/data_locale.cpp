#include "engine/locale/data_locale.h"

#include <algorithm>
#include <cassert>
#include <numeric>
#include <utility>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"

namespace tessil {
namespace {

// Codes below this one are control characters that keep their own places in
// an order table.
constexpr uint8_t kFirstOrderedCode = 31;

[[noreturn]] void RaiseLocaleUnavailable(const std::string& icu_locale) {
  TDataEngine::Instance().RaiseError(TESSIL_CANNOTLOADLDDRV, {.detail = icu_locale});
}

}  // namespace

TDataLocale::TDataLocale(uint32_t identifier, std::string name, std::string short_name,
                         std::string icu_locale)
    : identifier_(identifier),
      name_(std::move(name)),
      short_name_(std::move(short_name)),
      icu_locale_(std::move(icu_locale)) {}

// Primary strength ignores accents and case; the case level brings case back
// without bringing accents back. Punctuation stays significant (ICU's
// non-ignorable default), as a string sort wants.
TCollatorHandle TDataLocale::OpenCollator(bool case_insensitive) const {
  assert(identifier_ != kAnsiLocale && "Invariant: locale 0 compares bytes");
  UErrorCode status = U_ZERO_ERROR;
  TCollatorHandle collator(ucol_open(icu_locale_.c_str(), &status));
  if (U_FAILURE(status)) RaiseLocaleUnavailable(icu_locale_);
  ucol_setStrength(collator.get(), UCOL_PRIMARY);
  if (!case_insensitive) ucol_setAttribute(collator.get(), UCOL_CASE_LEVEL, UCOL_ON, &status);
  if (U_FAILURE(status)) RaiseLocaleUnavailable(icu_locale_);
  return collator;
}

const UCaseMap& TDataLocale::CaseMap() const {
  return case_map_.Get([&] {
    assert(identifier_ != kAnsiLocale && "Invariant: locale 0 maps ASCII only");
    UErrorCode status = U_ZERO_ERROR;
    TCaseMapHandle case_map(ucasemap_open(icu_locale_.c_str(), 0, &status));
    if (U_FAILURE(status)) RaiseLocaleUnavailable(icu_locale_);
    return case_map;
  });
}

const TOrderTable& TDataLocale::OrderTable() const {
  return order_table_.Get([&] { return BuildOrderTable(); });
}

// In UTF-8 the codes 128..255 are never characters on their own: the
// collator reads a lone one as U+FFFD, which sorts above every ordinary
// character, so they end the table in code order.
std::unique_ptr<TOrderTable> TDataLocale::BuildOrderTable() const {
  auto table = std::make_unique<TOrderTable>();
  std::iota(table->begin(), table->end(), uint8_t{0});
  if (identifier_ == kAnsiLocale) return table;
  const UCollator& collator = Collator(false);
  std::stable_sort(table->begin() + kFirstOrderedCode, table->end(), [&](uint8_t a, uint8_t b) {
    const char first = static_cast<char>(a);
    const char second = static_cast<char>(b);
    UErrorCode status = U_ZERO_ERROR;
    return ucol_strcollUTF8(&collator, &first, 1, &second, 1, &status) == UCOL_LESS;
  });
  return table;
}

}  // namespace tessil
