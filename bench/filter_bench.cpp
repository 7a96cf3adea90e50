// Cursor filters against SQLite, in one run, on the demo's table "Topic" of
// 1,000,000 rows (13 columns; Keywords four words of a help desk's
// vocabulary, InsertDate one row a minute), plain on both sides (ours is
// not encrypted here, so that the cipher does not blur what the filters
// cost), with the same page-cache budget on both sides (SQLite's default,
// 2 MB). Both sides have an index on CategoriesID, one on InsertDate and a
// text index on Keywords (SQLite's an FTS5 table). Each pair counts the rows
// of one condition: ours by a filter added to a cursor, activated, counted
// and dropped, SQLite's by SELECT count(*) ... WHERE:
//  - an equality on the indexed CategoriesID;
//  - a week of the indexed InsertDate (BETWEEN);
//  - LIKE '%99%' on the unindexed Title, which reads every row;
//  - the equality AND the LIKE: the index narrows what is evaluated;
//  - a text search for one word and for two (skipped when SQLite has no
//    FTS5).
// Both sides must count the same rows for every pair; the run stops at the
// first pair where they do not. The tables are built at every run and
// removed at its end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/filter_sides.h"
#include "bench/ratio_reporter.h"
#include "bench/topic_table.h"
#include "engine/core/data_engine.h"
#include "expr/text_forms.h"

namespace tessil {
namespace {

constexpr int kRounds = 3;
constexpr const char* kWeekStart = "2021-03-01";
constexpr const char* kWeekEnd = "2021-03-08";

struct TFilterPair {
  std::string name;    // of the pair's runs, "<name>/tessil" and "<name>/sqlite"
  std::string what;    // of its ratio line
  std::string filter;  // our condition
  std::string query;   // SQLite's SELECT count(*)
};

std::string CountQuery(const std::string& table, const std::string& condition) {
  return "SELECT count(*) FROM " + table + " WHERE " + condition;
}

// The same condition for both sides.
TFilterPair SamePair(std::string name, std::string what, const std::string& condition) {
  return {std::move(name), std::move(what), condition, CountQuery("Topic", condition)};
}

TFilterPair DatePair() {
  const std::string ours = std::string("InsertDate BETWEEN CAST('") + kWeekStart +
                           "' AS TIMESTAMP) AND CAST('" + kWeekEnd + "' AS TIMESTAMP)";
  // SQLite holds InsertDate as the milliseconds our Timestamp stores.
  const std::string sqlite = "InsertDate BETWEEN " +
                             std::to_string(int64_t(TextToTimestamp(kWeekStart))) + " AND " +
                             std::to_string(int64_t(TextToTimestamp(kWeekEnd)));
  return {"date_range", "count, indexed date range vs SQLite", ours, CountQuery("Topic", sqlite)};
}

TFilterPair TextPair(std::string name, std::string what, const std::string& words) {
  return {std::move(name), std::move(what), "TEXTSEARCH('" + words + "' IN Keywords)",
          CountQuery(kSqliteTextTable, std::string(kSqliteTextTable) + " MATCH '" + words + "'")};
}

std::vector<TFilterPair> FilterPairs(bool with_text_search) {
  std::vector<TFilterPair> pairs = {
      SamePair("equal_string", "count, indexed string equality vs SQLite", "CategoriesID = '7,3'"),
      DatePair(),
      SamePair("like_unindexed", "count, LIKE '%99%' unindexed vs SQLite", "Title LIKE '%99%'"),
      SamePair("and_mixed", "count, indexed AND unindexed vs SQLite",
               "CategoriesID = '7,3' AND Title LIKE '%99%'")};
  if (with_text_search) {
    pairs.push_back(TextPair("text_one_word", "count, text search one word vs SQLite", "printer"));
    pairs.push_back(
        TextPair("text_two_words", "count, text search two words vs SQLite", "printer network"));
  }
  return pairs;
}

// Prints both sides' count of every pair; false at the first pair whose
// counts differ.
bool SameCounts(const std::vector<TFilterPair>& pairs) {
  TTessilCounter ours;
  TSqliteCounter sqlite;
  for (const TFilterPair& pair : pairs) {
    const int64_t our_count = ours.Count(pair.filter);
    const int64_t sqlite_count = sqlite.Count(pair.query);
    std::printf("%-16s rows counted: tessil %lld, sqlite %lld\n", pair.name.c_str(),
                static_cast<long long>(our_count), static_cast<long long>(sqlite_count));
    if (our_count != sqlite_count) {
      std::fprintf(stderr, "%s: the filter \"%s\" counts %lld rows, SQLite %lld\n",
                   pair.name.c_str(), pair.filter.c_str(), static_cast<long long>(our_count),
                   static_cast<long long>(sqlite_count));
      return false;
    }
  }
  std::printf("\n");
  return true;
}

template <typename TCounter>
std::function<void(benchmark::State&)> CountRun(const std::string& text) {
  return [&text](benchmark::State& state) {
    TCounter counter;
    for (auto _ : state)
      benchmark::DoNotOptimize(counter.Count(text));
  };
}

void RunAndReport(int& argc, char** argv, const std::vector<TFilterPair>& pairs) {
  std::vector<std::string> names;
  names.reserve(2 * pairs.size());
  std::vector<std::pair<const char*, std::function<void(benchmark::State&)>>> runs;
  for (const TFilterPair& pair : pairs) {
    names.push_back(pair.name + "/tessil");
    runs.emplace_back(names.back().c_str(), CountRun<TTessilCounter>(pair.filter));
    names.push_back(pair.name + "/sqlite");
    runs.emplace_back(names.back().c_str(), CountRun<TSqliteCounter>(pair.query));
  }
  TRatioReporter reporter;
  reporter.RunRounds(argc, argv, runs, kRounds);
  for (const TFilterPair& pair : pairs)
    reporter.PrintRoundsRatio(pair.what, pair.name + "/tessil", pair.name + "/sqlite", 1.0);
}

}  // namespace
}  // namespace tessil

int main(int argc, char** argv) {
  using namespace tessil;
  TDataEngine::Instance().Start();
  SetTopicCacheBudget();
  const bool with_text_search = BuildFilterTables();
  if (!with_text_search) {
    std::printf("SQLite here has no FTS5: the text-search pairs are skipped\n");
  }
  const std::vector<TFilterPair> pairs = FilterPairs(with_text_search);
  const bool same = SameCounts(pairs);
  if (same) RunAndReport(argc, argv, pairs);
  TDataEngine::Instance().Stop();
  RemoveFilterTables();
  return same ? 0 : 1;
}
