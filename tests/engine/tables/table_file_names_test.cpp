/*
 * Tests how table names map to file names and back: TableFileName builds a path from folder, table
 * name, file kind and temporary flag, and ListTableNames finds a folder's tables by their data
 * files, on disk or in the engine's in-memory files.
 */
#include "engine/tables/table_file_names.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/data_engine.h"
#include "engine/files/file_registry.h"
#include "tests/platform/temp_folder.h"

namespace tessil {
namespace {

TEST(TableFileNames, DataExtensionsAreReplacedOtherExtensionsKept) {
  struct Case {
    const char* table;
    TTableFileKind kind;
    bool temporary;
    const char* file;
  };
  // An extension is replaced only when it is the data one, in any case ("Topic.DAT"); "Topic.old"
  // keeps ".old", and the whole name ".dat" counts as having no extension.
  const Case cases[] = {
      {"Topic", TTableFileKind::kData, false, "/db/Topic.dat"},
      {"Topic", TTableFileKind::kIndex, false, "/db/Topic.idx"},
      {"Topic.DAT", TTableFileKind::kBlob, false, "/db/Topic.blb"},
      {"Topic.old", TTableFileKind::kIndex, false, "/db/Topic.old.idx"},
      {"Topic", TTableFileKind::kData, true, "/db/Topic.dat"},
      {".dat", TTableFileKind::kIndex, false, "/db/.dat.idx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TableFileName("/db/", c.table, c.kind, c.temporary), c.file) << c.table;
  }
}

TEST(TableFileNames, ListingFindsDataFilesOnly) {
  TTempFolder folder;
  // "orders.DAT" counts despite its case; "x.dat.bak" ends in ".bak", so it does not.
  for (const char* name :
       {"customer.dat", "customer.idx", "orders.DAT", "notes.txt", "x.dat.bak"}) {
    folder.Write(name, "");
  }
  // A directory named like a data file must not be listed.
  std::filesystem::create_directory(folder / "folder.dat");
  std::vector<std::string> tables = ListTableNames(folder.Path() + "/", false);
  // Sorting makes the check independent of listing order.
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(tables, (std::vector<std::string>{"customer", "orders"}));
}

TEST(TableFileNames, ListingTheMemoryDatabase) {
  TDataEngine& engine = TDataEngine::Instance();
  engine.Start();  // stopping frees the in-memory files again
  // "alpha.idx" is no table, and "other/gamma.dat" shows only under the "other/" prefix.
  for (const char* name : {"beta.dat", "alpha.dat", "alpha.idx", "other/gamma.dat"}) {
    ASSERT_GT(engine.CreateSharedFile(name, true, false, false).handle, 0);
  }
  EXPECT_EQ(ListTableNames("", true), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(ListTableNames("other/", true), (std::vector<std::string>{"gamma"}));
  engine.Stop();
}

}  // namespace
}  // namespace tessil
