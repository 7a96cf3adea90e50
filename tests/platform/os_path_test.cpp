/*
 * Checks three path helpers on files in a temporary folder. ResolvePathCase maps a name to the
 * existing file that matches it without regard to case, component by component; QueryPath reports
 * existence, directory and read-only status, setting errno when the path is missing;
 * RenameNoReplace refuses to overwrite an existing target.
 */
#include "platform/os_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "tests/platform/temp_folder.h"

namespace tessil {
namespace {

TEST(OsPath, ResolvesNamesThatDifferOnlyInLetterCase) {
  TTempFolder folder;
  folder.Write("topic.dat", "t");
  folder.Write("Überblick.dat", "u");
  folder.Write("twin.DAT", "1");
  folder.Write("Twin.dat", "2");
  std::filesystem::create_directory(folder / "Sub");
  folder.Write("Sub/inner.idx", "i");
  struct Case {
    const char* asked;
    const char* found;
  };
  // Each asked name must resolve to the folder joined with found; names with no match come back as
  // asked.
  const Case cases[] = {
      {"topic.dat", "topic.dat"},
      {"Topic.dat", "topic.dat"},
      {"TOPIC.DAT", "topic.dat"},
      {"überblick.DAT", "Überblick.dat"},
      {"TWIN.dat", "Twin.dat"},  // of two variants, the smallest in byte order
      {"twin.DAT", "twin.DAT"},  // an exact name always wins
      {"SUB/INNER.IDX", "Sub/inner.idx"},
      {"other.dat", "other.dat"},  // nothing to find: unchanged
      {"MISSING/topic.dat", "MISSING/topic.dat"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolvePathCase(folder / c.asked), folder / c.found) << c.asked;
  }
}

TEST(OsPath, ReadOnlyIsTheMissingWritePermission) {
  TTempFolder folder;
  const std::string writable = folder.Write("rw.dat", "x");
  const std::string read_only = folder.Write("ro.dat", "x");
  // 0444 removes every write bit, which is what read_only reports.
  ASSERT_EQ(chmod(read_only.c_str(), 0444), 0);

  EXPECT_FALSE(QueryPath(writable).read_only);
  const TPathInfo info = QueryPath(read_only);
  EXPECT_TRUE(info.exists);
  EXPECT_TRUE(info.read_only);  // also for a process that could write anyway
  EXPECT_TRUE(QueryPath(folder.Path()).is_directory);
  errno = 0;
  EXPECT_FALSE(QueryPath(folder / "missing").exists);
  // A missing path reports exists as false and leaves ENOENT in errno.
  EXPECT_EQ(errno, ENOENT);
}

TEST(OsPath, RenameNeverReplacesAnExistingFile) {
  TTempFolder folder;
  const std::string from = folder.Write("a.dat", "a");
  const std::string to = folder.Write("b.dat", "b");
  errno = 0;
  // The refused rename sets EEXIST, and the target keeps its old contents.
  EXPECT_FALSE(RenameNoReplace(from, to));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(folder.Read("b.dat"), "b");
  // With a free name the rename succeeds and the source name disappears.
  EXPECT_TRUE(RenameNoReplace(from, folder / "c.dat"));
  EXPECT_EQ(folder.Read("c.dat"), "a");
  EXPECT_FALSE(QueryPath(from).exists);
}

}  // namespace
}  // namespace tessil
