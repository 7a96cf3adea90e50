// tessil-demo: the demo program. It shows its window, points the database at
// its own folder (or --folder), and times the open of the query in
// "sql.txt" at each press of its button. For scripts it can press the
// button itself (--click), save the window (--screenshot) and close
// (--quit); the log lines go to standard output as well.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/demo_form.h"
#include "app/demo_options.h"
#include "components/tessil_engine.h"

namespace tessil {
namespace {

// The folder that holds the program file.
std::string ProgramFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : program.parent_path().string();
}

// Runs what the options ask for once the window is shown; false when the
// screenshot could not be saved.
bool RunScripted(TForm1& form, const TDemoOptions& options) {
  for (int click = 0; click < options.clicks; ++click)
    form.Button1Click();
  if (!options.screenshot) return true;
  if (form.grab().save(QString::fromStdString(*options.screenshot), "PNG")) return true;
  std::fprintf(stderr, "tessil-demo: cannot save the screenshot to %s\n",
               options.screenshot->c_str());
  return false;
}

int RunDemo(QApplication& application, const TDemoOptions& options) {
  int status = 0;
  {
    TForm1 form;
    form.FormCreate(options.folder.value_or(ProgramFolder()));
    form.show();
    QTimer::singleShot(0, &form, [&] {
      if (!RunScripted(form, options)) status = 1;
      if (options.quit) application.quit();
    });
    const int loop_status = application.exec();
    if (status == 0) status = loop_status;
  }
  TTESSILEngine::Release();
  return status;
}

}  // namespace
}  // namespace tessil

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList qt_arguments = QApplication::arguments();
  std::vector<std::string> arguments;
  for (qsizetype i = 1; i < qt_arguments.size(); ++i)
    arguments.push_back(qt_arguments[i].toStdString());
  const std::optional<tessil::TDemoOptions> options = tessil::TDemoOptions::Parse(arguments);
  if (!options) {
    std::fputs(tessil::TDemoOptions::kUsage, stderr);
    return 2;
  }
  return tessil::RunDemo(application, *options);
}
