/*
 * Generates the demo's help-desk rows from a seed without keeping any per-row state. Draw hashes
 * the seed, the row index and a salt into a 32-bit number, so each row can be made on its own and
 * in any order, and the same seed and row count give the same rows. Title, Keywords and Uid build
 * text from the word lists and draws. Row gathers every column, spreads insert dates over a fixed
 * span in index order, and empties or resets some values.
 */
#include "tools/sample/sample_rows.h"

#include <array>
#include <cstdio>
#include <string>

#include "expr/text_forms.h"

namespace tessil {
namespace {

constexpr std::array<const char*, 24> kActions = {
    "How to",  "Cannot",    "Unable to",  "Error when", "Problem with", "Slow",
    "Failed",  "Resetting", "Setting up", "Updating",   "Configuring",  "Removing",
    "Missing", "Moving",    "Restoring",  "Checking",   "Sharing",      "Printing from",
    "Syncing", "Locked",    "Exporting",  "Importing",  "Renaming",     "Migrating"};
constexpr std::array<const char*, 40> kSubjects = {
    "printer", "network", "password", "login",    "email",   "backup",  "install",  "update",
    "driver",  "license", "server",   "database", "report",  "invoice", "export",   "import",
    "crash",   "timeout", "screen",   "keyboard", "mouse",   "scanner", "firewall", "proxy",
    "browser", "upgrade", "setup",    "config",   "account", "profile", "sync",     "cloud",
    "mobile",  "tablet",  "laptop",   "monitor",  "storage", "memory",  "battery",  "wireless"};
constexpr std::array<const char*, 12> kPlaces = {
    "on Windows",    "after restart", "in the office", "over VPN", "for new users", "at startup",
    "on the laptop", "in the branch", "after update",  "on Linux", "from home",     "in the cloud"};

constexpr const char* kFirstDate = "2010-01-01";
constexpr const char* kLastDate = "2025-01-01";
constexpr uint32_t kMaxEditDays = 400;
constexpr uint32_t kProducts = 40;
constexpr uint32_t kPriorities = 5;
constexpr uint32_t kUsers = 250;
constexpr uint32_t kCategories = 60;

// Salts: one per value drawn for a row, so that the values are unrelated.
enum TSalt : uint32_t {
  kSaltAction = 1,
  kSaltSubject,
  kSaltSecondSubject,
  kSaltPlace,
  kSaltKeywordCount,
  kSaltKeyword,
  kSaltUid = 20,
  kSaltCategories = 30,
  kSaltReference,
  kSaltApprove,
  kSaltProduct,
  kSaltTime,
  kSaltEdit,
  kSaltPriority,
  kSaltUser,
  kSaltRecycle,
  kSaltNulls,
};

template <size_t N>
const char* Pick(const std::array<const char*, N>& words, uint32_t draw) {
  return words[draw % N];
}

// True for about `percent` of the draws.
bool Chance(uint32_t draw, uint32_t percent) {
  // Only the draw's last two decimal digits count: a percent of 40 is true for 0 to 39.
  return draw % 100 < percent;
}

}  // namespace

uint32_t TSampleRows::Draw(uint32_t i, uint32_t salt) const {
  // The seed fills the high 32 bits and the index the low ones, so each pair gives its own input;
  // the shifts and multiplications that follow mix it, and bits 16 to 47 are returned.
  uint64_t value =
      (uint64_t(seed_) << 32 | i) * 0x9e3779b97f4a7c15ull + salt * 0xbf58476d1ce4e5b9ull;
  value ^= value >> 31;
  value *= 0x94d049bb133111ebull;
  value ^= value >> 29;
  return uint32_t(value >> 16);
}

std::string TSampleRows::Title(uint32_t i) const {
  std::string title = Pick(kActions, Draw(i, kSaltAction));
  title += ' ';
  title += Pick(kSubjects, Draw(i, kSaltSubject));
  if (Chance(Draw(i, kSaltSecondSubject), 40)) {
    title += " and ";
    // One draw both decides and picks: its last two decimal digits give the 40 % chance and the
    // rest selects the word. Draw 1,234,521 ends in 21, below 40, and 12,345 % 40 = 25 picks
    // "upgrade". The second subject may repeat the first.
    title += Pick(kSubjects, Draw(i, kSaltSecondSubject) / 100);
  }
  if (Chance(Draw(i, kSaltPlace), 60)) {
    title += ' ';
    title += Pick(kPlaces, Draw(i, kSaltPlace) / 100);
  }
  return title;
}

std::string TSampleRows::Keywords(uint32_t i) const {
  // A row gets two to five keywords; each has its own salt, and the words may repeat.
  const uint32_t count = 2 + Draw(i, kSaltKeywordCount) % 4;
  std::string keywords;
  for (uint32_t word = 0; word < count; ++word) {
    if (word > 0) keywords += ' ';
    keywords += Pick(kSubjects, Draw(i, kSaltKeyword + word));
  }
  return keywords;
}

std::string TSampleRows::Uid(uint32_t i) const {
  char text[40];
  // 38 characters plus the terminator fit in 40; the last group joins 4 and 8 hex digits.
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%04X%08X}", Draw(i, kSaltUid),
                Draw(i, kSaltUid + 1) & 0xffff, Draw(i, kSaltUid + 2) & 0xffff,
                Draw(i, kSaltUid + 3) & 0xffff, Draw(i, kSaltUid + 4) & 0xffff,
                Draw(i, kSaltUid + 5));
  return text;
}

TTopicRow TSampleRows::Row(uint32_t i, uint32_t rows) const {
  // These values are computed on the first call and shared by every TSampleRows.
  static const double first = TextToTimestamp(kFirstDate);
  static const double span = TextToTimestamp(kLastDate) - first;
  // Spread over the span in ID order, give or take a day: dates grow with
  // the ID, as those of a real help desk do.
  const double insert =
      first + span * i / (rows == 0 ? 1 : rows) + double(Draw(i, kSaltTime) % 86'400) * 1000.0;
  const uint32_t nulls = Draw(i, kSaltNulls);
  TTopicRow row{
      .id = int32_t(i + 1),
      .categories = std::to_string(1 + Draw(i, kSaltCategories) % kCategories),
      .uid = Uid(i),
      .approve = Chance(Draw(i, kSaltApprove), 85),
      .title = Title(i),
      .reference = "KB-" + std::to_string(100'000 + Draw(i, kSaltReference) % 900'000),
      .product = int16_t(1 + Draw(i, kSaltProduct) % kProducts),
      .insert_date = insert,
      .edit_date = insert + double(Draw(i, kSaltEdit) % kMaxEditDays) * double(kMillisecondsPerDay),
      .keywords = Keywords(i),
      .priority = int16_t(1 + Draw(i, kSaltPriority) % kPriorities),
      .user = int16_t(1 + Draw(i, kSaltUser) % kUsers),
      .recycle_bin = Chance(Draw(i, kSaltRecycle), 2)};
  // Each clear reads a different pair of decimal digits of one draw: the last two, then those
  // above 100, 10,000 and 1,000,000.
  if (Chance(nulls, 10)) row.categories.clear();
  if (Chance(nulls / 100, 30)) row.reference.clear();
  if (Chance(nulls / 10'000, 5)) row.keywords.clear();
  if (Chance(nulls / 1'000'000, 25)) row.edit_date.reset();
  return row;
}

}  // namespace tessil
