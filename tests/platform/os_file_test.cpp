#include "platform/os_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "tests/platform/temp_folder.h"

namespace tessil {
namespace {

class OsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { path = folder.Write("locks.dat", "0123456789"); }

  TTempFolder folder;
  std::string path;
};

// Two descriptions of one file in one process conflict like two processes:
// this is what classic POSIX locks would never do.
TEST_F(OsFileTest, RangeLocksOfTwoDescriptionsConflict) {
  TOsFile first;
  TOsFile second;
  ASSERT_TRUE(first.Open(path, TOsAccess::kReadWrite));
  ASSERT_TRUE(second.Open(path, TOsAccess::kReadWrite));
  ASSERT_TRUE(first.LockRange(100, 10));
  EXPECT_FALSE(second.LockRange(109, 1));  // the last byte overlaps
  EXPECT_FALSE(second.LockRange(90, 11));  // the first byte overlaps
  EXPECT_TRUE(second.LockRange(110, 5));   // adjacent
  EXPECT_TRUE(second.LockRange(95, 5));
  {
    // Opening and closing the file elsewhere leaves the locks alone.
    TOsFile passer_by;
    ASSERT_TRUE(passer_by.Open(path, TOsAccess::kRead));
  }
  EXPECT_FALSE(second.LockRange(100, 1));
  ASSERT_TRUE(first.UnlockRange(100, 10));
  EXPECT_TRUE(second.LockRange(100, 10));
}

TEST_F(OsFileTest, ShareModesEmulatedOnTheLastByte) {
  struct Case {
    TShareMode held;
    TShareMode wanted;
    bool granted;
  };
  const Case cases[] = {
      {TShareMode::kShared, TShareMode::kShared, true},
      {TShareMode::kShared, TShareMode::kExclusive, false},
      {TShareMode::kExclusive, TShareMode::kShared, false},
      {TShareMode::kExclusive, TShareMode::kExclusive, false},
  };
  for (const Case& c : cases) {
    TOsFile holder;
    TOsFile opener;
    ASSERT_TRUE(holder.Open(path, TOsAccess::kReadWrite));
    ASSERT_TRUE(opener.Open(path, TOsAccess::kReadWrite));
    ASSERT_TRUE(holder.LockShare(c.held));
    errno = 0;
    EXPECT_EQ(opener.LockShare(c.wanted), c.granted)
        << static_cast<int>(c.held) << " then " << static_cast<int>(c.wanted);
    if (!c.granted) {
      EXPECT_TRUE(errno == EAGAIN || errno == EACCES);
    }
  }
}

TEST_F(OsFileTest, ReadingOnlyDescriptionsStillKeepWritersOut) {
  TOsFile reader;
  TOsFile writer;
  ASSERT_TRUE(reader.Open(path, TOsAccess::kRead));
  ASSERT_TRUE(writer.Open(path, TOsAccess::kReadWrite));
  ASSERT_TRUE(writer.LockShare(TShareMode::kShared));
  EXPECT_FALSE(reader.LockShare(TShareMode::kExclusive));  // someone else is in
  writer.Close();
  ASSERT_TRUE(writer.Open(path, TOsAccess::kReadWrite));
  EXPECT_TRUE(reader.LockShare(TShareMode::kExclusive));
  EXPECT_FALSE(writer.LockShare(TShareMode::kExclusive));
  ASSERT_TRUE(reader.LockRange(10, 1));
  EXPECT_FALSE(writer.LockRange(10, 1));
}

TEST_F(OsFileTest, NoRangeReachesTheShareByte) {
  TOsFile file;
  ASSERT_TRUE(file.Open(path, TOsAccess::kReadWrite));
  ASSERT_TRUE(file.LockShare(TShareMode::kShared));
  errno = 0;
  EXPECT_FALSE(file.LockRange(kShareLockOffset, 1));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(file.LockRange(kShareLockOffset - 10, 11));
  EXPECT_FALSE(file.LockRange(0, 0));
  EXPECT_FALSE(file.LockRange(-1, 2));
  // The highest regions of the lock protocol end just below it.
  EXPECT_TRUE(file.LockRange(kShareLockOffset - 65535, 65535));
  EXPECT_TRUE(file.LockRange(kShareLockOffset - 65535 - 4096, 4096));
}

TEST_F(OsFileTest, ReadsStopAtTheEndAndWritesExtend) {
  TOsFile file;
  ASSERT_TRUE(file.Open(path, TOsAccess::kReadWrite));
  char buffer[16] = {};
  EXPECT_EQ(file.ReadAt(6, buffer, 8), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(file.ReadAt(20, buffer, 8), 0);
  EXPECT_EQ(file.WriteAt(12, "ab", 2), 2);
  EXPECT_EQ(file.Size(), 14);
  ASSERT_TRUE(file.Truncate(3));
  EXPECT_EQ(folder.Read("locks.dat"), "012");
  file.Close();
  errno = 0;
  EXPECT_EQ(file.Size(), -1);
  EXPECT_EQ(errno, EBADF);
}

// Whichever way the file was opened, and however often the same object
// opened files before, the check follows the file itself: a rename away
// and a new file under the old name are both noticed.
TEST_F(OsFileTest, NamedByFollowsTheOpenFileAcrossRenamesAndReopens) {
  const std::string moved = folder / "moved.dat";
  const struct {
    const char* way;
    bool (*open)(TOsFile&, const std::string&);
  } kWays[] = {
      {"prefer write", [](TOsFile& f, const std::string& p) { return f.OpenPreferWrite(p); }},
      {"read only", [](TOsFile& f, const std::string& p) { return f.Open(p, TOsAccess::kRead); }},
      {"open or create", [](TOsFile& f, const std::string& p) { return f.OpenOrCreate(p); }},
  };
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.way);
    folder.Write("locks.dat", "first");
    TOsFile file;
    ASSERT_TRUE(way.open(file, path));
    EXPECT_TRUE(file.IsNamedBy(path));
    ASSERT_EQ(std::rename(path.c_str(), moved.c_str()), 0);
    EXPECT_FALSE(file.IsNamedBy(path));
    EXPECT_TRUE(file.IsNamedBy(moved));
    folder.Write("locks.dat", "second");
    EXPECT_FALSE(file.IsNamedBy(path));
    // The same object on the new file forgets the old one.
    file.Close();
    ASSERT_TRUE(way.open(file, path));
    EXPECT_TRUE(file.IsNamedBy(path));
    EXPECT_FALSE(file.IsNamedBy(moved));
  }
}

}  // namespace
}  // namespace tessil
