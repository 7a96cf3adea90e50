/*
 * Tests the process-wide engine singleton: table file and record limits that follow large file
 * support, refusal of the server engine type, which signature digests are known, sessions owned by
 * the engine, and the validity mark of safe objects. All engine tests share the one instance, so
 * the fixture stops it and restores default settings and the default signature after each test,
 * keeping one test's changes out of the next.
 */
#include <gtest/gtest.h>

#include "crypto/md5.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/safe_object.h"

namespace tessil {
namespace {

class DataEngineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    engine.Stop();
    engine.settings = TEngineSettings{};
    engine.SetSignature(kDefaultEngineSignature);
  }
  TDataEngine& engine = TDataEngine::Instance();
};

TEST_F(DataEngineTest, FileLimitsFollowLargeFileSupport) {
  engine.Start();
  EXPECT_EQ(engine.MaxTableFileSize(), 4'000'000'000ULL);
  EXPECT_EQ(engine.MaxRecordCount(), 200'000'000u);
  // The setting is changed only while the engine is stopped, and Start is called again before the
  // limits are checked.
  engine.Stop();
  engine.settings.large_file_support = true;
  engine.Start();
  EXPECT_EQ(engine.MaxTableFileSize(), 128'000'000'000ULL);
  EXPECT_EQ(engine.MaxRecordCount(), 1'000'000'000u);
}

TEST_F(DataEngineTest, ServerEngineIsRefusedByThisBuild) {
  engine.settings.engine_type = TEngineType::etServer;
  EXPECT_THROW(engine.Start(), EDatabaseError);
  EXPECT_FALSE(engine.Active());
}

TEST_F(DataEngineTest, BothTheCurrentAndTheDefaultSignatureAreKnown) {
  const TMD5Digest default_digest = MD5(kDefaultEngineSignature);
  engine.SetSignature("Another engine");
  EXPECT_EQ(engine.SignatureDigest(), MD5("Another engine"));
  EXPECT_TRUE(engine.IsKnownSignatureDigest(default_digest.data()));
  EXPECT_TRUE(engine.IsKnownSignatureDigest(MD5("Another engine").data()));
  EXPECT_FALSE(engine.IsKnownSignatureDigest(MD5("Foreign").data()));
}

TEST_F(DataEngineTest, SessionsAreOwnedByTheEngine) {
  TDataSession* first = engine.CreateSession();
  TDataSession* second = engine.CreateSession();
  EXPECT_EQ(engine.SessionCount(), 2u);
  engine.FreeSession(first);
  TDataSession stranger;
  engine.FreeSession(&stranger);  // not in the list: ignored
  EXPECT_EQ(engine.SessionCount(), 1u);
  engine.FreeSession(second);
  engine.CreateSession();
  engine.CreateSession();
  engine.FreeAllSessions();
  EXPECT_EQ(engine.SessionCount(), 0u);
}

TEST(SafeObject, MarkIsClearedByTheDestructor) {
  // The object is built by placement new in raw storage so that IsValid can still be called on
  // that memory after the destructor has run, with the storage itself never freed.
  alignas(TSafeObject) unsigned char storage[sizeof(TSafeObject)];
  auto* object = new (storage) TSafeObject();
  EXPECT_TRUE(TSafeObject::IsValid(object));
  object->~TSafeObject();
  EXPECT_FALSE(TSafeObject::IsValid(object));
  EXPECT_FALSE(TSafeObject::IsValid(nullptr));
}

}  // namespace
}  // namespace tessil
