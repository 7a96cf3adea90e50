/*
 * Checks the number, currency, date and time formats that the engine's locale list gives for a
 * locale id. Locale 0 yields a fixed set, real locales yield their own names and patterns, and an
 * unknown id raises TESSIL_CANNOTLOADLDDRV. The current settings belong to each thread. They are
 * swapped either by explicit save and restore calls or by a scope object that puts the earlier
 * settings back when it ends.
 */
#include "engine/locale/format_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/locale/locale_list.h"

namespace tessil {
namespace {

using ::testing::Property;
using ::testing::Throws;

constexpr uint32_t kUsEnglish = 0x0409;
constexpr uint32_t kGerman = 0x0407;
constexpr uint32_t kJapanese = 0x0411;
constexpr uint32_t kFinnish = 0x040B;

TFormatSettings SettingsOf(uint32_t locale) {
  // Every lookup goes through TDataEngine::Instance(), so all these tests share one engine's
  // locale list.
  return TDataEngine::Instance().Locales().FormatSettings(locale);
}

// Only the ends of the name arrays are sampled: index 0 is January or Sunday, indexes 11 and 6 are
// December and Saturday.
TEST(FormatSettings, LocaleZeroIsFixed) {
  const TFormatSettings settings = SettingsOf(0);
  EXPECT_EQ(settings.currency_string, "");
  EXPECT_EQ(settings.currency_format, 0);
  EXPECT_EQ(settings.negative_currency_format, 0);
  EXPECT_EQ(settings.thousand_separator, ",");
  EXPECT_EQ(settings.decimal_separator, ".");
  EXPECT_EQ(settings.currency_decimals, 2);
  EXPECT_EQ(settings.date_separator, "-");
  EXPECT_EQ(settings.short_date_format, "yyyy-mm-dd");
  EXPECT_EQ(settings.long_date_format, "dddd, mmmm dd, yyyy");
  EXPECT_EQ(settings.time_separator, ":");
  EXPECT_EQ(settings.short_time_format, "hh:mm AMPM");
  EXPECT_EQ(settings.long_time_format, "hh:mm:ss AMPM");
  EXPECT_EQ(settings.short_month_names[0], "Jan");
  EXPECT_EQ(settings.long_month_names[11], "December");
  EXPECT_EQ(settings.short_day_names[0], "Sun");
  EXPECT_EQ(settings.long_day_names[6], "Saturday");
}

TEST(FormatSettings, RealLocalesComeFromIcu) {
  struct Case {
    uint32_t locale;
    const char* currency;
    uint8_t currency_format;
    uint8_t negative_currency_format;
    const char* thousands;
    const char* decimal;
    uint8_t currency_decimals;
    const char* date_separator;
    const char* short_date;
    const char* long_date;
    const char* time_separator;
    const char* short_time;
    const char* long_time;
    const char* first_month;
    const char* first_day;
  };
  // Patterns use the engine's letters (d, M, yyyy, dddd, AMPM) in every locale, while month and
  // day names are in the locale's own language. currency_decimals differs too: 0 for kJapanese, 2
  // for the rest.
  const Case cases[] = {
      {kUsEnglish, "$", 0, 1, ",", ".", 2, "/", "M/d/yyyy", "dddd, MMMM d, yyyy", ":", "h:mm AMPM",
       "h:mm:ss AMPM", "January", "Sunday"},
      {kGerman, "\xE2\x82\xAC", 3, 8, ".", ",", 2, ".", "dd.MM.yyyy", "dddd, d. MMMM yyyy", ":",
       "hh:mm", "hh:mm:ss", "Januar", "Sonntag"},
      {kJapanese, "\xEF\xBF\xA5", 0, 1, ",", ".", 0, "/", "yyyy/MM/dd",
       "yyyy\xE5\xB9\xB4M\xE6\x9C\x88"
       "d\xE6\x97\xA5"
       "dddd",
       ":", "h:mm", "h:mm:ss", "1\xE6\x9C\x88", "\xE6\x97\xA5\xE6\x9B\x9C\xE6\x97\xA5"},
      {kFinnish, "\xE2\x82\xAC", 3, 8, "\xC2\xA0", ",", 2, ".", "d.M.yyyy", "dddd d. MMMM yyyy",
       ".", "h:mm", "h:mm:ss", "tammikuuta", "sunnuntaina"},
  };
  for (const Case& c : cases) {
    // Printed in hex so a failing case matches the locale constants above.
    SCOPED_TRACE(testing::Message() << "locale " << std::hex << c.locale);
    const TFormatSettings settings = SettingsOf(c.locale);
    EXPECT_EQ(settings.currency_string, c.currency);
    EXPECT_EQ(settings.currency_format, c.currency_format);
    EXPECT_EQ(settings.negative_currency_format, c.negative_currency_format);
    EXPECT_EQ(settings.thousand_separator, c.thousands);
    EXPECT_EQ(settings.decimal_separator, c.decimal);
    EXPECT_EQ(settings.currency_decimals, c.currency_decimals);
    EXPECT_EQ(settings.date_separator, c.date_separator);
    EXPECT_EQ(settings.short_date_format, c.short_date);
    EXPECT_EQ(settings.long_date_format, c.long_date);
    EXPECT_EQ(settings.time_separator, c.time_separator);
    EXPECT_EQ(settings.short_time_format, c.short_time);
    EXPECT_EQ(settings.long_time_format, c.long_time);
    EXPECT_EQ(settings.long_month_names[0], c.first_month);
    EXPECT_EQ(settings.long_day_names[0], c.first_day);
  }
}

TEST(FormatSettings, UnknownLocaleRaises) {
  EXPECT_THAT(
      [] { SettingsOf(0x12345); },
      Throws<ETESSILEngineError>(Property(&ETESSILEngineError::ErrorCode, TESSIL_CANNOTLOADLDDRV)));
}

TEST(FormatSettings, SaveAndRestoreAroundAConversion) {
  const TFormatSettings german = SettingsOf(kGerman);
  EXPECT_EQ(CurrentFormatSettings(), AnsiFormatSettings()) << "a thread starts with locale 0";
  TFormatSettings saved;
  // Copies this thread's current settings into saved, so that restoring saved later returns
  // exactly to what was in place before german was installed.
  SaveFormatSettings(saved);
  RestoreFormatSettings(german);
  EXPECT_EQ(CurrentFormatSettings().decimal_separator, ",");
  RestoreFormatSettings(saved);
  EXPECT_EQ(CurrentFormatSettings(), AnsiFormatSettings());
  {
    // Installs german for the scope's lifetime; when the scope ends the earlier settings come
    // back, which the check after the block confirms.
    TFormatSettingsScope scope(german);
    EXPECT_EQ(CurrentFormatSettings(), german);
    // Another thread converting at the same time keeps its own settings.
    std::string other_thread_separator;
    // The new thread starts from locale 0 and sees "." even though this thread has ",". Joining
    // before the check makes the other thread's write visible here.
    std::thread([&] { other_thread_separator = CurrentFormatSettings().decimal_separator; }).join();
    EXPECT_EQ(other_thread_separator, ".");
  }
  EXPECT_EQ(CurrentFormatSettings(), AnsiFormatSettings());
}

}  // namespace
}  // namespace tessil
