// Share modes and range locks between two real processes. The child process
// opens the file itself, through a registry of its own: descriptors inherited
// through fork share the parent's open file descriptions, and with them its
// locks, so using them would prove nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "engine/core/data_engine.h"
#include "engine/files/base_file.h"
#include "engine/files/file_registry.h"
#include "platform/os_file.h"
#include "tests/platform/temp_folder.h"

namespace tessil {
namespace {

constexpr int32_t kAccessDenied = -11013;

// Runs `work` in a forked child with a fresh disk registry and returns its
// result; the child leaves without running any destructor of the parent's.
int32_t InChild(const std::function<int32_t(TFileRegistry&)>& work) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return INT32_MIN;
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    TFileRegistry registry(TDataEngine::Instance(), false);
    const int32_t result = work(registry);
    registry.CloseAll();
    const bool sent = write(pipe_ends[1], &result, sizeof result) == sizeof result;
    _exit(sent ? 0 : 1);
  }
  close(pipe_ends[1]);
  int32_t result = INT32_MIN;
  if (child < 0 || read(pipe_ends[0], &result, sizeof result) != sizeof result) result = INT32_MIN;
  close(pipe_ends[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  return result;
}

// The child's handle number on `name`, or the engine code of its refusal.
int32_t OpenInChild(const std::string& name, bool exclusive) {
  return InChild([&](TFileRegistry& registry) {
    TFileOptions options{.exclusive = exclusive};
    return registry.Open(name, options).handle;
  });
}

// 1 when the child could lock the range of `name`, else 0 (or a refusal).
int32_t LockInChild(const std::string& name, int64_t length, int64_t offset) {
  return InChild([&](TFileRegistry& registry) {
    TFileOptions options;
    const TSharedHandle open = registry.Open(name, options);
    if (open.handle < 0) return open.handle;
    return open.file->LockRange(length, offset) ? 1 : 0;
  });
}

class CrossProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.Start();
    name = folder.Write("shared.dat", "contents");
  }
  void TearDown() override { engine.Stop(); }

  TSharedHandle Open(bool exclusive = false) {
    TFileOptions options{.exclusive = exclusive};
    return engine.OpenSharedFile(name, false, options);
  }

  TDataEngine& engine = TDataEngine::Instance();
  TTempFolder folder;
  std::string name;
};

TEST_F(CrossProcessTest, ShareModes) {
  struct Case {
    bool held_exclusive;
    bool wanted_exclusive;
    bool granted;
  };
  const Case cases[] = {
      {false, false, true}, {false, true, false}, {true, false, false}, {true, true, false}};
  for (const Case& c : cases) {
    const TSharedHandle held = Open(c.held_exclusive);
    ASSERT_GT(held.handle, 0);
    const int32_t child = OpenInChild(name, c.wanted_exclusive);
    if (c.granted) {
      EXPECT_GT(child, 0);
    } else {
      EXPECT_EQ(child, kAccessDenied) << c.held_exclusive << " then " << c.wanted_exclusive;
    }
    ASSERT_EQ(engine.CloseSharedFile(held.file, false, held.handle), 0);
  }
  EXPECT_GT(OpenInChild(name, true), 0);  // nothing is held any more
}

TEST_F(CrossProcessTest, CreatingHoldsTheFileExclusively) {
  const TSharedHandle created = engine.CreateSharedFile(name, false, false, false);
  ASSERT_GT(created.handle, 0);
  EXPECT_EQ(OpenInChild(name, false), kAccessDenied);
  // Nor may the child empty the file under the parent's feet.
  created.file->Write(created.handle, "kept", 4);
  EXPECT_EQ(
      InChild([&](TFileRegistry& registry) { return registry.Create(name, false, false).handle; }),
      kAccessDenied);
  EXPECT_EQ(created.file->Size(), 4);
}

TEST_F(CrossProcessTest, ClosingOneHandleKeepsTheLocksOfAnother) {
  const TSharedHandle first = Open();
  const TSharedHandle second = Open();
  ASSERT_TRUE(first.file->LockRange(10, 100));
  ASSERT_EQ(engine.CloseSharedFile(first.file, false, first.handle), 0);
  {
    // Nor does any other open and close of the file in this process.
    TOsFile passer_by;
    ASSERT_TRUE(passer_by.Open(name, TOsAccess::kRead));
  }
  EXPECT_TRUE(engine.SharedFileExists(name, false));
  EXPECT_EQ(LockInChild(name, 1, 109), 0);
  EXPECT_EQ(LockInChild(name, 1, 110), 1);  // adjacent
  ASSERT_EQ(engine.CloseSharedFile(second.file, false, second.handle), 0);
  EXPECT_EQ(LockInChild(name, 10, 100), 1);  // the last close released it
}

TEST_F(CrossProcessTest, UnlockReleasesTheRangeForOthers) {
  const TSharedHandle open = Open();
  ASSERT_TRUE(open.file->LockRange(65535, 4294967295LL - 65535));  // a region near 2^32
  EXPECT_EQ(LockInChild(name, 1, 4294967295LL - 2), 0);
  ASSERT_TRUE(open.file->UnlockRange(65535, 4294967295LL - 65535));
  EXPECT_EQ(LockInChild(name, 1, 4294967295LL - 2), 1);
}

TEST_F(CrossProcessTest, RenameAndDeleteWaitUntilOthersClose) {
  const TSharedHandle open = Open();
  EXPECT_EQ(InChild([&](TFileRegistry& registry) { return registry.Delete(name); }), kAccessDenied);
  EXPECT_EQ(InChild([&](TFileRegistry& registry) { return registry.Rename(name, name + "2"); }),
            kAccessDenied);
  ASSERT_EQ(engine.CloseSharedFile(open.file, false, open.handle), 0);
  EXPECT_EQ(folder.Read("shared.dat"), "contents");
  EXPECT_EQ(InChild([&](TFileRegistry& registry) { return registry.Delete(name); }), 0);
  EXPECT_TRUE(folder.Names().empty());
}

}  // namespace
}  // namespace tessil
