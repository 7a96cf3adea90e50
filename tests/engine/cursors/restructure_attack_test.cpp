// Table creation and restructuring under attack: a process killed just
// before each file rename and deletion that puts a rebuilt table in the old
// one's place, a copy killed or cut short, hostile definitions, copies onto
// their own source or nowhere, and other sessions holding or writing the
// table. Each is refused with an engine error or works, and the table opens
// afterwards as the old one or the new one, whole, never a mix.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/core/data_session.h"
#include "engine/tables/data_directory.h"
#include "tests/engine/cursors/table_structure_support.h"

namespace tessil {
namespace {

// Makes every rename and deletion of a file stop this process for its
// tracer before it happens.
void TraceFileChanges() {
  constexpr uint32_t kTraced[] = {SYS_rename, SYS_renameat, SYS_renameat2, SYS_unlink,
                                  SYS_unlinkat};
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
  for (const uint32_t number : kTraced) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog program{.len = static_cast<unsigned short>(filter.size()),
                           .filter = filter.data()};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    _exit(2);
  }
}

// Runs `work` in a child process, killed just before its `kill_at`-th
// rename or deletion of a file. True when it was killed; false when the
// work ended first (`completed` then says whether it succeeded).
bool KilledAtFileChange(int kill_at, const std::function<void()>& work, bool& completed) {
  const pid_t child = fork();
  if (child == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
    TraceFileChanges();
    int status = 1;
    try {
      RestartEngine([](TEngineSettings&) {});
      work();
      status = 0;
    } catch (...) {
    }
    _exit(status);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL);
  ptrace(PTRACE_CONT, child, nullptr, nullptr);
  int seen = 0;
  for (;;) {
    waitpid(child, &status, 0);
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      return false;
    }
    const bool file_change = status >> 8 == (SIGTRAP | (PTRACE_EVENT_SECCOMP << 8));
    if (file_change && ++seen == kill_at) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return true;
    }
    const int passed_on = file_change || WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
    ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(intptr_t(passed_on)));
  }
}

const std::vector<TItem> kRows = {{1, "pear", 5, "green fruit"},
                                  {2, "apple", 7},
                                  {3, "fig", 5, std::string(3000, 'x')},
                                  {4, "", 9},
                                  {5, "apple", 1, "red"}};

class RestructureAttackTest : public TableStructureTest {
 protected:
  void SetUp() override {
    TableStructureTest::SetUp();
    std::filesystem::create_directory(Private());
    session_->SetPrivateDirectory(Private());
  }
  std::string Private() const { return folder_.Path() + "/private"; }

  // In a fresh session, as another program would.
  void AlterInChild(const TTableDefinition& definition, bool no_backup) const {
    TDataSession session;
    session.SetPrivateDirectory(Private());
    std::unique_ptr<TDataCursor> cursor =
        TDataCursor::Create(session.OpenDatabase("Work", folder_.Path()));
    cursor->SetTableName(kItems);
    cursor->SetOptions({.exclusive = true});
    cursor->AlterTable(definition, {}, no_backup);
  }

  // The table opens as before the change or as after it, with every record
  // and every index.
  void ExpectOldOrNew(const std::vector<std::string>& rows, uint16_t old_type,
                      uint16_t new_type) const {
    std::unique_ptr<TDataCursor> cursor = OpenCursor();
    EXPECT_EQ(Rows(*cursor), rows);
    EXPECT_EQ(cursor->SecondaryIndexCount(), 1u);
    const uint16_t type = cursor->Field(3).data_type;
    EXPECT_TRUE(type == old_type || type == new_type) << type;
    cursor.reset();
    ExpectIndexesMatchRecords();
  }
};

TEST_F(RestructureAttackTest, ARebuildKilledAtEachFileChangeLeavesTheOldTableOrTheNew) {
  for (const bool no_backup : {false, true}) {
    bool completed = false;
    for (int kill_at = 1; !completed; ++kill_at) {
      SCOPED_TRACE((no_backup ? "no backup, killed at change " : "killed at change ") +
                   std::to_string(kill_at));
      ASSERT_LT(kill_at, 40) << "the rebuild never ends";
      CreateItems(kRows);
      const std::vector<std::string> before = Rows();
      TTableDefinition definition = ItemsTable();
      definition.fields[2].data_type = kTypeLargeInt;
      KilledAtFileChange(
          kill_at, [&] { AlterInChild(definition, no_backup); }, completed);
      ExpectOldOrNew(before, kTypeInteger, kTypeLargeInt);
      EXPECT_FALSE(FileExists("items.rpl"));
      EXPECT_EQ(folder_object_->ListTables(), std::vector<std::string>{kItems});
      if (HasFailure()) return;
      Cursor()->DropTable();
    }
  }
}

TEST_F(RestructureAttackTest, ARenameKilledAtEachFileChangeLeavesTheTableUnderOneName) {
  bool completed = false;
  for (int kill_at = 1; !completed; ++kill_at) {
    SCOPED_TRACE("killed at change " + std::to_string(kill_at));
    ASSERT_LT(kill_at, 20) << "the rename never ends";
    CreateItems(kRows);
    const std::vector<std::string> before = Rows();
    KilledAtFileChange(
        kill_at,
        [&] {
          TDataSession session;
          std::unique_ptr<TDataCursor> cursor =
              TDataCursor::Create(session.OpenDatabase("Work", folder_.Path()));
          cursor->SetTableName(kItems);
          cursor->RenameTableTo("goods");
        },
        completed);
    const std::vector<std::string> tables = folder_object_->ListTables();
    ASSERT_EQ(tables.size(), 1u);
    const std::string name = tables[0];
    // Named in another letter case, the table is the same.
    std::unique_ptr<TDataCursor> cursor = OpenCursor(name == kItems ? "ITEMS" : "Goods");
    EXPECT_EQ(Rows(*cursor), before);
    EXPECT_EQ(cursor->SecondaryIndexCount(), 1u);
    cursor.reset();
    ExpectIndexesMatchRecords(name);
    // Nothing of it stays behind under the other name.
    const std::string other = name == kItems ? "goods" : kItems;
    for (const char* extension : {".idx", ".blb"})
      EXPECT_FALSE(FileExists(other + extension)) << other + extension;
    if (HasFailure()) return;
    Cursor(name)->DropTable();
  }
}

// A definition refused with an engine error, or a table that takes a record
// and gives it back with whole indexes.
struct THostileDefinition {
  const char* what;
  std::function<void(TTableDefinition&)> change;
  uint16_t code;
};

TTableDefinition ManyIntegers(size_t count) {
  TTableDefinition definition;
  for (size_t i = 1; i <= count; ++i)
    definition.fields.push_back(MakeField(uint16_t(i), "F" + std::to_string(i), kTypeInteger));
  return definition;
}

TEST_F(RestructureAttackTest, HostileDefinitionsAreRefusedOrWork) {
  const THostileDefinition cases[] = {
      {"names equal but for case", [](auto& d) { d.fields[1].name = "ID"; },
       TESSIL_INVALIDFIELDNAME},
      {"blank name", [](auto& d) { d.fields[1].name = "   "; }, TESSIL_INVALIDFIELDNAME},
      {"names equal in their first 60 characters",
       [](auto& d) {
         d.fields[1].name = std::string(60, 'n') + "1";
         d.fields[2].name = std::string(60, 'n') + "2";
       },
       TESSIL_INVALIDFIELDNAME},
      {"name of 70 characters", [](auto& d) { d.fields[1].name = std::string(70, 'n'); }, 0},
      {"name with a path", [](auto& d) { d.fields[1].name = "a/../b"; }, 0},
      {"1,024 fields", [](auto& d) { d = ManyIntegers(1024); }, 0},
      {"1,025 fields", [](auto& d) { d = ManyIntegers(1025); }, TESSIL_FLDLIMIT},
      {"field number twice", [](auto& d) { d.fields[2].field_number = 1; }, TESSIL_INVALIDFLDTYPE},
      {"unknown type", [](auto& d) { d.fields[2].data_type = 200; }, TESSIL_INVALIDFLDTYPE},
      {"index over a BLOB", [](auto& d) { d.indexes[1].fields = {4}; }, TESSIL_SEARCHCOLREQD},
      {"index over a missing field", [](auto& d) { d.indexes[1].fields = {9}; },
       TESSIL_INVALIDIDXDESC},
      {"key past the page's third",
       [](auto& d) {
         d.fields[1].declared_size = 400;
         d.indexes[1].fields = {2};
       },
       TESSIL_INVALIDKEY},
      {"descending case-insensitive composite index",
       [](auto& d) {
         d.indexes[1] = MakeIndex("Mixed", {2, 3}, false, TKeyCompression::kNone, {true, false});
         d.indexes[1].case_insensitive = true;
       },
       0},
      {"page size 0", [](auto& d) { d.attributes.index_page_size = 0; }, TESSIL_INDEXLIMIT},
      {"page size past any", [](auto& d) { d.attributes.index_page_size = 0xFFFFFFFF; },
       TESSIL_INDEXLIMIT},
      {"block size 0", [](auto& d) { d.attributes.blob_block_size = 0; }, TESSIL_BLOBLIMIT},
      {"block size past any", [](auto& d) { d.attributes.blob_block_size = 0xFFFFFFF9; },
       TESSIL_BLOBLIMIT},
      {"unknown locale", [](auto& d) { d.attributes.locale_id = 0x7FFF1234; },
       TESSIL_CANNOTLOADLDDRV},
      {"31 secondary indexes",
       [](auto& d) {
         for (int i = 0; i < 30; ++i)
           d.indexes.push_back(MakeIndex("I" + std::to_string(i), {3}, false));
       },
       TESSIL_INDEXLIMIT},
  };
  for (const THostileDefinition& c : cases) {
    SCOPED_TRACE(c.what);
    TTableDefinition definition = ItemsTable();
    c.change(definition);
    const uint16_t code = ErrorOf([&] { Create(definition); });
    EXPECT_EQ(code, c.code);
    if (code != 0) {
      EXPECT_FALSE(FileExists("items.dat"));
      continue;
    }
    {
      std::unique_ptr<TDataCursor> cursor = OpenCursor();
      std::vector<uint8_t> record(cursor->RecordSize());
      for (int32_t id = 1; id <= 3; ++id) {
        cursor->InitRecord(record.data());
        SetIntegerField(cursor->Field(1), record.data(), id);
        cursor->InsertRecord(record.data());
      }
      EXPECT_EQ(cursor->GetRecordCount(), 3);
    }
    ExpectIndexesMatchRecords();
    Cursor()->DropTable();
  }
}

// The largest record the limit allows takes a value in every byte and
// gives it back; one byte more is refused.
TEST_F(RestructureAttackTest, TheRecordSizeLimit) {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Id", kTypeInteger)};
  for (uint16_t number = 2; number <= 128; ++number)
    definition.fields.push_back(MakeField(number, "S" + std::to_string(number), kTypeString, 512));
  definition.fields.push_back(MakeField(129, "Last", kTypeString, 512));
  while (ErrorOf([&] { Create(definition); }) == TESSIL_RECTOOBIG)
    --definition.fields.back().declared_size;
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  // Records are laid out in whole words.
  EXPECT_LT(cursor->RecordSize(), kMaxRecordSize);
  EXPECT_GT(cursor->RecordSize(), kMaxRecordSize - 16);
  std::vector<uint8_t> record(cursor->RecordSize());
  cursor->InitRecord(record.data());
  SetIntegerField(cursor->Field(1), record.data(), 7);
  for (uint32_t number = 2; number <= cursor->FieldCount(); ++number) {
    const TFieldDefinition& field = cursor->Field(number);
    SetStringField(field, record.data(), std::string(field.declared_size, 'x'), 0);
  }
  cursor->InsertRecord(record.data());
  cursor.reset();
  const std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].ends_with("|" + std::string(definition.fields.back().declared_size, 'x')));
  Cursor()->DropTable();
  ++definition.fields.back().declared_size;
  EXPECT_EQ(ErrorOf([&] { Create(definition); }), TESSIL_RECTOOBIG);
}

// Keys as long as the page allows, non-unique: pages of three keys still
// split and merge rightly.
TEST_F(RestructureAttackTest, KeysAtThePageLimitKeepTheirOrder) {
  TTableDefinition definition = ItemsTable();
  // (1024 - 13) / 3 = 337: a String field of 335 takes 336 + 1.
  definition.fields[1].declared_size = 335;
  Create(definition);
  std::vector<TItem> rows;
  for (int32_t id = 1; id <= 200; ++id)
    rows.push_back({id, std::string(300, char('a' + id % 26)) + std::to_string(id), id});
  Insert(*OpenCursor(), rows);
  ExpectIndexesMatchRecords();
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  cursor->AddSecondaryIndex(MakeIndex("Again", {2}, false));
  cursor.reset();
  ExpectIndexesMatchRecords();
}

TEST_F(RestructureAttackTest, ASecondaryIndexNameIsCutOnACharacterBoundary) {
  CreateItems(kRows);
  // 'e' with an accent takes two bytes: byte 60 falls inside the 31st.
  std::string name = "I";
  for (int i = 0; i < 35; ++i)
    name += "\xc3\xa9";
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  cursor->AddSecondaryIndex(MakeIndex(name, {3}, false));
  const std::string stored = cursor->IndexDescription(2).name;
  EXPECT_EQ(stored, name.substr(0, 59));
}

// Copies that would overwrite their own source, or go nowhere, are refused,
// the source whole.
TEST_F(RestructureAttackTest, CopiesOntoTheSourceOrNowhereAreRefused) {
  CreateItems(kRows);
  const std::vector<std::string> before = Rows();
  const struct {
    const char* what;
    std::string database;
    std::string table;
  } cases[] = {
      {"itself", "", kItems},
      {"itself in capitals", "", "ITEMS"},
      {"itself through another path", folder_.Path() + "/private/..", kItems},
      {"a folder that does not exist", folder_.Path() + "/missing", "copy"},
      {"a file for a folder", folder_.Path() + "/items.dat/", "copy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(ErrorOf([&] { Cursor()->CopyTableTo(c.database, c.table, true); }), 0);
    EXPECT_EQ(Rows(), before);
    ExpectIndexesMatchRecords();
  }
}

// While another session has the table open, whatever would move, remove or
// rebuild it is refused and the other session goes on reading it whole.
TEST_F(RestructureAttackTest, AnotherSessionsCursorHoldsTheTable) {
  CreateItems(kRows);
  Create(ItemsTable(), "source");
  const std::vector<std::string> before = Rows();
  std::unique_ptr<TDataCursor> other = TDataCursor::Create(OpenFolder(*other_session_));
  other->SetTableName(kItems);
  other->OpenCursor();
  TTableDefinition rebuilt = ItemsTable();
  rebuilt.fields[2].data_type = kTypeLargeInt;
  TTableDefinition reindexed = ItemsTable();
  reindexed.indexes[1].fields = {2, 3};
  const struct {
    const char* what;
    std::function<void()> action;
  } cases[] = {
      {"drop", [&] { Cursor()->DropTable(); }},
      {"rename", [&] { Cursor()->RenameTableTo("moved"); }},
      {"rebuild", [&] { Cursor()->AlterTable(rebuilt); }},
      {"reindex", [&] { Cursor()->AlterTable(reindexed); }},
      {"overwrite", [&] { Cursor()->CreateTable(ItemsTable(), {}, true); }},
      {"add an index", [&] { OpenCursor()->AddSecondaryIndex(MakeIndex("ByScore", {3}, false)); }},
      {"copy onto it", [&] { OpenCursor("source")->CopyTableTo("", kItems, true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf(c.action), TESSIL_OSEACCES);
    EXPECT_EQ(Rows(*other), before);
    EXPECT_FALSE(FileExists("moved.dat"));
    // No new table left over either.
    EXPECT_EQ(folder_object_->ListTables().size(), 2u);
  }
  other.reset();
  EXPECT_EQ(Rows(), before);
  ExpectIndexesMatchRecords();
}

TEST_F(RestructureAttackTest, RenamingToAnotherLetterCase) {
  CreateItems(kRows);
  const std::vector<std::string> before = Rows();
  Cursor()->RenameTableTo("Items");
  EXPECT_TRUE(FileExists("Items.dat"));
  EXPECT_TRUE(FileExists("Items.idx"));
  EXPECT_TRUE(FileExists("Items.blb"));
  EXPECT_FALSE(FileExists("items.dat"));
  EXPECT_EQ(Rows("Items"), before);
}

TEST_F(RestructureAttackTest, AlteringAnEncryptedTableNeedsItsPassword) {
  TTableDefinition definition = ItemsTable();
  definition.attributes.encrypted = true;
  definition.attributes.password = "right";
  CreateItems(kRows, definition);
  const std::vector<std::string> before = Rows();
  session_->RemoveAllPasswords();
  session_->SetPasswordCallback([&] {
    session_->AddPassword("wrong");
    return false;
  });
  definition.attributes.password = "other";
  definition.fields[2].data_type = kTypeLargeInt;
  EXPECT_EQ(ErrorOf([&] { Cursor()->AlterTable(definition); }), TESSIL_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(ErrorOf([&] { Cursor()->CopyTableTo("", "copy", true); }), TESSIL_NOTSUFFTABLERIGHTS);
  EXPECT_FALSE(FileExists("copy.dat"));
  session_->SetPasswordCallback({});
  session_->AddPassword("right");
  EXPECT_EQ(Rows(), before);
}

// A copy made while another session writes to the table holds the table as
// it stood at one moment: the writer waits for the copy, or is refused.
TEST_F(RestructureAttackTest, ACopyWhileAnotherSessionWritesIsWhole) {
  std::vector<TItem> rows;
  for (int32_t id = 1; id <= 100; ++id)
    rows.push_back({id, "n" + std::to_string(id), id});
  CreateItems(rows);
  const std::vector<std::string> before = Rows();
  TSessionSettings quick = other_session_->Settings();
  quick.lock_retry_count = 2;
  quick.lock_wait_time = 2;
  other_session_->SetSettings(quick);
  std::unique_ptr<TDataCursor> writer = TDataCursor::Create(OpenFolder(*other_session_));
  writer->SetTableName(kItems);
  writer->OpenCursor();
  bool moved = false;
  std::unique_ptr<TDataCursor> source = Cursor(kItems, false);
  source->SetCallbacks({.progress = [&](int) {
    if (moved) return;
    moved = true;
    // The first record, copied already, moves behind the last.
    ErrorOf([&] {
      std::vector<uint8_t> record(writer->RecordSize());
      writer->MoveToBeginning();
      writer->GetNextRecord(record.data());
      SetIntegerField(writer->Field(1), record.data(), 1000);
      writer->ModifyRecord(record.data());
    });
  }});
  source->CopyTableTo("", "copy", true);
  source.reset();
  writer.reset();
  EXPECT_TRUE(moved);
  const std::vector<std::string> copied = Rows("copy");
  EXPECT_EQ(copied.size(), before.size());
  const std::vector<std::string> now = Rows();
  EXPECT_TRUE(copied == before || copied == now);
}

// A copy onto an existing table that dies half-way (killed, or meeting a
// file that may not grow) leaves that table as it was, never a part copy.
TEST_F(RestructureAttackTest, ACopyThatDiesLeavesTheTableItWouldReplace) {
  constexpr int32_t kHalfway = 1'000'000;
  std::vector<TItem> rows;
  for (int32_t id = 1; id <= 400; ++id)
    rows.push_back({id, "n" + std::to_string(id), id, id % 5 == 0 ? std::string(500, 'b') : ""});
  CreateItems(rows);
  Create(ItemsTable(), "copy");
  Insert(*OpenCursor("copy"), {kRows[0], kRows[1]});
  const std::vector<std::string> before = Rows("copy");
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed" : "a file that may not grow");
    {
      TChildProcess child([&](TChildProcess& self) {
        TDataSession session;
        std::unique_ptr<TDataCursor> cursor =
            TDataCursor::Create(session.OpenDatabase("Work", folder_.Path()));
        cursor->SetTableName(kItems);
        if (killed) {
          cursor->SetCallbacks({.progress = [&](int percent) {
            if (percent < 50) return;
            self.Send(kHalfway);
            pause();
          }});
        } else {
          signal(SIGXFSZ, SIG_IGN);
          rlimit limit{};
          getrlimit(RLIMIT_FSIZE, &limit);
          limit.rlim_cur = std::filesystem::file_size(folder_.Path() + "/items.dat") / 2;
          setrlimit(RLIMIT_FSIZE, &limit);
        }
        try {
          cursor->CopyTableTo("", "copy", true);
          self.Send(0);
        } catch (const ETESSILEngineError& error) {
          self.Send(error.ErrorCode());
        }
      });
      const std::optional<int32_t> answer = child.Receive(kPatience);
      ASSERT_TRUE(answer.has_value());
      EXPECT_EQ(*answer == kHalfway, killed);
      EXPECT_NE(*answer, 0);
    }
    EXPECT_EQ(Rows("copy"), before);
    ExpectIndexesMatchRecords("copy");
  }
}

// In the in-memory database a rebuild and a copy onto an existing table
// leave their tables whole and no other table behind.
TEST_F(RestructureAttackTest, RebuildAndCopyInMemory) {
  TDataDirectory& memory = session_->OpenDatabase("Memory", {});
  const auto cursor = [&](const std::string& name) {
    std::unique_ptr<TDataCursor> made = TDataCursor::Create(memory);
    made->SetTableName(name);
    made->SetOptions({.exclusive = true});
    return made;
  };
  cursor(kItems)->CreateTable(ItemsTable());
  {
    std::unique_ptr<TDataCursor> items = cursor(kItems);
    items->OpenCursor();
    Insert(*items, kRows);
  }
  cursor("copy")->CreateTable(ItemsTable());
  std::unique_ptr<TDataCursor> items = cursor(kItems);
  items->OpenCursor();
  const std::vector<std::string> before = Rows(*items);
  items->CloseCursor();
  TTableDefinition definition = ItemsTable();
  definition.fields[2].data_type = kTypeLargeInt;
  items->AlterTable(definition);
  items->CopyTableTo("", "copy", true);
  for (const char* name : {kItems, "copy"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<TDataCursor> check = cursor(name);
    check->OpenCursor();
    EXPECT_EQ(Rows(*check), before);
    EXPECT_EQ(check->Field(3).data_type, kTypeLargeInt);
    check->CloseCursor();
    check->DropTable();
  }
  EXPECT_TRUE(memory.ListTables().empty());
  session_->CloseDatabase(&memory);
}

// A replacement note that is damaged, or names the table itself or a path,
// is dropped and the table opens as it is.
TEST_F(RestructureAttackTest, ADamagedReplacementNoteIsDropped) {
  CreateItems(kRows);
  const std::vector<std::string> before = Rows();
  const std::string notes[] = {
      "garbage", std::string("TRPL\x00\x05items", 11), std::string("TRPL\x01\x05ITEMS", 11),
      std::string("TRPL\x00\x04../x", 10), std::string("TRPL\x09\x01x", 7)};
  for (const std::string& note : notes) {
    SCOPED_TRACE(note);
    std::ofstream(folder_.Path() + "/items.rpl", std::ios::binary) << note;
    EXPECT_EQ(Rows(), before);
    EXPECT_FALSE(FileExists("items.rpl"));
    EXPECT_FALSE(FileExists("items.dbk"));
  }
  ExpectIndexesMatchRecords();
}

}  // namespace
}  // namespace tessil
