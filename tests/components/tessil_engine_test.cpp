/*
 * Engine component tests. They check that settings are clamped or given a fixed form, that most
 * setters are refused while the engine is active, and that activation requested during loading
 * waits until loading ends. They also check that deactivating the engine stops every session
 * between the startup and shutdown events, how many references Acquire and Release allow, the
 * case-insensitive session registry, and how auto-session numbers are reused. The fixture's
 * `engine` member takes the start-up reference through Instance, and TearDown's Release gives it
 * back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/tessil_engine.h"
#include "components/tessil_session.h"
#include "engine/core/data_session.h"

namespace tessil {
namespace {

// Every test starts from the component layer's start-up and ends with its
// shutdown, so that each sees a fresh engine component.
class EngineComponentTest : public ::testing::Test {
 protected:
  void TearDown() override { TTESSILEngine::Release(); }
  TTESSILEngine& engine = TTESSILEngine::Instance();
};

TEST_F(EngineComponentTest, LimitRulesOfTheBufferSettings) {
  // One row per setter: a pointer to the setter, a pointer to the TEngineSettings field it fills,
  // the value passed in and the value expected back.
  struct Case {
    void (TTESSILEngine::*setter)(int32_t);
    int32_t TEngineSettings::*member;
    int32_t value;
    int32_t stored;
  };
  // Values below a floor are raised and larger ones kept: index buffer size 1000 becomes 32768
  // while 40000 stays, blob count 5 becomes 32, data size 0 becomes 8192, data count -4 becomes
  // 16, index count 7 becomes 8, and blob size 8193 stays.
  const Case cases[] = {
      {&TTESSILEngine::SetMaxTableIndexBufferSize, &TEngineSettings::max_table_index_buffer_size,
       1000, 32768},
      {&TTESSILEngine::SetMaxTableIndexBufferSize, &TEngineSettings::max_table_index_buffer_size,
       40000, 40000},
      {&TTESSILEngine::SetMaxTableBlobBufferCount, &TEngineSettings::max_table_blob_buffer_count, 5,
       32},
      {&TTESSILEngine::SetMaxTableDataBufferSize, &TEngineSettings::max_table_data_buffer_size, 0,
       8192},
      {&TTESSILEngine::SetMaxTableDataBufferCount, &TEngineSettings::max_table_data_buffer_count,
       -4, 16},
      {&TTESSILEngine::SetMaxTableIndexBufferCount, &TEngineSettings::max_table_index_buffer_count,
       7, 8},
      {&TTESSILEngine::SetMaxTableBlobBufferSize, &TEngineSettings::max_table_blob_buffer_size,
       8193, 8193},
  };
  TTESSILEngine& component = engine;
  // Each setter is called through its member pointer and the stored field is read back through the
  // data member pointer, so one loop covers every setting.
  for (const Case& c : cases) {
    (component.*c.setter)(c.value);
    EXPECT_EQ(component.Settings().*c.member, c.stored) << "value " << c.value;
  }
}

TEST_F(EngineComponentTest, ExtensionsGetALeadingDot) {
  // A missing leading dot is added, so "dta" becomes ".dta"; ".bk" already has one and is kept as
  // given.
  engine.SetTableDataExtension("dta");
  engine.SetTableBlobBackupExtension(".bk");
  engine.SetTableJournalExtension("jrn");
  EXPECT_EQ(engine.Settings().table_data_extension, ".dta");
  EXPECT_EQ(engine.Settings().table_blob_backup_extension, ".bk");
  EXPECT_EQ(engine.Settings().table_journal_extension, ".jrn");
}

// Out-of-range values are ignored, not clamped. A threshold of 150 leaves the earlier 40 in place,
// and a read lock count of 0 leaves the stored 100.
TEST_F(EngineComponentTest, IgnoredValues) {
  engine.SetTableFilterIndexThreshhold(40);
  engine.SetTableFilterIndexThreshhold(150);
  EXPECT_EQ(engine.Settings().table_filter_index_threshold, 40);
  engine.SetTableMaxReadLockCount(0);
  EXPECT_EQ(engine.Settings().table_max_read_lock_count, 100);
}

// ".scf" is appended unless the name already ends in it, compared without regard to case. So
// "server" becomes "server.scf", "server.SCF" is kept, and "server.cfg" becomes "server.cfg.scf".
TEST_F(EngineComponentTest, ConfigFileNamesEndInScf) {
  engine.SetServerConfigFileName("server");
  EXPECT_EQ(engine.Settings().server_config_file_name, "server.scf");
  engine.SetServerConfigFileName("server.SCF");
  EXPECT_EQ(engine.Settings().server_config_file_name, "server.SCF");
  engine.SetServerConfigFileName("server.cfg");
  EXPECT_EQ(engine.Settings().server_config_file_name, "server.cfg.scf");
}

TEST_F(EngineComponentTest, SettingsAreRefusedWhileActive) {
  engine.SetActive(true);
  // The first refused setter is checked for its exact message; the later ones only for the
  // exception type.
  try {
    engine.SetLockFileName("other.lck");
    FAIL() << "no error";
  } catch (const EDatabaseError& error) {
    EXPECT_EQ(error.Message(), "Cannot perform this operation when the engine is active");
  }
  EXPECT_THROW(engine.SetTableDataExtension("x"), EDatabaseError);
  EXPECT_THROW(engine.SetEngineSignature("x"), EDatabaseError);
  engine.SetLockFileName("tessil.lck");  // unchanged value: accepted
  engine.SetFilterRecordCounts(false);   // allowed while active
  EXPECT_FALSE(engine.Settings().filter_record_counts);
  engine.SetActive(false);
  engine.SetLockFileName("other.lck");
  EXPECT_EQ(engine.Settings().lock_file_name, "other.lck");
}

// While loading, SetActive only records the request and settings may still change. EndLoading then
// applies the activation.
TEST_F(EngineComponentTest, ActiveWhileLoadingIsAppliedAfterLoading) {
  engine.BeginLoading();
  engine.SetActive(true);
  engine.SetLockFileName("loaded.lck");  // allowed while loading
  EXPECT_FALSE(engine.Active());
  engine.EndLoading();
  EXPECT_TRUE(engine.Active());
}

// Activating the first session starts the engine and fires OnStartup once. Deactivating the engine
// deactivates both sessions, and OnShutdown runs after the data engine holds no sessions, so it
// logs a count of 0.
TEST_F(EngineComponentTest, StopDeactivatesSessionsLastFirstThenShutsDown) {
  std::vector<std::string> events;
  auto* first = new TTESSILSession();
  first->SetSessionName("First");
  auto* second = new TTESSILSession();
  second->SetSessionName("Second");
  engine.OnStartup = [&](TTESSILEngine&) { events.push_back("startup"); };
  engine.OnShutdown = [&](TTESSILEngine&) {
    events.push_back(std::string("shutdown, sessions ") +
                     std::to_string(TDataEngine::Instance().SessionCount()));
  };
  first->SetActive(true);  // starts the engine
  second->SetActive(true);
  EXPECT_TRUE(engine.Active());
  // The engine session carries the component's name and its identity.
  EXPECT_TRUE(second->DataSession()->SessionName().starts_with("Second_"));
  engine.SetActive(false);
  EXPECT_FALSE(first->Active());
  EXPECT_FALSE(second->Active());
  EXPECT_EQ(events, (std::vector<std::string>{"startup", "shutdown, sessions 0"}));
}

// Acquire returns the same engine that Instance gave. With the start-up reference and this one, a
// third Acquire raises an error. Releasing the extra reference leaves the start-up one in place.
TEST_F(EngineComponentTest, OneEngineWithAtMostTwoReferences) {
  TTESSILEngine& placed = TTESSILEngine::Acquire();
  EXPECT_EQ(&placed, &engine);
  try {
    TTESSILEngine::Acquire();
    FAIL() << "a third reference was accepted";
  } catch (const EDatabaseError& error) {
    EXPECT_EQ(error.Message(), "An engine component already exists");
  }
  TTESSILEngine::Release();
  EXPECT_EQ(&TTESSILEngine::Instance(), &engine);  // still the start-up reference
}

// Releasing the only reference stops the data engine and frees its sessions, including "Work". The
// next Instance starts a fresh engine with only the default session.
TEST_F(EngineComponentTest, LastReleaseStopsTheEngineAndFreesSessions) {
  auto* session = new TTESSILSession();
  session->SetSessionName("Work");
  session->SetActive(true);
  TTESSILEngine::Release();
  EXPECT_FALSE(TDataEngine::Instance().Active());
  EXPECT_EQ(TDataEngine::Instance().SessionCount(), 0u);
  TTESSILEngine& fresh = TTESSILEngine::Instance();  // start-up again
  EXPECT_EQ(fresh.FindSession("work"), nullptr);
  EXPECT_NE(fresh.FindSession("Default"), nullptr);
}

TEST_F(EngineComponentTest, SessionRegistry) {
  // The empty name and "DEFAULT" both find the default session, because lookup ignores case.
  EXPECT_EQ(engine.FindSession(""), engine.FindSession("DEFAULT"));
  auto* session = new TTESSILSession(&engine);
  session->SetSessionName("Reports");
  EXPECT_EQ(engine.FindSession("reports"), session);
  EXPECT_EQ(&engine.GetSession("REPORTS"), session);
  try {
    engine.GetSession("Missing");
    FAIL() << "no error";
  } catch (const EDatabaseError& error) {
    EXPECT_EQ(error.Message(), "Session name 'Missing' is not valid");
  }
  // Deleting the session component also removes it from the engine's registry.
  delete session;
  EXPECT_EQ(engine.FindSession("Reports"), nullptr);
}

// The lowest free number is always handed out: 0, 1 and 2 are taken, giving back 1 makes the next
// take 1 again, and the one after that is 3.
TEST_F(EngineComponentTest, AutoSessionNumbersReuseTheLowestFree) {
  EXPECT_EQ(engine.TakeAutoSessionNumber(), 0);
  EXPECT_EQ(engine.TakeAutoSessionNumber(), 1);
  EXPECT_EQ(engine.TakeAutoSessionNumber(), 2);
  engine.GiveBackAutoSessionNumber(1);
  EXPECT_EQ(engine.TakeAutoSessionNumber(), 1);
  EXPECT_EQ(engine.TakeAutoSessionNumber(), 3);
}

}  // namespace
}  // namespace tessil
