// The demo's start-up and button without the window: the four log lines of
// a click in order, the password asked for once per run, a second click,
// SQL files that are empty or missing, a table with another password, and
// the command line.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "app/demo_components.h"
#include "app/demo_handlers.h"
#include "app/demo_options.h"
#include "components/tessil_query.h"
#include "components/tessil_session.h"
#include "engine/core/data_session.h"
#include "engine/core/engine_error.h"
#include "framework/field.h"
#include "tests/app/demo_sample.h"

namespace tessil {
namespace {

class DemoHandlersTest : public DemoSampleTest {
 protected:
  // The components and handlers of one run of the program, the log and the
  // grid's updates recorded as lines ("<begin>", "<end>").
  struct TRun {
    TDemoComponents components;
    std::vector<std::string> log;
    TDemoHandlers handlers{components,
                           [this](const std::string& line) { log.push_back(line); },
                           {.begin_update = [this] { log.push_back("<begin>"); },
                            .end_update = [this] { log.push_back("<end>"); }}};
  };

  // Checks that `lines` are a successful click's: each event and its time
  // (or none), with the grid's update around the open.
  static void ExpectClickLines(const std::vector<std::string>& lines) {
    const std::regex timed(
        "(Open Started|Open Finished|EndUpdate) "
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(std::regex_match(lines[0], timed) && lines[0].starts_with("Open Started "))
        << lines[0];
    EXPECT_EQ(lines[1], "<begin>");
    EXPECT_TRUE(std::regex_match(lines[2], timed) && lines[2].starts_with("Open Finished "))
        << lines[2];
    EXPECT_EQ(lines[3], "<end>");
    EXPECT_TRUE(std::regex_match(lines[4], timed) && lines[4].starts_with("EndUpdate "))
        << lines[4];
    EXPECT_EQ(lines[5], "Done ");
    // The times, which share one format, never go back.
    EXPECT_LE(lines[0].substr(13), lines[2].substr(14));
    EXPECT_LE(lines[2].substr(14), lines[4].substr(10));
  }
};

TEST_F(DemoHandlersTest, ClicksLogFourLinesAndAskForThePasswordOnce) {
  MakeSample();
  TRun run;
  run.handlers.FormCreate(folder.Path());
  run.handlers.Button1Click();
  ExpectClickLines(run.log);
  EXPECT_EQ(run.components.PasswordRequests(), 1);
  TTESSILQuery& query = run.components.TESSILQuery1();
  ASSERT_TRUE(query.Active());
  EXPECT_EQ(query.RecordCount(), int(kDemoSampleRows));
  // The persistent fields, in their order, bound to the first row.
  ASSERT_EQ(query.FieldCount(), size_t(TDemoComponents::kPersistentFieldCount));
  EXPECT_EQ(&query.Fields(0), &run.components.PersistentField(0));
  EXPECT_EQ(query.Fields(0).FieldName(), "ID");
  EXPECT_EQ(query.Fields(0).Name(), "TESSILQuery1ID");
  EXPECT_EQ(query.Fields(12).FieldName(), "RecycleBin");
  EXPECT_EQ(query.Fields(0).AsInteger(), 1);
  EXPECT_FALSE(query.FieldByName("Title").AsString().empty());

  // The second click closes the query by loading the SQL again and opens
  // it anew; the session still knows the password.
  query.Next();
  run.log.clear();
  run.handlers.Button1Click();
  ExpectClickLines(run.log);
  EXPECT_EQ(run.components.PasswordRequests(), 1);
  EXPECT_EQ(query.Fields(0).AsInteger(), 1);
}

TEST_F(DemoHandlersTest, AnEmptyOrMissingSqlFileLeavesOnlyTheFirstLine) {
  MakeSample();
  struct Case {
    const char* what;
    bool present;
    const char* message;
    std::vector<std::string> grid;  // the grid's updates of the click
  };
  const Case cases[] = {
      {"missing", false, "Cannot open file", {}},
      {"empty", true, "No SQL statement available", {"<begin>", "<end>"}},
  };
  for (const Case& c : cases) {
    TRun run;
    run.handlers.FormCreate(folder.Path());
    if (c.present) {
      WriteSqlFile("");
    } else {
      std::filesystem::remove(SqlFile());
    }
    try {
      run.handlers.Button1Click();
      ADD_FAILURE() << c.what << ": the click went through";
    } catch (const EDatabaseError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.what << ": " << error.what();
    }
    ASSERT_FALSE(run.log.empty()) << c.what;
    EXPECT_TRUE(run.log[0].starts_with("Open Started ")) << c.what;
    EXPECT_EQ(std::vector<std::string>(run.log.begin() + 1, run.log.end()), c.grid) << c.what;
    EXPECT_FALSE(run.components.TESSILQuery1().Active()) << c.what;
    // The program keeps running: with the file back, the next click works.
    WriteSqlFile(kDemoSql);
    run.log.clear();
    run.handlers.Button1Click();
    ExpectClickLines(run.log);
  }
}

TEST_F(DemoHandlersTest, AnotherPasswordEndsWithTheEnginesErrorEachClick) {
  MakeSample("not the demo's");
  TRun run;
  run.handlers.FormCreate(folder.Path());
  int asked = 0;
  for (int click = 1; click <= 2; ++click) {
    run.log.clear();
    try {
      run.handlers.Button1Click();
      ADD_FAILURE() << "the table opened";
    } catch (const ETESSILEngineError& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with("Engine Error # ")) << error.what();
    }
    // Asked a few times at most, never without end.
    const int requests = run.components.PasswordRequests() - asked;
    EXPECT_GE(requests, 1);
    EXPECT_LE(requests, TDemoComponents::kPasswordAnswersPerOpen + 1);
    asked += requests;
    EXPECT_EQ(run.log.size(), 3u);  // "Open Started ", the grid's update around the open
    EXPECT_FALSE(run.components.TESSILQuery1().Active());
  }
}

TEST_F(DemoHandlersTest, ThePasswordHandlerAnswersAFewTimesEachRound) {
  TDemoComponents components;
  TTESSILSession& session = components.TESSILSession1();
  session.Open();
  for (int round = 0; round < 2; ++round) {
    components.StartPasswordRound();
    for (int ask = 0; ask <= TDemoComponents::kPasswordAnswersPerOpen; ++ask) {
      bool continue_asking = false;
      components.TESSILSession1Password(session, continue_asking);
      EXPECT_EQ(continue_asking, ask < TDemoComponents::kPasswordAnswersPerOpen) << ask;
    }
  }
  EXPECT_NE(session.DataSession()->FindPasswordByText(kDemoTablePassword), nullptr);
  EXPECT_EQ(components.PasswordRequests(), 2 * (TDemoComponents::kPasswordAnswersPerOpen + 1));
}

TEST(DemoOptionsTest, CommandLines) {
  struct Case {
    std::vector<std::string> arguments;
    bool valid;
    const char* folder;  // "" for none
    int clicks;
    const char* screenshot;
    bool quit;
  };
  const Case cases[] = {
      {{}, true, "", 0, "", false},
      {{"--folder", "/data", "--click", "--click", "--screenshot", "a.png", "--quit"},
       true,
       "/data",
       2,
       "a.png",
       true},
      {{"--click", "--quit", "--click"}, true, "", 2, "", true},
      {{"--folder"}, false, "", 0, "", false},
      {{"--screenshot"}, false, "", 0, "", false},
      {{"--clicks"}, false, "", 0, "", false},
      {{"/data"}, false, "", 0, "", false},
  };
  for (const Case& c : cases) {
    const std::optional<TDemoOptions> options = TDemoOptions::Parse(c.arguments);
    ASSERT_EQ(options.has_value(), c.valid) << ::testing::PrintToString(c.arguments);
    if (!options) continue;
    EXPECT_EQ(options->folder.value_or(""), c.folder);
    EXPECT_EQ(options->clicks, c.clicks);
    EXPECT_EQ(options->screenshot.value_or(""), c.screenshot);
    EXPECT_EQ(options->quit, c.quit);
  }
}

}  // namespace
}  // namespace tessil
