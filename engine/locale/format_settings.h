// TFormatSettings: the number and date conventions that text conversions use
// (separators, formats, currency, month and day names), filled from a locale.
//
// Conversion settings are kept per thread: each thread starts with those of
// locale 0, and SaveFormatSettings / RestoreFormatSettings (or the scope
// guard below) swap them around a conversion that must run under a table's
// locale. Keeping them per thread means such a swap never changes the
// conversions that another thread runs at the same time.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tessil {

inline constexpr size_t kMonthCount = 12;
inline constexpr size_t kDayCount = 7;

struct TFormatSettings {
  std::string currency_string;
  // Windows-style position codes: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  uint8_t currency_format = 0;
  // Windows-style codes 0..15: 0 "($1)", 1 "-$1", 2 "$-1", ... 15 "(1 $)".
  uint8_t negative_currency_format = 0;
  std::string thousand_separator;
  std::string decimal_separator;
  uint8_t currency_decimals = 0;
  std::string date_separator;
  std::string short_date_format;  // letters d, M, y as in "M/d/yyyy"
  std::string long_date_format;
  std::string time_separator;
  std::string time_am_string;
  std::string time_pm_string;
  std::string short_time_format;  // hour part, ":mm", then " AMPM" for a 12-hour clock
  std::string long_time_format;
  std::array<std::string, kMonthCount> short_month_names;
  std::array<std::string, kMonthCount> long_month_names;
  std::array<std::string, kDayCount> short_day_names;  // Sunday first
  std::array<std::string, kDayCount> long_day_names;

  bool operator==(const TFormatSettings&) const = default;
};

// The fixed settings of locale 0 ("yyyy-mm-dd", "." decimals, English names).
TFormatSettings AnsiFormatSettings();
// What a real locale starts from before ICU fills in what it knows ("$",
// "M/d/yyyy", English names ...).
TFormatSettings DefaultLocaleFormatSettings();

// Copies the calling thread's conversion settings into `settings`.
void SaveFormatSettings(TFormatSettings& settings);
// Makes `settings` the calling thread's conversion settings.
void RestoreFormatSettings(const TFormatSettings& settings);
// The calling thread's conversion settings, read by text conversions.
const TFormatSettings& CurrentFormatSettings();

// Runs a conversion under other settings: applies `settings` to the calling
// thread and puts the previous ones back when the scope ends.
class TFormatSettingsScope {
 public:
  explicit TFormatSettingsScope(const TFormatSettings& settings);
  ~TFormatSettingsScope();
  TFormatSettingsScope(const TFormatSettingsScope&) = delete;
  TFormatSettingsScope& operator=(const TFormatSettingsScope&) = delete;

 private:
  TFormatSettings saved_;
};

}  // namespace tessil
