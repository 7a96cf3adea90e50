// Runs single statements of a script against one database, as an
// application would: prepare, execute, then write the rows to standard
// output and the time, rows affected and plan report to standard error, as
// the settings ask. The engine's error goes to standard error.
#pragma once

#include <string>
#include <string_view>

#include "sql/script_splitter.h"
#include "tools/sql/shell_options.h"

namespace tessil {

class TDataDirectory;

// What the dot-commands of the terminal may change between statements.
struct TRunSettings {
  TOutputMode mode = TOutputMode::kCsv;
  bool timer = false;
  bool plan = false;
};

class TStatementRunner {
 public:
  TStatementRunner(TDataDirectory& database, TRunSettings settings)
      : database_(database), settings_(settings) {}

  TRunSettings& Settings() { return settings_; }
  TDataDirectory& Database() { return database_; }

  // Runs `statement`; false, with the error written, when it failed.
  bool Run(const TScriptStatement& statement);

  // Runs each statement of `script` in turn. Stops at the first failure
  // unless `keep_going`; true when every statement ran.
  bool RunScript(std::string_view script, bool keep_going);
  // RunScript on the contents of the file at `path`; false, with the
  // failure written, when it cannot be read.
  bool RunScriptFile(const std::string& path, bool keep_going);

 private:
  void Execute(const TScriptStatement& statement);

  TDataDirectory& database_;
  TRunSettings settings_;
};

}  // namespace tessil
