// Writes the valid statements of the SQL tests, one file each, into the
// folder given as the only argument: the starting corpus of the SQL fuzzer.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/sql/valid_statements.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  int number = 0;
  for (const tessil::test::TValidStatement& valid : tessil::test::kValidStatements) {
    const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(++number) + ".sql";
    std::ofstream out(path, std::ios::binary);
    out << valid.text;
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
