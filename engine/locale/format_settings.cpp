/*
 * Keeps one TFormatSettings per thread, built from locale 0's values the first time that thread
 * uses it, and builds the two English presets that locale 0 and real locales start from. Save,
 * Restore and CurrentFormatSettings all go through ThreadSettings. TFormatSettingsScope pairs a
 * save with a restore, so nested scopes unwind in reverse order.
 */
#include "engine/locale/format_settings.h"

namespace tessil {
namespace {

constexpr uint8_t kDefaultCurrencyDecimals = 2;

// The values in which locale 0 and the defaults of a real locale differ.
struct TLocaleDefaults {
  const char* currency;
  const char* date_separator;
  const char* short_date;
  const char* long_date;
  const char* short_time;
  const char* long_time;
};

constexpr TLocaleDefaults kAnsiDefaults = {
    "", "-", "yyyy-mm-dd", "dddd, mmmm dd, yyyy", "hh:mm AMPM", "hh:mm:ss AMPM"};
constexpr TLocaleDefaults kRealLocaleDefaults = {
    "$", "/", "M/d/yyyy", "dddd, MMMM dd, yyyy", "h:mm AMPM", "h:mm:ss AMPM"};

// Built by initialization rather than assignment: GCC 12 at -O3 warns
// wrongly about assigning string literals to std::string members.
TFormatSettings EnglishFormatSettings(const TLocaleDefaults& defaults) {
  // Designated initializers must follow the member order of TFormatSettings. currency_format and
  // negative_currency_format are left out, so both keep their default 0 in both presets.
  return TFormatSettings{
      .currency_string = defaults.currency,
      .thousand_separator = ",",
      .decimal_separator = ".",
      .currency_decimals = kDefaultCurrencyDecimals,
      .date_separator = defaults.date_separator,
      .short_date_format = defaults.short_date,
      .long_date_format = defaults.long_date,
      .time_separator = ":",
      .time_am_string = "AM",
      .time_pm_string = "PM",
      .short_time_format = defaults.short_time,
      .long_time_format = defaults.long_time,
      .short_month_names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct",
                            "Nov", "Dec"},
      .long_month_names = {"January", "February", "March", "April", "May", "June", "July", "August",
                           "September", "October", "November", "December"},
      .short_day_names = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
      .long_day_names = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                         "Saturday"},
  };
}

TFormatSettings& ThreadSettings() {
  // Built once per thread, on that thread's first call, so a thread that never asks for settings
  // never builds any.
  thread_local TFormatSettings settings = AnsiFormatSettings();
  return settings;
}

}  // namespace

TFormatSettings AnsiFormatSettings() {
  return EnglishFormatSettings(kAnsiDefaults);
}

TFormatSettings DefaultLocaleFormatSettings() {
  return EnglishFormatSettings(kRealLocaleDefaults);
}

void SaveFormatSettings(TFormatSettings& settings) {
  settings = ThreadSettings();
}

void RestoreFormatSettings(const TFormatSettings& settings) {
  ThreadSettings() = settings;
}

const TFormatSettings& CurrentFormatSettings() {
  return ThreadSettings();
}

// saved_ starts default-constructed and is overwritten with the thread's current settings before
// the new ones are applied; the destructor puts those saved values back.
TFormatSettingsScope::TFormatSettingsScope(const TFormatSettings& settings) {
  SaveFormatSettings(saved_);
  RestoreFormatSettings(settings);
}

TFormatSettingsScope::~TFormatSettingsScope() {
  RestoreFormatSettings(saved_);
}

}  // namespace tessil
