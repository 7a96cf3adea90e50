// The demo's window, in this process without a display and as a program run
// headless the way scripts/run runs it: the controls where the form puts
// them, the grid showing the query's rows after a click, the log on
// standard output, and the screenshot.
#include <gtest/gtest.h>

#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <string>

#include "app/data_set_table_model.h"
#include "app/demo_form.h"
#include "tests/app/demo_sample.h"
#include "tests/app/qt_application.h"
#include "tests/tools/tool_runner.h"

namespace tessil {
namespace {

class DemoFormTest : public DemoSampleTest {
 protected:
  void SetUp() override { Application(); }

  // Runs the demo program on the folder with `arguments`, without a display.
  // Leaks are looked for in this binary's own tests of the form: the
  // program, built without our suppressions, would report the font
  // library's.
  TToolRun RunDemo(const std::string& arguments) const {
    return RunTool(
        "QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 " + std::string(TESSIL_DEMO_PATH),
        "--folder " + folder.Path() + " " + arguments);
  }
};

TEST_F(DemoFormTest, TheWindowAndItsControls) {
  TForm1 form;
  EXPECT_EQ(form.windowTitle(), "Form1");
  EXPECT_EQ(form.size(), QSize(520, 656));
  const struct {
    const char* name;
    QRect place;
  } controls[] = {{"Button1", {16, 400, 481, 57}},
                  {"cxGrid1", {8, 8, 489, 377}},
                  {"Memo1", {16, 464, 481, 153}}};
  for (const auto& control : controls) {
    const QWidget* widget = form.findChild<QWidget*>(control.name);
    ASSERT_NE(widget, nullptr) << control.name;
    EXPECT_EQ(widget->geometry(), control.place) << control.name;
  }
  EXPECT_EQ(form.findChild<QPushButton*>("Button1")->text(), "Button1");
}

TEST_F(DemoFormTest, AClickFillsTheGridAndTheLog) {
  MakeSample();
  TForm1 form;
  form.FormCreate(folder.Path());
  form.show();
  form.Button1Click();
  form.Button1Click();
  const QStringList lines = form.LogLines();
  ASSERT_EQ(lines.size(), 8);
  for (int click = 0; click < 2; ++click) {
    EXPECT_TRUE(lines[4 * click].startsWith("Open Started ")) << lines[4 * click].toStdString();
    EXPECT_TRUE(lines[4 * click + 1].startsWith("Open Finished "));
    EXPECT_TRUE(lines[4 * click + 2].startsWith("EndUpdate "));
    EXPECT_EQ(lines[4 * click + 3], "Done ");
  }
  EXPECT_EQ(form.Components().PasswordRequests(), 1);
  const TDataSetTableModel& model = form.GridModel();
  EXPECT_EQ(model.rowCount(), int(kDemoSampleRows));
  ASSERT_EQ(model.columnCount(), TDemoComponents::kPersistentFieldCount);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "ID");
  EXPECT_EQ(model.headerData(12, Qt::Horizontal).toString(), "RecycleBin");
  EXPECT_EQ(model.data(model.index(0, 0)).toString(), "1");
}

TEST_F(DemoFormTest, AFailedClickLeavesTheWindowWorking) {
  MakeSample();
  TForm1 form;
  form.FormCreate(folder.Path());
  form.show();
  WriteSqlFile("");
  form.Button1Click();  // shows the error and goes on
  ASSERT_EQ(form.LogLines().size(), 1);
  WriteSqlFile(kDemoSql);
  form.Button1Click();
  EXPECT_EQ(form.LogLines().size(), 5);
  EXPECT_EQ(form.GridModel().rowCount(), int(kDemoSampleRows));
}

// The pixels of the grid's place in a screenshot, the row header and
// column header left out: the cells alone.
QImage Cells(const QString& path) {
  const QImage shot(path);
  return shot.copy(QRect(40, 40, 440, 330));
}

TEST_F(DemoFormTest, TheProgramRunHeadless) {
  MakeSample();
  const std::string clicked = folder.Path() + "/clicked.png";
  const std::string idle = folder.Path() + "/idle.png";
  const TToolRun run = RunDemo("--click --click --screenshot " + clicked + " --quit");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // Qt may have words of its own on standard error; the log is what is left.
  QStringList lines = QString::fromStdString(run.output).split('\n', Qt::SkipEmptyParts);
  lines.removeIf([](const QString& line) {
    return !line.startsWith("Open ") && !line.startsWith("EndUpdate ") && line != "Done ";
  });
  ASSERT_EQ(lines.size(), 8) << run.output;
  EXPECT_TRUE(lines[4].startsWith("Open Started "));
  EXPECT_EQ(lines[7], "Done ");
  ASSERT_EQ(RunDemo("--screenshot " + idle + " --quit").exit_code, 0);
  const QImage shot(QString::fromStdString(clicked));
  EXPECT_EQ(shot.size(), QSize(520, 656));
  // The rows drew text where the grid was empty before the click.
  EXPECT_NE(Cells(QString::fromStdString(clicked)), Cells(QString::fromStdString(idle)));
}

TEST_F(DemoFormTest, TheProgramReportsAFailedClickAndGoesOn) {
  MakeSample("not the demo's");
  const TToolRun run = RunDemo("--click --quit");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("Open Started "), std::string::npos);
  EXPECT_NE(run.output.find("Engine Error # "), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Done "), std::string::npos);
  EXPECT_NE(RunDemo("--colour").exit_code, 0);
}

}  // namespace
}  // namespace tessil
