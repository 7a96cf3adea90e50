// CompareStrings on short keys, the comparison every string index makes,
// side by side with what it wraps: under locale 0 beside memcmp, under a real
// locale beside a bare ucol_strcollUTF8 call on a collator set up the same
// way, case-sensitive and not. Prints one ratio line per pair at the end.
#include <benchmark/benchmark.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/locale/collation.h"

namespace tessil {
namespace {

// Locale 0 sorts by bytes and is checked against memcmp; kEnglish is the locale number given to
// CompareStrings, and kEnglishIcuLocale is the ICU name the bare collator opens for it.
constexpr uint32_t kAnsi = 0;
constexpr uint32_t kEnglish = 0x0409;
constexpr const char* kEnglishIcuLocale = "en_US";
constexpr size_t kPairCount = 1024;
constexpr size_t kMinKeyLength = 4;
constexpr size_t kMaxKeyLength = 12;
// A fixed seed makes every run compare the same pairs.
constexpr unsigned kSeed = 20240501;
constexpr int kLetters = 26;

using TKeyPair = std::pair<std::string, std::string>;

// Neighbouring index keys: equal up to one letter, which differs in itself or
// only in its case.
std::vector<TKeyPair> MakeKeyPairs() {
  std::mt19937 random(kSeed);
  std::uniform_int_distribution<size_t> length(kMinKeyLength, kMaxKeyLength);
  std::uniform_int_distribution<int> letter(0, kLetters - 1);
  std::vector<TKeyPair> pairs;
  for (size_t i = 0; i < kPairCount; ++i) {
    std::string key(length(random), ' ');
    for (char& c : key)
      c = static_cast<char>('a' + letter(random));
    std::string neighbour = key;
    // The position is always valid because keys are at least 4 letters long.
    char& changed = neighbour[random() % key.size()];
    // Even pairs uppercase one letter, so "abcd" at position 2 becomes "abCd", which differs only
    // in case; odd pairs draw a fresh letter, which may repeat the old one and give an equal pair.
    changed = i % 2 == 0 ? static_cast<char>(changed - 'a' + 'A')
                         : static_cast<char>('a' + letter(random));
    pairs.emplace_back(std::move(key), std::move(neighbour));
  }
  return pairs;
}

const std::vector<TKeyPair>& KeyPairs() {
  // Built once on first use and shared by every benchmark and by SameOrders.
  static const std::vector<TKeyPair> pairs = MakeKeyPairs();
  return pairs;
}

struct TCollatorCloser {
  void operator()(UCollator* collator) const { ucol_close(collator); }
};
using TBareCollator = std::unique_ptr<UCollator, TCollatorCloser>;

// Opened by hand the way the engine opens the collators of a locale.
TBareCollator OpenBareCollator(bool case_insensitive) {
  UErrorCode status = U_ZERO_ERROR;
  TBareCollator collator(ucol_open(kEnglishIcuLocale, &status));
  // Primary strength compares base letters only; switching case level on adds case as a
  // difference, which gives the case-sensitive collator.
  ucol_setStrength(collator.get(), UCOL_PRIMARY);
  if (!case_insensitive) ucol_setAttribute(collator.get(), UCOL_CASE_LEVEL, UCOL_ON, &status);
  return collator;
}

// Compares the common prefix and lets the shorter key sort first when that prefix is equal: "ab"
// against "abc" gives 2 - 3 = -1.
int Memcmp(const std::string& a, const std::string& b) {
  const int result = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  return result != 0 ? result : static_cast<int>(a.size()) - static_cast<int>(b.size());
}

// ucol_strcollUTF8 returns -1, 0 or 1, so SameOrders can compare its result directly with
// CompareStrings.
int BareCollate(const UCollator& collator, const std::string& a, const std::string& b) {
  UErrorCode status = U_ZERO_ERROR;
  return ucol_strcollUTF8(&collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                          static_cast<int32_t>(b.size()), &status);
}

template <typename Compare>
void RunPairs(benchmark::State& state, Compare compare) {
  const std::vector<TKeyPair>& pairs = KeyPairs();
  size_t i = 0;
  for (auto _ : state) {
    // Cycles through the pairs, so iteration 1024 uses pair 0 again.
    const TKeyPair& pair = pairs[i++ % kPairCount];
    benchmark::DoNotOptimize(compare(pair.first, pair.second));
  }
  state.SetItemsProcessed(state.iterations());
}

void Tessil(benchmark::State& state, uint32_t locale, bool case_insensitive) {
  RunPairs(state, [&](const std::string& a, const std::string& b) {
    return CompareStrings(locale, a, b, case_insensitive);
  });
}

void MemcmpReference(benchmark::State& state) {
  RunPairs(state, Memcmp);
}

void IcuReference(benchmark::State& state, bool case_insensitive) {
  const TBareCollator collator = OpenBareCollator(case_insensitive);
  RunPairs(state, [&](const std::string& a, const std::string& b) {
    return BareCollate(*collator, a, b);
  });
}

// memcmp gives a result of any size, such as 32 for 'a' against 'A'; Sign maps it to 1, to match
// CompareStrings' -1, 0 or 1.
int Sign(int value) {
  return (value > 0) - (value < 0);
}

// Each side must order the keys as its reference does, or the timing means
// nothing. (Case-insensitive locale 0 has no byte-exact reference.)
bool SameOrders() {
  const TBareCollator sensitive = OpenBareCollator(false);
  const TBareCollator insensitive = OpenBareCollator(true);
  return std::all_of(KeyPairs().begin(), KeyPairs().end(), [&](const TKeyPair& pair) {
    const auto& [a, b] = pair;
    // CompareStrings must give exactly -1, 0 or 1 to pass, because it is compared for equality
    // with signed references.
    return CompareStrings(kAnsi, a, b) == Sign(Memcmp(a, b)) &&
           CompareStrings(kEnglish, a, b) == BareCollate(*sensitive, a, b) &&
           CompareStrings(kEnglish, a, b, true) == BareCollate(*insensitive, a, b);
  });
}

}  // namespace
}  // namespace tessil

int main(int argc, char** argv) {
  using namespace tessil;
  // Stops before any timing, so that no ratio is printed for comparisons that disagree.
  if (!SameOrders()) {
    std::fprintf(stderr, "CompareStrings orders keys unlike its reference; not measuring.\n");
    return 1;
  }
  // These names must match those given to PrintRatio below, or that ratio line is skipped.
  benchmark::RegisterBenchmark("ansi_case_sensitive/tessil", Tessil, kAnsi, false);
  benchmark::RegisterBenchmark("ansi_case_insensitive/tessil", Tessil, kAnsi, true);
  benchmark::RegisterBenchmark("ansi/memcmp", MemcmpReference);
  benchmark::RegisterBenchmark("english_case_sensitive/tessil", Tessil, kEnglish, false);
  benchmark::RegisterBenchmark("english_case_sensitive/icu", IcuReference, false);
  benchmark::RegisterBenchmark("english_case_insensitive/tessil", Tessil, kEnglish, true);
  benchmark::RegisterBenchmark("english_case_insensitive/icu", IcuReference, true);
  // Initialize runs after registration and takes its own flags, such as filters, from the command
  // line.
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nShort keys (4 to 12 letters), CompareStrings against the bare call:\n");
  // PrintRatio prints nothing for a pair when a filter left either run out.
  reporter.PrintRatio("Locale 0, case-sensitive vs memcmp", "ansi_case_sensitive/tessil",
                      "ansi/memcmp");
  reporter.PrintRatio("Locale 0, case-insensitive vs memcmp", "ansi_case_insensitive/tessil",
                      "ansi/memcmp");
  reporter.PrintRatio("English, case-sensitive vs ucol_strcollUTF8",
                      "english_case_sensitive/tessil", "english_case_sensitive/icu");
  reporter.PrintRatio("English, case-insensitive vs ucol_strcollUTF8",
                      "english_case_insensitive/tessil", "english_case_insensitive/icu");
  benchmark::Shutdown();
  return 0;
}
