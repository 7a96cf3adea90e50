// The registries of shared files, through the engine object.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/files/base_file.h"
#include "engine/files/file_registry.h"
#include "tests/platform/temp_folder.h"

namespace tessil {
namespace {

// Engine result codes the registries return for a name that is not found and for a refused
// request.
constexpr int32_t kNotFound = -11010;
constexpr int32_t kAccessDenied = -11013;

class SharedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { engine.Start(); }
  // Stop runs after each test, so files a test leaves open are released before the next test
  // starts.
  void TearDown() override { engine.Stop(); }  // frees whatever a test left open

  TSharedHandle Open(const std::string& name, bool in_memory, TFileOptions options = {}) {
    return engine.OpenSharedFile(name, in_memory, options);
  }
  // Makes `name` exist, closed, with `contents`.
  void Make(const std::string& name, bool in_memory, const std::string& contents = "abc") {
    const TSharedHandle created = engine.CreateSharedFile(name, in_memory, false, false);
    ASSERT_GT(created.handle, 0) << name;
    Write(created, contents);
    ASSERT_EQ(engine.CloseSharedFile(created.file, in_memory, created.handle), 0);
  }
  static void Write(const TSharedHandle& at, const std::string& bytes) {
    ASSERT_EQ(at.file->Write(at.handle, bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
  }
  // Seeks the handle to the start before reading. A failed read (-1) is clamped to an empty string
  // so the resize cannot go negative.
  static std::string ReadFromStart(const TSharedHandle& at, int32_t count) {
    std::string bytes(count, '\0');
    at.file->Seek(at.handle, TSeekOrigin::kBegin, 0);
    bytes.resize(std::max(0, at.file->Read(at.handle, bytes.data(), count)));
    return bytes;
  }

  TDataEngine& engine = TDataEngine::Instance();
  TTempFolder folder;
};

TEST_F(SharedFilesTest, OpensOfOneDiskNameShareOneObject) {
  folder.Write("topic.dat", "abc");
  const TSharedHandle first = Open(folder / "topic.dat", false);
  // Surrounding spaces and letter case are ignored when names are matched, so this open joins the
  // first object. Handles are numbered within that object.
  const TSharedHandle second = Open("  " + folder / "TOPIC.DAT" + " ", false);
  ASSERT_EQ(first.handle, 1);
  ASSERT_EQ(second.handle, 2);
  EXPECT_EQ(second.file, first.file);

  EXPECT_EQ(engine.CloseSharedFile(first.file, false, first.handle), 0);
  EXPECT_EQ(ReadFromStart(second, 3), "abc");  // still open for the other handle
  // Closing a handle that is already closed is reported as not found, while the other handle stays
  // usable.
  EXPECT_EQ(engine.CloseSharedFile(first.file, false, first.handle), kNotFound);
  EXPECT_EQ(engine.CloseSharedFile(second.file, false, second.handle), 0);
  // The last close freed the object: a closed pointer is no longer known.
  EXPECT_EQ(engine.CloseSharedFile(second.file, false, second.handle), kNotFound);
  // After the object is freed, a new open builds a new object whose handle numbers start again at
  // 1.
  EXPECT_EQ(Open(folder / "topic.dat", false).handle, 1);  // a new object starts over
}

TEST_F(SharedFilesTest, ExclusiveOpensConflictInBothRegistries) {
  struct Case {
    bool first_exclusive;
    bool second_exclusive;
    bool granted;
  };
  // Only two shared opens may coexist. An exclusive open on either side refuses the second one.
  const Case cases[] = {
      {false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
  for (const bool in_memory : {false, true}) {
    int n = 0;
    for (const Case& c : cases) {
      // A new name for every case keeps the opens left by earlier cases from interfering. Stop in
      // TearDown releases all of them.
      const std::string name = folder / ("f" + std::to_string(n++) + ".dat");
      Make(name, in_memory);
      const TSharedHandle first = Open(name, in_memory, {.exclusive = c.first_exclusive});
      ASSERT_GT(first.handle, 0);
      const TSharedHandle second = Open(name, in_memory, {.exclusive = c.second_exclusive});
      if (c.granted) {
        EXPECT_EQ(second.file, first.file);
      } else {
        EXPECT_EQ(second.handle, kAccessDenied) << in_memory << c.first_exclusive;
      }
    }
  }
}

TEST_F(SharedFilesTest, CreatingIsExclusiveAndRefusedWhileOpen) {
  for (const bool in_memory : {false, true}) {
    const std::string name = folder / (in_memory ? "m.dat" : "d.dat");
    Make(name, in_memory, "old contents");
    const TSharedHandle open = Open(name, in_memory);
    // Creating over a name that is open is refused, and the open handle still reads the old bytes.
    EXPECT_EQ(engine.CreateSharedFile(name, in_memory, false, false).handle, kAccessDenied);
    EXPECT_EQ(ReadFromStart(open, 3), "old");
    ASSERT_EQ(engine.CloseSharedFile(open.file, in_memory, open.handle), 0);

    // Once the file is closed, creating empties it to size 0 and holds it exclusively, so even a
    // shared open is refused.
    const TSharedHandle created = engine.CreateSharedFile(name, in_memory, false, false);
    ASSERT_GT(created.handle, 0);
    EXPECT_EQ(created.file->Size(), 0);
    EXPECT_EQ(Open(name, in_memory).handle, kAccessDenied);  // a new file is exclusive
  }
}

TEST_F(SharedFilesTest, CreatingOnlyNewFilesAndOpeningWithCreationKeepWhatExists) {
  for (const bool in_memory : {false, true}) {
    const std::string kept = folder / (in_memory ? "m-kept.dat" : "d-kept.dat");
    const std::string fresh = folder / (in_memory ? "m-fresh.dat" : "d-fresh.dat");
    Make(kept, in_memory, "kept");
    // TExistingFile::kRefuse makes creation fail with access denied when the name already exists.
    EXPECT_EQ(engine.CreateSharedFile(kept, in_memory, false, false, TExistingFile::kRefuse).handle,
              kAccessDenied);
    // create_missing opens an existing file as it is, without emptying it.
    const TSharedHandle opened = Open(kept, in_memory, {.create_missing = true});
    EXPECT_EQ(ReadFromStart(opened, 9), "kept");
    ASSERT_EQ(engine.CloseSharedFile(opened.file, in_memory, opened.handle), 0);

    const TSharedHandle created = Open(fresh, in_memory, {.create_missing = true});
    ASSERT_GT(created.handle, 0);
    EXPECT_EQ(created.file->Size(), 0);
    ASSERT_EQ(engine.CloseSharedFile(created.file, in_memory, created.handle), 0);
    // After the fresh file is deleted, creating with kRefuse succeeds because the name no longer
    // exists.
    ASSERT_EQ(engine.DeleteSharedFile(fresh, in_memory), 0);
    const TSharedHandle made =
        engine.CreateSharedFile(fresh, in_memory, false, false, TExistingFile::kRefuse);
    EXPECT_GT(made.handle, 0);
  }
}

TEST_F(SharedFilesTest, RenameAndDeleteRefuseOpenNames) {
  for (const bool in_memory : {false, true}) {
    const std::string open_name = folder / (in_memory ? "m-open.dat" : "d-open.dat");
    const std::string closed_name = folder / (in_memory ? "m-closed.dat" : "d-closed.dat");
    const std::string new_name = folder / (in_memory ? "m-new.dat" : "d-new.dat");
    Make(open_name, in_memory, "open");
    Make(closed_name, in_memory, "closed");
    const TSharedHandle open = Open(open_name, in_memory);

    // A name that is open can be neither the target nor the source of a rename, nor deleted. The
    // refused rename also leaves its source in place.
    EXPECT_EQ(engine.RenameSharedFile(closed_name, in_memory, open_name), kAccessDenied);
    EXPECT_EQ(engine.RenameSharedFile(open_name, in_memory, new_name), kAccessDenied);
    EXPECT_EQ(engine.DeleteSharedFile(open_name, in_memory), kAccessDenied);
    EXPECT_TRUE(engine.SharedFileExists(closed_name, in_memory));

    ASSERT_EQ(engine.CloseSharedFile(open.file, in_memory, open.handle), 0);
    // Once its last handle is closed, the file can be renamed, and its contents go with it to the
    // new name.
    EXPECT_EQ(engine.RenameSharedFile(open_name, in_memory, new_name), 0);
    EXPECT_FALSE(engine.SharedFileExists(open_name, in_memory));
    const TSharedHandle renamed = Open(new_name, in_memory);
    EXPECT_EQ(ReadFromStart(renamed, 9), "open");
    ASSERT_EQ(engine.CloseSharedFile(renamed.file, in_memory, renamed.handle), 0);
    EXPECT_EQ(engine.DeleteSharedFile(new_name, in_memory), 0);
    EXPECT_FALSE(engine.SharedFileExists(new_name, in_memory));
  }
}

TEST_F(SharedFilesTest, NamesThatDoNotExist) {
  const std::string missing = folder / "missing.dat";
  for (const bool in_memory : {false, true}) {
    EXPECT_FALSE(engine.SharedFileExists(missing, in_memory));
    // A missing name gives the not-found code for open, rename and delete, in both registries
    // alike.
    EXPECT_EQ(Open(missing, in_memory).handle, kNotFound);
    EXPECT_EQ(engine.RenameSharedFile(missing, in_memory, missing + "2"), kNotFound);
    EXPECT_EQ(engine.DeleteSharedFile(missing, in_memory), kNotFound);
  }
  // A folder's path is not reported as an existing file, and opening it is refused rather than
  // reported as not found.
  EXPECT_FALSE(engine.SharedFileExists(folder.Path(), false));  // a folder is no file
  EXPECT_EQ(Open(folder.Path(), false).handle, kAccessDenied);
}

TEST_F(SharedFilesTest, DiskRenameNeverReplacesAFile) {
  const std::string from = folder.Write("from.dat", "from");
  folder.Write("TO.dat", "to");
  // The target differs from the existing "TO.dat" only in letter case, and the rename is refused
  // because names resolve without case. Both files keep their bytes.
  EXPECT_EQ(engine.RenameSharedFile(from, false, folder / "to.dat"), kAccessDenied);
  EXPECT_EQ(folder.Read("TO.dat"), "to");
  EXPECT_EQ(folder.Read("from.dat"), "from");
}

TEST_F(SharedFilesTest, MemoryFileKeepsItsContentsUnlessTemporary) {
  const std::string kept = folder / "kept.dat";
  // A memory file created and closed stays in its registry with its bytes, so a later open reads
  // them back.
  Make(kept, true, "kept bytes");
  const TSharedHandle again = Open(kept, true);
  EXPECT_EQ(ReadFromStart(again, 20), "kept bytes");
  EXPECT_FALSE(engine.SharedFileExists(kept, false));  // memory files are not on disk

  const std::string temporary = folder / "temporary.dat";
  // The third argument true makes the file temporary. A temporary memory file is gone once its
  // last handle closes.
  const TSharedHandle created = engine.CreateSharedFile(temporary, true, true, false);
  Write(created, "gone");
  ASSERT_EQ(engine.CloseSharedFile(created.file, true, created.handle), 0);
  EXPECT_FALSE(engine.SharedFileExists(temporary, true));
}

TEST_F(SharedFilesTest, TemporaryDiskFileGoesWithItsLastHandle) {
  const std::string name = folder / "work.dat";
  // A temporary disk file exists in the folder while it is open and is deleted when its last
  // handle closes.
  const TSharedHandle created = engine.CreateSharedFile(name, false, true, false);
  ASSERT_GT(created.handle, 0);
  Write(created, "scratch");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"work.dat"});
  ASSERT_EQ(engine.CloseSharedFile(created.file, false, created.handle), 0);
  EXPECT_TRUE(folder.Names().empty());
}

TEST_F(SharedFilesTest, ReadOnlyFileOpensWithReadOnlyForced) {
  const std::string name = folder.Write("ro.dat", "fixed");
  ASSERT_EQ(chmod(name.c_str(), 0444), 0);
  TFileOptions options;  // asks for writing
  // The options are passed by reference. When the file can only be read, the open still succeeds
  // and sets both read_only and read_only_forced.
  const TSharedHandle open = engine.OpenSharedFile(name, false, options);
  ASSERT_GT(open.handle, 0);
  EXPECT_TRUE(options.read_only);
  EXPECT_TRUE(options.read_only_forced);
  EXPECT_EQ(open.file->Write(open.handle, "x", 1), -1);
  EXPECT_EQ(ReadFromStart(open, 9), "fixed");
  ASSERT_EQ(engine.CloseSharedFile(open.file, false, open.handle), 0);
  // Creating over a file that can only be read is refused, and its bytes stay as they were.
  EXPECT_EQ(engine.CreateSharedFile(name, false, false, false).handle, kAccessDenied);
  EXPECT_EQ(folder.Read("ro.dat"), "fixed");
}

TEST_F(SharedFilesTest, ReadOnlyRequestLimitsOnlyItsOwnHandle) {
  const std::string name = folder.Write("rw.dat", "abc");
  // A handle that asks for read-only access is refused both writes and truncation. A writing
  // handle on the same object is unaffected, and the reader sees what that handle wrote.
  TFileOptions reading{.read_only = true};
  const TSharedHandle reader = engine.OpenSharedFile(name, false, reading);
  EXPECT_TRUE(reading.read_only);
  EXPECT_FALSE(reading.read_only_forced);
  TFileOptions writing;
  const TSharedHandle writer = engine.OpenSharedFile(name, false, writing);
  EXPECT_FALSE(writing.read_only);
  EXPECT_EQ(reader.file->Write(reader.handle, "x", 1), -1);
  EXPECT_EQ(reader.file->Write(reader.handle, nullptr, 0), -1);  // no truncation either
  Write(writer, "xyz!");
  EXPECT_EQ(ReadFromStart(reader, 9), "xyz!");
}

TEST_F(SharedFilesTest, DiskNamesResolveWithoutLetterCase) {
  folder.Write("topic.dat", "abc");
  EXPECT_TRUE(engine.SharedFileExists(folder / "Topic.DAT", false));
  const TSharedHandle open = Open(folder / "TOPIC.dat", false);
  EXPECT_EQ(ReadFromStart(open, 9), "abc");
  ASSERT_EQ(engine.CloseSharedFile(open.file, false, open.handle), 0);

  // Creating under a name that differs only in case empties the existing file instead of adding a
  // second one. Rename takes the letter case of its new name, and delete finds the file whatever
  // its case.
  const TSharedHandle created = engine.CreateSharedFile(folder / "Topic.Dat", false, false, false);
  ASSERT_GT(created.handle, 0);
  ASSERT_EQ(engine.CloseSharedFile(created.file, false, created.handle), 0);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"topic.dat"});  // emptied, not doubled
  EXPECT_EQ(folder.Read("topic.dat"), "");

  EXPECT_EQ(engine.RenameSharedFile(folder / "TOPIC.DAT", false, folder / "Orders.dat"), 0);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"Orders.dat"});
  EXPECT_EQ(engine.DeleteSharedFile(folder / "orders.DAT", false), 0);
  EXPECT_TRUE(folder.Names().empty());
}

TEST_F(SharedFilesTest, DiskFileReadsWritesAndTruncates) {
  const TSharedHandle file = engine.CreateSharedFile(folder / "io.dat", false, false, false);
  Write(file, "0123456789");
  EXPECT_EQ(file.file->Seek(file.handle, TSeekOrigin::kEnd, 0), 10);
  // Seeking to the end gives 10, and moving back 6 gives 4. A zero-length write there cuts the
  // file to 4 bytes. A negative seek fails without moving the position, so Flush leaves "0123" on
  // disk.
  EXPECT_EQ(file.file->Seek(file.handle, TSeekOrigin::kCurrent, -6), 4);
  EXPECT_EQ(file.file->Write(file.handle, nullptr, 0), 0);
  EXPECT_EQ(file.file->Size(), 4);
  EXPECT_EQ(file.file->Seek(file.handle, TSeekOrigin::kBegin, -1), -1);
  EXPECT_TRUE(file.file->Flush());
  EXPECT_EQ(folder.Read("io.dat"), "0123");
}

// Creating empties a file that holds something, and leaves a new one alone
// (ext4 would write a truncated new file out when it is closed).
TEST_F(SharedFilesTest, CreatingADiskFileEmptiesWhatItHeld) {
  // Runs once over a file that held ten bytes and once over an empty one. Either way the created
  // file starts at size 0 and ends holding only what was written.
  for (const char* before : {"0123456789", ""}) {
    SCOPED_TRACE(before);
    folder.Write("made.dat", before);
    const TSharedHandle file = engine.CreateSharedFile(folder / "made.dat", false, false, false);
    ASSERT_GT(file.handle, 0);
    EXPECT_EQ(file.file->Size(), 0);
    Write(file, "ab");
    ASSERT_EQ(engine.CloseSharedFile(file.file, false, file.handle), 0);
    EXPECT_EQ(folder.Read("made.dat"), "ab");
  }
}

// The engine keeps its own record of range locks per object, checked before the OS lock. That
// record is what makes a second lock on an overlapping range fail here.
TEST_F(SharedFilesTest, DiskRangeLocksKeepHandlesOfOneProcessApart) {
  const std::string name = folder.Write("locks.dat", "");
  const TSharedHandle first = Open(name, false);
  const TSharedHandle second = Open(name, false);
  TBaseFile* file = first.file;
  ASSERT_TRUE(file->LockRange(10, 100));
  // One OS description holds both handles, and the OS alone would grant this.
  EXPECT_FALSE(file->LockRange(10, 100));
  // A lock at 109 overlaps the last byte of 100..109, while one at 110 is adjacent and granted.
  EXPECT_FALSE(file->LockRange(1, 109));
  EXPECT_TRUE(file->LockRange(1, 110));
  EXPECT_TRUE(file->UnlockRange(10, 100));
  // A second unlock finds nothing at offset 100, and the range is free again for a lock of 5
  // bytes.
  EXPECT_FALSE(file->UnlockRange(10, 100));
  EXPECT_TRUE(file->LockRange(5, 100));
  EXPECT_EQ(engine.CloseSharedFile(second.file, false, second.handle), 0);
  // Closing one of two handles leaves the object's locks in place, so byte 100 stays locked.
  EXPECT_FALSE(file->LockRange(1, 100));  // the remaining handle keeps the locks
}

// Stop closes every disk file, frees every memory file and deletes temporary disk files. After
// Start, a disk file that was held exclusively opens again exclusively with handle 1.
TEST_F(SharedFilesTest, StopClosesDiskFilesAndFreesMemoryFiles) {
  const std::string disk = folder.Write("disk.dat", "d");
  const std::string memory = folder / "memory.dat";
  Make(memory, true);
  ASSERT_GT(Open(disk, false, {.exclusive = true}).handle, 0);
  ASSERT_GT(engine.CreateSharedFile(folder / "temp.dat", false, true, false).handle, 0);

  engine.Stop();
  engine.Start();
  EXPECT_FALSE(engine.SharedFileExists(memory, true));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"disk.dat"});  // the temporary is gone
  EXPECT_EQ(Open(disk, false, {.exclusive = true}).handle, 1);      // nothing holds it any more
}

}  // namespace
}  // namespace tessil
