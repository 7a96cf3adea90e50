/*
 * Component-level tests of the session and database wrappers over the data engine, built on the
 * ComponentTest fixture that provides `session`, `database`, `folder` and the item helpers. The
 * tests cover name uniqueness and case-insensitive lookup. They check which setters are refused
 * while a session is active or a database is open, how remote and progress settings are limited,
 * and password handling with its event. They also cover auto-session naming, transactions,
 * temporary databases opened by path, and wrappers around engine objects made elsewhere. Errors
 * are compared as message text through ErrorOf, so any change to a message must be matched here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/tables/data_directory.h"
#include "tests/components/component_test_support.h"
#include "tests/framework/error_text.h"

namespace tessil {
namespace {

using SessionDatabaseTest = ComponentTest;

TEST_F(SessionDatabaseTest, SessionNamesAndTheirErrors) {
  // A second session component must have a unique name before it can be activated. The name 'WORK'
  // is already taken when the test starts, so it is refused, and activating with no name fails and
  // leaves the session inactive.
  auto* second = new TTESSILSession();
  EXPECT_EQ(ErrorOf([&] { second->SetSessionName("WORK"); }), "Session name 'WORK' already exists");
  EXPECT_EQ(ErrorOf([&] { second->SetActive(true); }), "Session name is missing");
  EXPECT_FALSE(second->Active());
  second->SetSessionName("Second");
  second->SetActive(true);
  EXPECT_EQ(ErrorOf([&] { second->SetSessionName("Third"); }),
            "Cannot perform this operation on an active session");
  EXPECT_TRUE(TTESSILEngine::Instance().DefaultSession()->Active());  // comes along
  // Lookup ignores case: "second" finds the session named "Second".
  EXPECT_EQ(&TTESSILEngine::Instance().GetSession("second"), second);
  EXPECT_EQ(ErrorOf([] { TTESSILEngine::Instance().GetSession("None"); }),
            "Session name 'None' is not valid");
}

// Remote timeout and ping interval below their floor are raised: 10 is stored as 60, and 5 as 30.
// A progress step count of 150 is not kept; 20 is stored instead.
TEST_F(SessionDatabaseTest, SettingLimitsAndInactiveOnlySettings) {
  session->SetRemoteTimeout(10);
  EXPECT_EQ(session->Remote().timeout, 60);
  session->SetRemotePingInterval(5);
  EXPECT_EQ(session->Remote().ping_interval, 30);
  session->SetProgressSteps(150);
  EXPECT_EQ(session->Settings().progress_steps, 20);
  // 50 is accepted and is the value the engine session receives when the session is activated
  // below.
  session->SetProgressSteps(50);
  EXPECT_EQ(session->Remote().address, "127.0.0.1");
  EXPECT_EQ(session->Remote().port, 12005);
  EXPECT_TRUE(session->Remote().encryption_password.empty());  // no built-in key
  // Activation copies the component's settings into the engine session it creates, so the 50 set
  // while inactive shows up in DataSession().
  session->SetActive(true);
  EXPECT_EQ(session->DataSession()->Settings().progress_steps, 50);
  session->SetLockRetryCount(3);  // passed on at once
  EXPECT_EQ(session->DataSession()->Settings().lock_retry_count, 3);
  const std::string active = "Cannot perform this operation on an active session";
  // The remote port and the session type can only be changed while inactive. Setting an address
  // equal to the current one is still accepted.
  EXPECT_EQ(ErrorOf([&] { session->SetRemotePort(1); }), active);
  EXPECT_EQ(ErrorOf([&] { session->SetSessionType(TSessionType::stRemote); }), active);
  EXPECT_EQ(ErrorOf([&] { session->SetRemoteAddress("127.0.0.1"); }), "no error");  // unchanged
  session->SetActive(false);
  // Switching to a remote session is allowed once the session is inactive, but activating it then
  // fails and the session stays inactive.
  session->SetSessionType(TSessionType::stRemote);
  EXPECT_EQ(ErrorOf([&] { session->SetActive(true); }), "Remote sessions are not available");
  EXPECT_FALSE(session->Active());
}

// Passwords can only be added or removed on an active session. AskPassword calls the OnPassword
// handler and reports true here after one call.
TEST_F(SessionDatabaseTest, PasswordsNeedAnActiveSessionAndTheEventAnswers) {
  const std::string inactive = "Cannot perform this operation on an inactive session";
  EXPECT_EQ(ErrorOf([&] { session->AddPassword("secret"); }), inactive);
  EXPECT_EQ(ErrorOf([&] { session->RemoveAllPasswords(); }), inactive);
  session->SetActive(true);
  session->AddPassword("secret");
  EXPECT_EQ(session->DataSession()->PasswordCount(), 1u);
  int asked = 0;
  // The handler adds "other" and asks to continue, so the engine session then holds both "secret"
  // and "other".
  session->OnPassword = [&asked](TTESSILSession& sender, bool& continue_asking) {
    ++asked;
    sender.AddPassword("other");
    continue_asking = true;
  };
  EXPECT_TRUE(session->DataSession()->AskPassword());
  EXPECT_EQ(asked, 1);
  // Worked count: 1 password, plus "other" from the handler, minus "secret", leaves 1.
  session->RemovePassword("secret");
  EXPECT_EQ(session->DataSession()->PasswordCount(), 1u);
}

// Auto naming derives the session name from the component name plus "_1". A database on the same
// owner takes the same session name, and renaming the component renames the session. A further
// session on that owner is refused, as is an explicit session name.
TEST_F(SessionDatabaseTest, AutoSessionNames) {
  TComponent form;
  form.SetName("Form1");
  auto* auto_session = new TTESSILSession(&form);
  auto_session->SetName("Session1");
  auto* database = new TTESSILDatabase(&form);
  auto_session->SetAutoSessionName(true);
  EXPECT_EQ(auto_session->SessionName(), "Session1_1");
  // The database created on the same owner follows the auto-session's name without being told it.
  EXPECT_EQ(database->SessionName(), "Session1_1");
  EXPECT_EQ(ErrorOf([&] { auto_session->SetSessionName("Mine"); }),
            "Cannot perform this operation on the active auto-session");
  auto_session->SetName("Renamed");
  EXPECT_EQ(auto_session->SessionName(), "Renamed_1");
  // While auto naming is on, creating another session with the same owner raises an error.
  EXPECT_EQ(ErrorOf([&] { new TTESSILSession(&form); }), "This auto-session already exists");
  auto_session->SetAutoSessionName(false);
  // With auto naming off, a plain session can be made. Turning auto naming back on then fails
  // while that session exists beside it.
  auto* plain = new TTESSILSession(&form);
  EXPECT_EQ(ErrorOf([&] { auto_session->SetAutoSessionName(true); }),
            "The active auto-session can be the only active session");
  delete plain;
  delete database;
  delete auto_session;
}

// A database name that looks like a path is refused, as are a duplicate name, opening with no
// name, and an unknown session name. Directories lose trailing separators: folder + "//" is stored
// as folder, while the opened data directory reports folder + "/".
TEST_F(SessionDatabaseTest, DatabaseNamesAndFolders) {
  EXPECT_EQ(ErrorOf([&] { database->SetDatabaseName("/tmp/x"); }),
            "Database name '/tmp/x' is not valid");
  auto* twin = new TTESSILDatabase(session);
  EXPECT_EQ(ErrorOf([&] { twin->SetDatabaseName("DB"); }), "Database name 'DB' already exists");
  EXPECT_EQ(ErrorOf([&] { twin->Open(); }), "Database name is missing");
  EXPECT_EQ(ErrorOf([&] { twin->SetSessionName("Nowhere"); }),
            "Session name 'Nowhere' is not valid");
  delete twin;
  database->SetDirectory(folder.Path() + "//");
  EXPECT_EQ(database->Directory(), folder.Path());
  database->Open();
  EXPECT_EQ(database->DataDirectory()->Folder(), folder.Path() + "/");
  // Opening a database first activates the session that owns it.
  EXPECT_TRUE(session->Active());  // opening activates the session
  EXPECT_EQ(ErrorOf([&] { database->SetDirectory("/tmp"); }),
            "Cannot perform this operation on an open database");
  EXPECT_EQ(ErrorOf([&] { database->SetKeepTablesOpen(true); }),
            "Cannot perform this operation on an open database");
  session->SetActive(false);  // closes its databases
  EXPECT_FALSE(database->Connected());
}

TEST_F(SessionDatabaseTest, TransactionsAndTheirErrors) {
  // StartTransaction needs an open database. After CreateItems the database is open, so Commit and
  // Rollback fail only because there is no transaction, and the message names the database 'db'.
  EXPECT_EQ(ErrorOf([&] { database->StartTransaction(); }),
            "Cannot perform this operation on a closed database");
  CreateItems(SampleItems(3));
  EXPECT_EQ(ErrorOf([&] { database->Commit(); }), "Database 'db' has no active transaction");
  EXPECT_EQ(ErrorOf([&] { database->Rollback(); }), "Database 'db' has no active transaction");
  TTableDataSet& data_set = *ItemsDataSet();
  database->StartTransaction();
  EXPECT_TRUE(database->InTransaction());
  // The dataset on that database also reports the transaction through PSInTransaction.
  EXPECT_TRUE(data_set.PSInTransaction());
  EXPECT_EQ(ErrorOf([&] { database->StartTransaction(); }),
            "Database 'db' already has an active transaction");
  AppendItem(data_set, {.id = 10});
  database->Rollback();
  // Refresh re-reads the table: after the rollback, id 10 is gone and ids 1, 2 and 3 remain.
  data_set.Refresh();
  EXPECT_EQ(Ids(data_set), (std::vector<int32_t>{1, 2, 3}));
  database->StartTransaction();
  AppendItem(data_set, {.id = 11});
  database->Commit();
  EXPECT_FALSE(database->InTransaction());
  // After the commit, Refresh shows id 11 appended after the three sample rows.
  data_set.Refresh();
  EXPECT_EQ(Ids(data_set), (std::vector<int32_t>{1, 2, 3, 11}));
}

// A dataset whose database name matches no component gets a temporary database made for that path
// in the session. With KeepConnections on it outlives its last use. With it off it is freed when
// its last dataset closes, and deactivating the session frees any that remain.
TEST_F(SessionDatabaseTest, TemporaryDatabasesLiveWhileTheyAreUsed) {
  CreateItems(SampleItems(2));
  database->Close();
  // The database is closed first so that the dataset can open the same folder through a temporary
  // database.
  TTableDataSet& data_set = *ItemsDataSet(false);
  data_set.SetDatabaseName(folder.Path());  // no component has that name: a path
  data_set.Open();
  TTESSILDatabase* temporary = session->FindDatabase(folder.Path());
  ASSERT_NE(temporary, nullptr);
  EXPECT_TRUE(temporary->Temporary());
  EXPECT_EQ(temporary->Directory(), folder.Path());
  EXPECT_EQ(data_set.RecordCount(), 2);
  EXPECT_EQ(ErrorOf([&] { data_set.SetDatabaseName("db"); }), "no error");  // closes first
  EXPECT_FALSE(data_set.Active());
  // KeepConnections on (the default): the unused temporary database stays.
  EXPECT_EQ(session->FindDatabase(folder.Path()), temporary);
  EXPECT_TRUE(temporary->Connected());
  session->SetKeepConnections(false);
  TTableDataSet& short_lived = *ItemsDataSet(false);
  // folder + "/." differs from the first temporary database's name, so a second temporary database
  // is made for it.
  short_lived.SetDatabaseName(folder.Path() + "/.");
  short_lived.Open();
  ASSERT_NE(session->FindDatabase(folder.Path() + "/."), nullptr);
  short_lived.Close();
  EXPECT_EQ(session->FindDatabase(folder.Path() + "/."), nullptr);  // freed with its last use
  session->SetActive(false);  // frees the remaining temporary one
  EXPECT_EQ(session->FindDatabase(folder.Path()), nullptr);
}

}  // namespace
}  // namespace tessil

namespace tessil {
namespace {

// An engine session and data directory are made directly through the data engine and then wrapped.
// The wrappers report their existing state, and closing the wrapped database closes its datasets
// but keeps the folder object. The password event reaches the wrapper's handler only while the
// wrapper lives. Deleting the wrapper leaves the engine session and its one database in place.
TEST_F(SessionDatabaseTest, WrappersNeverFreeWhatTheyWrap) {
  CreateItems(SampleItems(4));
  TDataSession& existing = *TDataEngine::Instance().CreateSession();
  existing.SetSessionName("Trigger");
  TDataDirectory& folder_object = existing.OpenDatabase("triggered", folder.Path());
  {
    // The session wrapper is active at once because the engine session it wraps already is.
    auto* wrapper = new TTESSILSession(nullptr, existing);
    EXPECT_TRUE(wrapper->Active());
    EXPECT_EQ(wrapper->SessionName(), "Trigger");
    auto* wrapped = new TTESSILDatabase(*wrapper, folder_object);
    EXPECT_TRUE(wrapped->Connected());
    EXPECT_EQ(wrapped->DatabaseName(), "triggered");
    TTableDataSet& data_set = *ItemsDataSet(false);
    // The dataset finds the wrapped objects by the engine session's and the directory's names,
    // "Trigger" and "triggered".
    data_set.SetSessionName("Trigger");
    data_set.SetDatabaseName("triggered");
    data_set.Open();
    EXPECT_EQ(data_set.RecordCount(), 4);
    wrapped->Close();  // closes the dataset, keeps the folder object
    EXPECT_FALSE(data_set.Active());
    EXPECT_EQ(existing.DatabaseCount(), 1u);
    bool asked = false;
    wrapper->OnPassword = [&asked](TTESSILSession&, bool&) { asked = true; };
    // AskPassword on the engine session is routed to the wrapper's OnPassword handler.
    existing.AskPassword();
    EXPECT_TRUE(asked);
    delete wrapper;  // and its database
  }
  EXPECT_EQ(existing.DatabaseCount(), 1u);
  EXPECT_FALSE(existing.AskPassword());  // the event went with the wrapper
  // The engine session is freed by the test, since neither wrapper frees it.
  TDataEngine::Instance().FreeSession(&existing);
}

}  // namespace
}  // namespace tessil
