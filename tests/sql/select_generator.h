// The conditions of the differential tests against SQLite: generated over
// the tables of select_differential_support.h, on the common ground of the
// two dialects (select_differential_test.cpp says where they part).
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace tessil::test {

class TSelectGenerator {
 public:
  explicit TSelectGenerator(unsigned seed) : random_(seed) {}

  // A condition on t1 (known as `alias`), `depth` levels of AND/OR deep.
  // On t2 only the columns a, s and id exist.
  std::string Condition(const std::string& alias, int depth) {
    if (depth <= 0 || Pick(3) == 0) return Atom(alias, alias == "t2");
    const char* joiner = Pick(2) == 0 ? " AND " : " OR ";
    return "(" + Condition(alias, depth - 1) + joiner + Condition(alias, depth - 1) + ")";
  }

  std::string Number(int range) { return std::to_string(Pick(range)); }
  std::string Word() {
    static const char* const kWords[] = {"ab", "abc", "b", "bcd", "cab", "d", "dd", "f1", "zz"};
    return std::string("'") + kWords[Pick(9)] + "'";
  }
  uint32_t Pick(uint32_t range) { return uint32_t(random_() % range); }

 private:
  std::string Atom(const std::string& t, bool narrow) {
    static const char* const kCompare[] = {" = ", " < ", " > ", " <= ", " >= "};
    static const uint32_t kNarrow[] = {0, 2, 3, 4, 5, 7, 8, 9, 10};
    switch (narrow ? kNarrow[Pick(9)] : Pick(15)) {
      case 0:
        return t + ".a" + kCompare[Pick(5)] + Number(50);
      case 1:
        return t + ".b" + kCompare[Pick(5)] + Number(20);
      case 2:  // a NULL text is the empty text for <, <=, > and >= here
        return t + ".s" + kCompare[Pick(2) * 2] + Word();
      case 3: {
        static const char* const kPatterns[] = {"'a%'", "'%b%'", "'_b%'", "'%d'", "'f_'"};
        return t + ".s LIKE " + kPatterns[Pick(5)];
      }
      case 4:
        return t + ".a IN (" + Number(50) + ", " + Number(50) + ", " + Number(50) + ")";
      case 5:
        return t + ".s IN (" + Word() + ", " + Word() + ")";
      case 6:
        return t + ".f BETWEEN " + Number(50) + " AND " + std::to_string(50 + Pick(50));
      case 7:
        return t + ".a BETWEEN " + Number(25) + " AND " + std::to_string(25 + Pick(25));
      case 8:
        return t + (Pick(2) == 0 ? ".a IS NULL" : ".s IS NOT NULL");
      case 9:
        return t + ".id <> " + Number(3000);
      case 10:
        return "NOT (" + t + ".id < " + Number(3000) + ")";
      case 11:
        return t + ".a + " + t + ".b > " + Number(60);
      case 12:
        return t + ".f * 2 < " + Number(200);
      case 13:  // t2.k is never NULL; NOT IN is left out (see above)
        return t + ".a IN (SELECT k FROM t2 WHERE t2.id < " + Number(100) + ")";
      default:
        return t + ".id BETWEEN " + Number(3000) + " AND " + std::to_string(1500 + Pick(1500));
    }
  }

  std::mt19937 random_;
};

}  // namespace tessil::test
