/*
 * Tests a data session on its own: its default settings, how the progress step and private folder
 * are derived from what is set, and its list of passwords. A text is added once; removed passwords
 * are kept aside and come back as the same object when added again. RequestPassword returns a
 * listed password whose check value fits, or else asks through the password callback until a
 * fitting one is added, the answer is false, or an answer adds nothing new. The request fixture
 * counts the callback's questions so each test can check how many were asked.
 */
#include "engine/core/data_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "consts/error_codes.h"
#include "engine/core/engine_error.h"

namespace tessil {
namespace {

TEST(DataSessionTest, DefaultSettings) {
  const TDataSession session;
  const TSessionSettings& settings = session.Settings();
  EXPECT_EQ(settings.progress_steps, 20);
  EXPECT_FALSE(settings.force_buffer_flush);
  EXPECT_FALSE(settings.strict_change_detection);
  EXPECT_EQ(settings.lock_retry_count, 15);
  EXPECT_EQ(settings.lock_wait_time, 100);
  EXPECT_EQ(settings.lock_protocol, TLockProtocol::lpPessimistic);
  std::string temp = std::filesystem::temp_directory_path().string();
  // The expected folder is the system temporary folder, with a slash added only when it does not
  // already end in one.
  if (!temp.ends_with('/')) temp += '/';
  EXPECT_EQ(session.PrivateDirectory(), temp);
}

TEST(DataSessionTest, ProgressStepFollowsProgressSteps) {
  // Each pair is steps and the expected step, matching 100 divided by steps in whole numbers: 20
  // gives 5, 3 gives 33, 200 gives 0, while 0 and 1 both give 100.
  const std::pair<uint16_t, uint16_t> cases[] = {{20, 5}, {0, 100}, {1, 100}, {3, 33}, {200, 0}};
  TDataSession session;
  for (const auto& [steps, step] : cases) {
    TSessionSettings settings = session.Settings();
    settings.progress_steps = steps;
    session.SetSettings(settings);
    EXPECT_EQ(session.ProgressStep(), step) << steps << " steps";
  }
}

TEST(DataSessionTest, PrivateFolderRule) {
  const std::string current = std::filesystem::current_path().string() + "/";
  // An empty folder reads back as the current directory; other texts lose surrounding spaces, end
  // in exactly one slash, and stay relative when relative.
  const std::pair<const char*, std::string> cases[] = {
      {"", current},
      {"/data/work", "/data/work/"},
      {"  /data/work/  ", "/data/work/"},
      {"relative", "relative/"},
  };
  TDataSession session;
  for (const auto& [folder, read_back] : cases) {
    session.SetPrivateDirectory(folder);
    EXPECT_EQ(session.PrivateDirectory(), read_back) << '"' << folder << '"';
  }
}

TEST(DataSessionTest, AddingTwiceKeepsOneAndEmptyTextDoesNothing) {
  TDataSession session;
  TDataPassword* first = session.AddPassword("plumbo");
  // Adding the same text again returns the existing object, and an empty text returns null without
  // adding, so the count stays at one.
  EXPECT_EQ(session.AddPassword("plumbo"), first);
  EXPECT_EQ(session.AddPassword(""), nullptr);
  EXPECT_EQ(session.PasswordCount(), 1u);
  EXPECT_EQ(session.FindPasswordByText("plumbo"), first);
}

TEST(DataSessionTest, MatchingIsCaseSensitive) {
  TDataSession session;
  session.AddPassword("plumbo");
  EXPECT_EQ(session.FindPasswordByText("Plumbo"), nullptr);
  // FindPassword matches by check value, so a text differing only in case fits neither by text nor
  // by check.
  EXPECT_EQ(session.FindPassword(TDataPassword("Plumbo").CheckValue()), nullptr);
  TDataPassword* other = session.AddPassword("Plumbo");
  EXPECT_EQ(session.PasswordCount(), 2u);
  EXPECT_EQ(session.FindPassword(TDataPassword("Plumbo").CheckValue()), other);
}

TEST(DataSessionTest, RemovedPasswordComesBackAsTheSameObject) {
  TDataSession session;
  TDataPassword* kept = session.AddPassword("plumbo");
  TCipherContext* context = &kept->Context();
  session.AddPassword("other");
  // Removing moves the password to a separate removed list instead of discarding it, which is why
  // the removed count becomes one.
  session.RemovePassword("plumbo");
  session.RemovePassword("unknown");  // no match: nothing happens
  EXPECT_EQ(session.PasswordCount(), 1u);
  EXPECT_EQ(session.RemovedPasswordCount(), 1u);
  EXPECT_EQ(session.FindPasswordByText("plumbo"), nullptr);

  // Adding the text again takes the very object back from the removed list, together with its
  // cipher context.
  EXPECT_EQ(session.AddPassword("plumbo"), kept);
  EXPECT_EQ(&kept->Context(), context);
  EXPECT_EQ(session.RemovedPasswordCount(), 0u);
}

TEST(DataSessionTest, RemoveAllMovesEveryPasswordAside) {
  TDataSession session;
  std::vector<TDataPassword*> made;
  for (const char* text : {"a", "b", "c"})
    made.push_back(session.AddPassword(text));
  session.RemoveAllPasswords();
  EXPECT_EQ(session.PasswordCount(), 0u);
  EXPECT_EQ(session.RemovedPasswordCount(), 3u);
  EXPECT_EQ(session.AddPassword("b"), made[1]);
}

// A session with a callback that counts its questions and runs `answer`.
class PasswordRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.SetPasswordCallback([this] {
      ++questions;
      return answer();
    });
  }

  // Runs the request and returns the error it raised (code 0 for none).
  ETESSILEngineError RequestError(const TPasswordCheck& check) {
    try {
      session.RequestPassword(check, "Topic", "kb");
    } catch (const ETESSILEngineError& error) {
      return error;
    }
    // Reached only when RequestPassword returned without throwing.
    return ETESSILEngineError(TErrorContext{});
  }

  TDataSession session;
  int questions = 0;
  // By default the callback answers false, so any request that needs a question fails after the
  // first one.
  std::function<bool()> answer = [] { return false; };
  // Every request test targets the check value of "b"; only a session holding "b" can satisfy it.
  const TPasswordCheck check_b = TDataPassword("b").CheckValue();
};

TEST_F(PasswordRequestTest, FittingPasswordAmongSeveralNeedsNoQuestion) {
  for (const char* text : {"a", "b", "c"})
    session.AddPassword(text);
  // A listed password that already fits is returned directly and the callback is never called.
  EXPECT_EQ(&session.RequestPassword(check_b, "Topic", "kb"), session.FindPasswordByText("b"));
  EXPECT_EQ(questions, 0);
}

TEST_F(PasswordRequestTest, FalseAnswerFailsAfterExactlyOneQuestion) {
  session.AddPassword("a");
  const ETESSILEngineError error = RequestError(check_b);
  EXPECT_EQ(error.ErrorCode(), TESSIL_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(error.ErrorTable(), "Topic");
  EXPECT_EQ(error.ErrorDatabase(), "kb");
  EXPECT_EQ(questions, 1);
}

TEST_F(PasswordRequestTest, WithoutACallbackTheAnswerIsFalse) {
  session.SetPasswordCallback(nullptr);
  EXPECT_FALSE(session.AskPassword());
  EXPECT_EQ(RequestError(check_b).ErrorCode(), TESSIL_NOTSUFFTABLERIGHTS);
}

TEST_F(PasswordRequestTest, CallbackThatAddsTheRightPasswordLetsTheOpenProceed) {
  answer = [this] {
    session.AddPassword("b");
    return true;
  };
  TDataPassword& found = session.RequestPassword(check_b, "Topic", "kb");
  EXPECT_EQ(&found, session.FindPasswordByText("b"));
  EXPECT_EQ(questions, 1);
}

// A user typing wrong passwords is asked again after each one.
TEST_F(PasswordRequestTest, AskedAgainAfterEachWrongPassword) {
  const std::vector<std::string> typed = {"x", "y", "b"};
  answer = [&] {
    // questions is incremented before answer runs, so the first call adds typed[0]; "x" and "y" do
    // not fit, so the session asks again until "b" arrives on the third question.
    session.AddPassword(typed[questions - 1]);
    return true;
  };
  session.RequestPassword(check_b, "Topic", "kb");
  EXPECT_EQ(questions, 3);
}

// Answering true without supplying anything could never succeed: the request
// ends instead of asking for ever.
TEST_F(PasswordRequestTest, TrueAnswerThatChangesNothingFails) {
  session.AddPassword("x");
  answer = [this] {
    // Re-adding "x" returns the existing password and leaves the list unchanged, so the request
    // fails after a single question.
    session.AddPassword("x");
    return true;
  };
  EXPECT_EQ(RequestError(check_b).ErrorCode(), TESSIL_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(questions, 1);
}

TEST_F(PasswordRequestTest, OpenTablesKeepWorkingAfterRemoveAll) {
  session.AddPassword("b");
  TDataPassword table_password;
  // The table password borrows the context of the session's "b", so it still fits after
  // RemoveAllPasswords even though the session itself no longer finds "b" and has to ask.
  table_password.BorrowFrom(session.RequestPassword(check_b, "Topic", "kb"));
  session.RemoveAllPasswords();
  EXPECT_TRUE(table_password.Fits(check_b));

  EXPECT_EQ(RequestError(check_b).ErrorCode(), TESSIL_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(questions, 1);
}

TEST(DataSessionTest, PasswordForANewTable) {
  TDataSession session;
  // Empty, blank and 129-character texts each break the table password rules, so each must throw
  // an invalid password error naming the table and add nothing to the list.
  for (const std::string& bad : {std::string(), std::string("   "), std::string(129, 'p')}) {
    try {
      session.PasswordForNewTable(bad, "Topic");
      ADD_FAILURE() << "accepted \"" << bad << '"';
    } catch (const ETESSILEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), TESSIL_INVALIDPASSWORD);
      EXPECT_EQ(error.ErrorTable(), "Topic");
    }
  }
  EXPECT_EQ(session.PasswordCount(), 0u);

  TDataPassword& password = session.PasswordForNewTable("plumbo", "Topic");
  EXPECT_EQ(session.FindPasswordByText("plumbo"), &password);
  // A text already in the list returns the same object even when asked for another table.
  EXPECT_EQ(&session.PasswordForNewTable("plumbo", "Other"), &password);
  EXPECT_EQ(&session.RequestPassword(password.CheckValue(), "Topic", "kb"), &password);
}

}  // namespace
}  // namespace tessil
