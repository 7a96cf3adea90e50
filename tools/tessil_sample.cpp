// tessil-sample: makes the demo's sample database in a folder: the encrypted
// table "Topic" with generated rows and the file "sql.txt" the demo loads.
// An existing table is never overwritten. A bar on a terminal shows the
// progress of the build.
//
// The password defaults to the demo's own; --password gives another on the
// command line (where other users of the machine can read it, so only for
// throw-away tables), --password-file reads it from the first line of a file.
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/core/data_engine.h"
#include "tools/sample/demo_settings.h"
#include "tools/sample/sample_builder.h"
#include "tools/sql/progress_bar.h"

namespace tessil {
namespace {

constexpr const char* kUsage =
    "usage: tessil-sample FOLDER [--rows N] [--seed N] [--password TEXT | --password-file FILE]\n"
    "  --rows N              rows of the table (default 1000000)\n"
    "  --seed N              another seed gives other rows (default 1)\n"
    "  --password TEXT       the table's password (default the demo's)\n"
    "  --password-file FILE  read the password from the first line of FILE\n";

struct TSampleRequest {
  TSampleOptions options;
  std::optional<std::string> password_file;
};

std::optional<uint32_t> ParseCount(const char* text) {
  if (*text < '0' || *text > '9') return std::nullopt;  // stoul would take a sign
  try {
    size_t used = 0;
    const unsigned long value = std::stoul(text, &used);
    if (used == std::string(text).size() && value <= UINT32_MAX) return uint32_t(value);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

bool ParseArguments(int argc, char** argv, TSampleRequest& request) {
  request.options.rows = kDemoDefaultRows;
  request.options.password = kDemoTablePassword;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool has_value = i + 1 < argc;
    std::optional<uint32_t> count;
    if ((argument == "--rows" || argument == "--seed") && has_value) {
      if (!(count = ParseCount(argv[++i]))) return false;
      (argument == "--rows" ? request.options.rows : request.options.seed) = *count;
    } else if (argument == "--password" && has_value) {
      request.options.password = argv[++i];
    } else if (argument == "--password-file" && has_value) {
      request.password_file = argv[++i];
    } else if (request.options.folder.empty() && !argument.starts_with("--")) {
      request.options.folder = argument;
    } else {
      return false;
    }
  }
  return !request.options.folder.empty();
}

std::string ReadPasswordFile(const std::string& path) {
  std::ifstream file(path);
  std::string password;
  if (!file || !std::getline(file, password)) {
    throw std::runtime_error("cannot read the password from " + path);
  }
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return password;
}

void Run(TSampleRequest& request) {
  if (request.password_file) request.options.password = ReadPasswordFile(*request.password_file);
  TSampleBuilder::SetBuildCaches();
  TDataEngine::Instance().Start();
  TProgressBar bar;
  const std::function<bool(int)> draw = bar.Callback();
  request.options.progress = [&draw](int percent) { draw(percent); };
  TSampleBuilder(request.options).Build();
  bar.Finish();
  TDataEngine::Instance().Stop();
  std::printf("Made table %s with %u rows and %s in %s\n", kDemoTableName, request.options.rows,
              kDemoSqlFileName, request.options.folder.c_str());
}

}  // namespace
}  // namespace tessil

int main(int argc, char** argv) {
  tessil::TSampleRequest request;
  if (!tessil::ParseArguments(argc, argv, request)) {
    std::fputs(tessil::kUsage, stderr);
    return 2;
  }
  try {
    tessil::Run(request);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tessil-sample: %s\n", error.what());
    return 1;
  }
}
