// The index file as a whole: its header and definitions on disk, encryption,
// damaged headers and pages, the free chain, root splits, key violations and
// the full-text index with its parameter chain.
#include "engine/index/index_file.h"

#include <gtest/gtest.h>

#include <random>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "crypto/md5.h"
#include "engine/storage/record_values.h"
#include "tests/engine/index/test_index_table.h"
#include "tests/engine/index/tree_checker.h"
#include "tests/platform/temp_folder.h"

namespace tessil {
namespace {

// Slot of the ByQty index in the index file; its root is the header's 32-bit value at 34 + 4 *
// kByQty, which is 38.
constexpr uint8_t kByQty = 1;
// Byte offset of page 1: 512 header bytes plus 32 definition slots of 768 bytes (512 + 32 * 768 =
// 25088). Page N starts at kPagesAt + (N - 1) * page size.
constexpr uint32_t kPagesAt = 25088;

// Reads the little-endian 32-bit value at byte offset `at` of a file image held in a string;
// PutU32 writes one in place, which is how the tests damage copies of t.idx.
uint32_t U32At(const std::string& bytes, size_t at) {
  return LoadLE<uint32_t>(reinterpret_cast<const uint8_t*>(bytes.data() + at));
}
void PutU32(std::string& bytes, size_t at, uint32_t value) {
  StoreLE<uint32_t>(reinterpret_cast<uint8_t*>(bytes.data() + at), value);
}

// Name String(12) and Qty Integer, a unique index on Qty, 1 KB pages.
TTableDefinition QtyTable() {
  // Name is field 1 and Qty field 2. The full-text index covers Name, and ByName uses full key
  // compression, so the file holds tree, compressed and full-text pages.
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Name", kTypeString, 12), MakeField(2, "Qty", kTypeInteger)};
  definition.indexes.push_back(MakeIndex("ByQty", {2}, true));
  definition.indexes.push_back(MakeIndex("ByName", {1}, false, TKeyCompression::kFull));
  definition.full_text.fields = {1};
  // The smallest page size lets a few thousand keys build a tree of several levels, as
  // DamagedIndexTest needs for depth 3 with 6000 keys.
  definition.attributes.index_page_size = kMinIndexPageSize;
  return definition;
}

class IndexFileTest : public testing::Test {
 protected:
  // Sets the Qty field (0-based field 1) of a fresh record to `qty` and returns that record's
  // ByQty key, so equal qty values give equal keys.
  TKeyBytes QtyKey(TIndexTestTable& table, int qty) {
    std::vector<uint8_t> record = table.Record(qty);
    SetIntegerField(table.Field(1), record.data(), qty);
    return table.Key(kByQty, record);
  }
  // Inserts first..last inclusive, each with the record pointer equal to its qty. A leaf walk can
  // then check order by reading pointers 1, 2, 3…
  void InsertQty(TIndexTestTable& table, int first, int last) {
    for (int qty = first; qty <= last; ++qty)
      table.Index().InsertKey(kByQty, QtyKey(table, qty).data(), uint32_t(qty));
  }

  // Tables built with this folder's path keep t.idx there, so a test can read the raw bytes and
  // write a damaged copy back.
  TTempFolder folder_;
};

TEST_F(IndexFileTest, HeaderAndDefinitionsFollowTheLayout) {
  TTableDefinition definition = QtyTable();
  {
    TIndexTestTable table(definition, folder_.Path());
    InsertQty(table, 1, 3);
    table.Reopen();
    for (uint8_t slot = 0; slot < kIndexDefinitionCount; ++slot) {
      const std::string expected = slot < definition.indexes.size() ? definition.indexes[slot].name
                                   : slot == kFullTextIndex         ? "Sys Text"
                                                                    : "";
      EXPECT_EQ(table.Index().Definition(slot).name, expected) << int(slot);
      EXPECT_EQ(table.Index().IsDefined(slot), slot < 3 || slot == kFullTextIndex) << int(slot);
    }
  }
  const std::string bytes = folder_.Read("t.idx");
  // Three 5-byte keys fit in one root leaf, so the file is the header area plus exactly one page.
  ASSERT_EQ(bytes.size(), kPagesAt + kMinIndexPageSize);
  EXPECT_EQ(uint8_t(bytes[8]), 6);
  const TMD5Digest signature = MD5(kDefaultEngineSignature);
  EXPECT_EQ(bytes.substr(9, 16), std::string(signature.begin(), signature.end()));
  EXPECT_EQ(U32At(bytes, 25), 0u);      // no free page
  // This field holds the next page number, so one page in use reads as 2. Elsewhere
  // NextPageNumber() - 1 gives the page count the same way.
  EXPECT_EQ(U32At(bytes, 29), 2u);      // one page
  EXPECT_EQ(uint8_t(bytes[33]), 2);     // two secondary indexes
  // Roots are one 32-bit value per slot from offset 34. Slot 1's root is page 1, the only page,
  // while slot 0 has no page.
  EXPECT_EQ(U32At(bytes, 34 + 4), 1u);  // ByQty's root
  EXPECT_EQ(U32At(bytes, 34), 0u);      // the primary index is empty
  EXPECT_EQ(uint8_t(bytes[290]), 1);    // header dirty, as written
  // Definitions are 768-byte slots from offset 512, each starting with its name as a length byte
  // followed by the characters. Slot 1 is at 512 + 768.
  EXPECT_EQ(bytes.substr(512 + 768, 6), std::string("\x05"
                                                    "ByQty",
                                                    6));
  EXPECT_EQ(bytes.substr(512 + 31 * 768, 9), std::string("\x08"
                                                         "Sys Text",
                                                         9));
  EXPECT_EQ(uint8_t(bytes[kPagesAt]), 3);  // a root leaf
}

TEST_F(IndexFileTest, AnEncryptedIndexKeepsNoPlaintext) {
  TTableDefinition definition = QtyTable();
  definition.attributes.encrypted = true;
  definition.attributes.password = "pw";
  TIndexTestTable table(definition, folder_.Path(), "pw");
  // The names go into index 2 (ByName), so any unencrypted page would show the text "Visible". The
  // 300 keys span several 1 KB pages.
  for (int i = 1; i <= 300; ++i) {
    std::vector<uint8_t> record = table.Record(i);
    SetStringField(table.Field(0), record.data(), "Visible" + std::to_string(i), 0);
    table.Index().InsertKey(2, table.Key(2, record).data(), uint32_t(i));
  }
  table.Reopen();
  const std::string bytes = folder_.Read("t.idx");
  // The absence of the key text, a definition name and the signature digest shows that pages,
  // definitions and header are all stored encrypted.
  EXPECT_EQ(bytes.find("Visible"), std::string::npos);
  EXPECT_EQ(bytes.find("ByQty"), std::string::npos);
  const TMD5Digest signature = MD5(kDefaultEngineSignature);
  EXPECT_EQ(bytes.find(std::string(signature.begin(), signature.end())), std::string::npos);
  // Reopened with the same password, all 300 keys read back and pass the tree checks.
  EXPECT_EQ(table.Index().KeyCount(2), 300u);
  EXPECT_EQ(TTreeChecker(table.Index(), 2).Check("encrypted").size(), 300u);
}

TEST_F(IndexFileTest, DamagedHeadersGiveClearErrors) {
  // Each case damages a copy of a good file image and names the engine error that opening or
  // reading it must raise.
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    uint16_t code;
  };
  // Byte 8 is the version (6 is current), 9..24 the signature digest, 25 the first free page, 29
  // the page count, 33 the secondary count. Roots start at 34 and parameter chains at 162 (162 +
  // 124 is slot 31's). Page 2 and page 9 lie beyond a one-page file. 9000 bytes is shorter than
  // the 25088-byte header area.
  const Case cases[] = {
      {"old version", [](std::string& b) { b[8] = 5; }, TESSIL_OLDVERSION},
      {"newer version", [](std::string& b) { b[8] = 7; }, TESSIL_BADSIGNATURE},
      {"foreign signature", [](std::string& b) { b[20] ^= 1; }, TESSIL_BADSIGNATURE},
      {"no page count", [](std::string& b) { PutU32(b, 29, 0); }, TESSIL_INDEXCORRUPT},
      {"free page past the end", [](std::string& b) { PutU32(b, 25, 2); }, TESSIL_INDEXCORRUPT},
      {"root past the end", [](std::string& b) { PutU32(b, 34 + 8, 9); }, TESSIL_INDEXCORRUPT},
      {"parameters past the end", [](std::string& b) { PutU32(b, 162 + 124, 2); },
       TESSIL_INDEXCORRUPT},
      {"31 secondary indexes", [](std::string& b) { b[33] = 31; }, TESSIL_INDEXCORRUPT},
      {"short definitions", [](std::string& b) { b.resize(9000); }, TESSIL_READERR},
  };
  TIndexTestTable table(QtyTable(), folder_.Path());
  InsertQty(table, 1, 3);
  table.Reopen();
  // The good image is taken once and every case damages its own copy, so damages never add up.
  const std::string good = folder_.Read("t.idx");
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] {
                // The callback runs while the table is closed, so the damaged bytes are what the
                // reopen reads. ErrorOf yields the code of the error thrown, or 0 when none is
                // thrown.
                table.Reopen([&] {
                  std::string bytes = good;
                  c.damage(bytes);
                  folder_.Write("t.idx", bytes);
                });
              }),
              c.code)
        << c.what;
  }
}

TEST_F(IndexFileTest, EmptiedIndexesPutEveryPageOnTheFreeChainForReuse) {
  TIndexTestTable table(QtyTable());
  TIndexFile& index = table.Index();
  InsertQty(table, 1, 3000);
  TTreeChecker checker(index, kByQty);
  checker.Check("full");
  // Page numbers start at 1, so NextPageNumber() - 1 is the number of pages in the file. After
  // 3000 inserts every page belongs to the tree.
  const uint32_t pages = index.NextPageNumber() - 1;
  EXPECT_EQ(checker.TreePages(), pages);
  // Deleting every second key from the top leaves pages half full, and the second pass then
  // empties them from the bottom. Underflow and merging are therefore exercised in both
  // directions.
  for (int qty = 3000; qty >= 1; qty -= 2)
    index.DeleteKey(kByQty, QtyKey(table, qty).data());
  for (int qty = 1; qty <= 3000; qty += 2)
    index.DeleteKey(kByQty, QtyKey(table, qty).data());
  EXPECT_EQ(index.RootPage(kByQty), 0u);
  EXPECT_EQ(index.KeyCount(kByQty), 0u);
  // Once the tree is gone, every page it used sits on the free chain and none is lost.
  EXPECT_EQ(TTreeChecker::FreePages(index), pages);
  InsertQty(table, 1, 3000);
  // Reinserting the same keys takes every page from the free chain, so NextPageNumber() does not
  // move.
  EXPECT_EQ(index.NextPageNumber() - 1, pages);  // no page appended
  EXPECT_EQ(TTreeChecker(index, kByQty).Check("again").size(), 3000u);

  // EmptyFile resets the next page, the free chain, the roots and the change counter to the state
  // of a new file.
  index.EmptyFile();
  EXPECT_EQ(index.NextPageNumber(), 1u);
  EXPECT_EQ(index.FirstFreePage(), 0u);
  EXPECT_EQ(index.RootPage(kByQty), 0u);
  EXPECT_EQ(index.ChangeCounter(), 0u);
}

TEST_F(IndexFileTest, AFreeChainThatComesRoundIsRefused) {
  TIndexTestTable table(QtyTable());
  TIndexFile& index = table.Index();
  {
    // Freeing first and then second leaves the chain as second -> first. Linking first back to
    // second closes it into a ring. The scope releases both pins before pages are allocated again.
    TPinnedPage first = index.AllocatePage(kByQty, TPageType::kLeaf);
    TPinnedPage second = index.AllocatePage(kByQty, TPageType::kLeaf);
    index.FreePage(*first);
    index.FreePage(*second);
    first->SetNextPage(second->buffer_number);  // second -> first -> second ...
  }
  // The first two allocations take second and then first off the chain and must be different
  // pages.
  TPinnedPage taken[2] = {index.AllocatePage(kByQty, TPageType::kLeaf),
                          index.AllocatePage(kByQty, TPageType::kLeaf)};
  EXPECT_NE(taken[0]->buffer_number, taken[1]->buffer_number);
  // A third allocation would follow first's link back to second, which is already in use, so the
  // allocator must report corruption rather than hand it out again.
  EXPECT_EQ(ErrorOf([&] { index.AllocatePage(kByQty, TPageType::kLeaf); }), TESSIL_INDEXCORRUPT);
}

TEST_F(IndexFileTest, ARootSplitAddsALevelAndKeepsEveryKeyInLeafOrder) {
  TIndexTestTable table(QtyTable());
  TIndexFile& index = table.Index();
  // Counts levels by following the first child pointer from the root down until a leaf is reached.
  const auto depth = [&] {
    uint32_t levels = 1;
    for (TPinnedPage page = index.ReadPage(kByQty, index.RootPage(kByQty)); !page->IsLeaf();
         ++levels) {
      page = index.ReadPage(kByQty, page->Pointer(0));
    }
    return levels;
  };
  InsertQty(table, 1, 1);
  int inserted = 1;
  // Keys go in ascending, one per step. A changed root number marks a root split, after which the
  // tree must be exactly one level deeper and still pass every check. The loop stops at three
  // levels.
  for (uint32_t levels = 1; levels < 3;) {
    const uint32_t root = index.RootPage(kByQty);
    ++inserted;
    InsertQty(table, inserted, inserted);
    if (index.RootPage(kByQty) == root) continue;
    ASSERT_EQ(depth(), ++levels) << inserted;
    ASSERT_EQ(TTreeChecker(index, kByQty).Check("root split").size(), size_t(inserted));
  }
  // The leaves, followed through NextPage, hold every key in order.
  TIndexPath path;
  // Finding the smallest key puts the leftmost leaf in the path, and the leaf chain starts there.
  index.FindKey(kByQty, QtyKey(table, 1).data(), path);
  int expected = 1;
  for (uint32_t number = path.Leaf().page; number != 0;) {
    TPinnedPage leaf = index.ReadPage(kByQty, number);
    for (uint32_t i = 0; i < leaf->EntryCount(); ++i)
      EXPECT_EQ(leaf->Pointer(i), uint32_t(expected++));
    number = leaf->NextPage();
  }
  // Pointers equal qty values, so reading 1..inserted in sequence proves that each key appears
  // once, in order, across all leaves.
  EXPECT_EQ(expected, inserted + 1);
}

TEST_F(IndexFileTest, EqualKeysAreRefusedAndMissingOnesCannotBeDeleted) {
  TTableDefinition definition = QtyTable();
  // Slot 0 now gets an unnamed unique index on Qty, which the key violation names "Primary".
  definition.indexes[0] = MakeIndex("", {2}, true);
  TIndexTestTable table(definition);
  TIndexFile& index = table.Index();
  const TKeyBytes key = QtyKey(table, 5);
  TIndexPath path;
  // In an empty index a search fails with a path of depth 0, and position 0 is where the key would
  // go.
  EXPECT_FALSE(index.FindKey(0, key.data(), path));
  EXPECT_EQ(path.depth, 0u);
  EXPECT_EQ(index.KeyPosition(path), 0u);
  // Deleting a key that is not there is reported as corruption, not ignored.
  EXPECT_EQ(ErrorOf([&] { index.DeleteKey(0, key.data()); }), TESSIL_INDEXCORRUPT);

  index.InsertKey(0, key.data(), 5);
  // Both indexes are unique on Qty, so the same key bytes serve slot 0 and kByQty.
  index.InsertKey(kByQty, key.data(), 5);
  for (uint8_t slot : {uint8_t(0), kByQty}) {
    // Inserting the same key again with another pointer must throw a key violation that names the
    // index; reaching the next line is a failure.
    try {
      index.InsertKey(slot, key.data(), 6);
      ADD_FAILURE() << "no key violation";
    } catch (const ETESSILEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), TESSIL_KEYVIOL);
      EXPECT_EQ(error.ErrorIndex(), slot == 0 ? "Primary" : "ByQty");
    }
  }
  EXPECT_EQ(index.KeyCount(0), 1u);
  EXPECT_EQ(ErrorOf([&] { index.DeleteKey(0, QtyKey(table, 4).data()); }), TESSIL_INDEXCORRUPT);

  // Replacing a key by one that is taken keeps the key it had.
  index.InsertKey(0, QtyKey(table, 7).data(), 7);
  // Replacing 7 by the key 5, which is taken, fails and leaves key 7 with pointer 7 in place.
  EXPECT_EQ(ErrorOf([&] { index.ReplaceKey(0, QtyKey(table, 7).data(), key.data(), 7); }),
            TESSIL_KEYVIOL);
  ASSERT_TRUE(index.FindKey(0, QtyKey(table, 7).data(), path));
  EXPECT_EQ(path.pointer, 7u);
  // Replacing 7 by the free key 8 removes 7. The count stays 2, for keys 5 and 8.
  index.ReplaceKey(0, QtyKey(table, 7).data(), QtyKey(table, 8).data(), 7);
  EXPECT_FALSE(index.FindKey(0, QtyKey(table, 7).data(), path));
  EXPECT_EQ(index.KeyCount(0), 2u);
}

TEST_F(IndexFileTest, FullTextEntriesAndParametersLiveInTheIndexFile) {
  TIndexTestTable table(QtyTable(), folder_.Path());
  TIndexFile& index = table.Index();
  // The defaults come with 22 stop words, none of which are among the words below.
  const TTextIndexParameters defaults = index.ReadTextIndexParameters();
  EXPECT_EQ(defaults.stop_words.Count(), 22u);
  // One key per word gives 2 + 3 + 2 + 1 = 8 keys.
  const char* const texts[] = {"red apple", "green apple pie", "red wine", "pie"};
  uint32_t slot = 0;
  for (const char* text : texts) {
    ++slot;
    for (const TKeyBytes& key : index.TextIndexKeys(1, text, int32_t(slot), defaults))
      index.InsertKey(kFullTextIndex, key.data(), slot);
  }
  EXPECT_EQ(index.KeyCount(kFullTextIndex), 8u);
  TIndexPath path;
  const TKeyBytes wine = index.TextIndexKeys(1, "wine", 3, defaults).front();
  ASSERT_TRUE(index.FindKey(kFullTextIndex, wine.data(), path));
  EXPECT_EQ(index.KeyPosition(path), 7u);  // APPLE APPLE GREEN PIE PIE RED RED before it

  // Stop words and sets that span several 1 KB pages survive reopening; a
  // shorter list gives its extra pages back.
  TTextIndexParameters parameters(0);
  // Reading back 422 words shows that TTextIndexParameters(0) already holds the 22 default stop
  // words, to which these 400 are added.
  for (int i = 0; i < 400; ++i)
    parameters.stop_words.Add("STOPWORD" + std::to_string(i));
  parameters.space_chars.reset();
  parameters.space_chars.set(' ');
  index.WriteTextIndexParameters(parameters);
  const uint32_t pages = index.NextPageNumber() - 1;
  table.Reopen();
  const TTextIndexParameters read = table.Index().ReadTextIndexParameters();
  EXPECT_EQ(read.stop_words.Count(), 422u);
  // The word was added in capitals and is found in lower case.
  EXPECT_TRUE(read.stop_words.Find("stopword399").found);
  EXPECT_EQ(read.space_chars, parameters.space_chars);
  EXPECT_EQ(read.include_chars, parameters.include_chars);
  // Writing the 22-word defaults shortens the chain. At least 5 pages go to the free chain and the
  // file does not grow.
  table.Index().WriteTextIndexParameters(TTextIndexParameters(0));
  EXPECT_GE(TTreeChecker::FreePages(table.Index()), 5u);
  EXPECT_EQ(table.Index().NextPageNumber() - 1, pages);
  EXPECT_EQ(table.Index().ReadTextIndexParameters().stop_words.Count(), 22u);
}

// A table on disk whose full-text index has several leaves, whose parameter
// chain several pages and whose ByName index compressed leaves, for damage
// done to the file.
class DamagedTextIndexTest : public IndexFileTest {
 protected:
  // Slot of ByName, after slot 0 and ByQty's slot 1.
  static constexpr uint8_t kByName = 2;

  // Builds 300 records named word1..word300 into both the full-text and ByName indexes. It then
  // writes exactly 400 stop words (Clear drops the 22 defaults) and reopens, so good_ is the
  // flushed file.
  void SetUp() override {
    TIndexFile& index = table_.Index();
    const TTextIndexParameters defaults = index.ReadTextIndexParameters();
    for (uint32_t slot = 1; slot <= 300; ++slot) {
      const std::string name = "word" + std::to_string(slot);
      for (const TKeyBytes& key : index.TextIndexKeys(1, name, int32_t(slot), defaults))
        index.InsertKey(kFullTextIndex, key.data(), slot);
      std::vector<uint8_t> record = table_.Record(int32_t(slot));
      SetStringField(table_.Field(0), record.data(), name, 0);
      index.InsertKey(kByName, table_.Key(kByName, record).data(), slot);
    }
    TTextIndexParameters parameters(0);
    std::vector<std::string> words;
    for (int i = 0; i < 400; ++i)
      words.push_back("STOPWORD" + std::to_string(i));
    parameters.stop_words.Clear();
    parameters.stop_words.AddAll(words);
    index.WriteTextIndexParameters(parameters);
    table_.Reopen();
    good_ = folder_.Read("t.idx");
  }
  // Byte offset of page `number` in the image; page 1 is at kPagesAt.
  size_t PageAt(uint32_t number) const { return kPagesAt + size_t(number - 1) * kMinIndexPageSize; }
  // The pages of the chain from `first` through NextPage, in order.
  std::vector<uint32_t> Chain(uint32_t first) const {
    std::vector<uint32_t> chain;
    // Follows the 32-bit next-page link at byte 7 of each page in good_ until 0. It serves both
    // the full-text leaf chain and the parameter page chain.
    for (uint32_t number = first; number != 0; number = U32At(good_, PageAt(number) + 7))
      chain.push_back(number);
    return chain;
  }
  // The leaves of the full-text index, left to right.
  std::vector<uint32_t> TextLeaves() const {
    // Starts at the full-text root from the header. While the page type byte is 0 or 1, it
    // descends through the first entry's child, stored after its key from offset 13. The first
    // leaf reached heads the leaf chain.
    uint32_t number = U32At(good_, 34 + 4 * kFullTextIndex);
    while (good_[PageAt(number)] == 0 || good_[PageAt(number)] == 1)
      number = U32At(good_, PageAt(number) + 13 + kFullTextKeySize);  // the first child
    return Chain(number);
  }
  // Opens the index file damaged by `damage`; the engine error `action` then
  // meets.
  uint16_t ErrorAfter(const std::function<void(std::string&)>& damage,
                      const std::function<void(TIndexFile&)>& action) {
    // Each call reopens from a fresh damaged copy of good_ and then runs `action`, returning its
    // error code or 0.
    table_.Reopen([&] {
      std::string bytes = good_;
      damage(bytes);
      folder_.Write("t.idx", bytes);
    });
    return ErrorOf([&] { action(table_.Index()); });
  }

  // folder_ belongs to the base class, which is constructed first, so its path is ready for this
  // initializer.
  TIndexTestTable table_{QtyTable(), folder_.Path()};
  std::string good_;
};

TEST_F(DamagedTextIndexTest, UndamagedTheIndexesRead) {
  // Guards the fixture: the tests below need at least three full-text leaves and three parameter
  // pages.
  ASSERT_GE(TextLeaves().size(), 3u);
  ASSERT_GE(Chain(U32At(good_, 162 + 4 * kFullTextIndex)).size(), 3u);
  EXPECT_EQ(ErrorAfter([](std::string&) {},
                       [](TIndexFile& index) {
                         EXPECT_EQ(index.KeyCount(kFullTextIndex), 300u);
                         EXPECT_EQ(index.KeyCount(kByName), 300u);
                         EXPECT_EQ(index.ReadTextIndexParameters().stop_words.Count(), 400u);
                       }),
            0);
}

// A full-text root of the parameter-page type used to be walked as a tree
// page whose entries were never read.
TEST_F(DamagedTextIndexTest, ARootOfParameterTypeIsCorrupt) {
  const uint32_t root = U32At(good_, 34 + 4 * kFullTextIndex);
  // Type 4 is the parameter page type, used here as the full-text root.
  const auto damage = [&](std::string& b) { b[PageAt(root)] = 4; };
  EXPECT_EQ(ErrorAfter(damage, [](TIndexFile& index) { index.KeyCount(kFullTextIndex); }),
            TESSIL_INDEXCORRUPT);
  TIndexPath path;
  // Any key of full-text size will do; the search must stop at the root's type.
  const TKeyBytes key(kFullTextKeySize, 1);
  EXPECT_EQ(ErrorAfter(damage,
                       [&](TIndexFile& index) { index.FindKey(kFullTextIndex, key.data(), path); }),
            TESSIL_INDEXCORRUPT);
}

// Chains that come round, in a file whose header claims four billion pages:
// the walks stop after as many pages as the file really holds.
TEST_F(DamagedTextIndexTest, ChainsInARingStopAtTheRealSizeOfTheFile) {
  const std::vector<uint32_t> leaves = TextLeaves();
  const std::vector<uint32_t> parameters = Chain(U32At(good_, 162 + 4 * kFullTextIndex));
  const auto ring = [&](const std::vector<uint32_t>& chain) {
    // Links the last page of the chain back to the first. Claiming 0xFFFFFFFF pages removes the
    // header's bound, so only the file's real size can end the walk.
    return [&, chain](std::string& b) {
      PutU32(b, PageAt(chain.back()) + 7, chain.front());
      PutU32(b, 29, 0xFFFFFFFF);
    };
  };
  EXPECT_EQ(ErrorAfter(ring(leaves), [](TIndexFile& index) { index.KeyCount(kFullTextIndex); }),
            TESSIL_INDEXCORRUPT);
  EXPECT_EQ(
      ErrorAfter(ring(parameters), [](TIndexFile& index) { index.ReadTextIndexParameters(); }),
      TESSIL_INDEXCORRUPT);
}

// One definition byte turns ByName's compression off: its compressed leaves
// must not be read as fixed-size entries.
TEST_F(DamagedTextIndexTest, LeavesOfAnotherCompressionThanTheirIndexAreCorrupt) {
  std::vector<uint8_t> record = table_.Record(7);
  SetStringField(table_.Field(0), record.data(), "word7", 0);
  const TKeyBytes key = table_.Key(kByName, record);
  TIndexPath path;
  const auto find = [&](TIndexFile& index) {
    EXPECT_TRUE(index.FindKey(kByName, key.data(), path));
  };
  // Undamaged, "word7" is found with no error.
  EXPECT_EQ(ErrorAfter([](std::string&) {}, find), 0);
  // Offset 129 of ByName's definition slot holds its compression. Both 0 and 1 differ from what
  // its leaves were written with, and either must be refused.
  const size_t compression_at = 512 + 768 * kByName + 129;
  EXPECT_EQ(ErrorAfter([&](std::string& b) { b[compression_at] = 0; }, find), TESSIL_INDEXCORRUPT);
  EXPECT_EQ(ErrorAfter([&](std::string& b) { b[compression_at] = 1; }, find), TESSIL_INDEXCORRUPT);
}

// A table whose ByQty tree has three levels, for damage done on disk.
class DamagedIndexTest : public IndexFileTest {
 protected:
  // With 1 KB pages, 6000 keys give a tree of exactly three levels, which SetUp asserts.
  static constexpr int kKeys = 6000;

  void SetUp() override {
    InsertQty(table_, 1, kKeys);
    TTreeChecker checker(table_.Index(), kByQty);
    checker.Check("setup");
    ASSERT_EQ(checker.Depth(), 3u);
    table_.Reopen();
    good_ = folder_.Read("t.idx");
    root_ = U32At(good_, 34 + 4 * kByQty);
  }
  size_t PageAt(uint32_t number) const { return kPagesAt + size_t(number - 1) * kMinIndexPageSize; }
  // The child in entry `entry` of page `number` (ByQty keys are 5 bytes).
  uint32_t Child(uint32_t number, uint32_t entry) const {
    // Entries start at offset 13 and take 13 bytes each. The child follows the 5-byte key, so
    // entry e's child is at 13 + 13e + 5.
    return U32At(good_, PageAt(number) + 13 + entry * 13 + 5);
  }
  // Damages the file as `damage` says and reports the first engine error
  // that finding, inserting and deleting keys meets.
  uint16_t ErrorAfter(const std::function<void(std::string&)>& damage) {
    table_.Reopen([&] {
      std::string bytes = good_;
      damage(bytes);
      folder_.Write("t.idx", bytes);
    });
    // Finds every seventh key and its position. It then inserts the 401 keys -400..0, below all
    // others, forcing splits at the left edge, and deletes every third key. The first error ends
    // the run.
    return ErrorOf([&] {
      TIndexFile& index = table_.Index();
      TIndexPath path;
      for (int qty = 1; qty <= kKeys; qty += 7) {
        if (index.FindKey(kByQty, QtyKey(table_, qty).data(), path)) index.KeyPosition(path);
      }
      InsertQty(table_, -400, 0);
      for (int qty = 1; qty <= kKeys; qty += 3)
        index.DeleteKey(kByQty, QtyKey(table_, qty).data());
    });
  }

  TIndexTestTable table_{QtyTable(), folder_.Path()};
  std::string good_;
  uint32_t root_ = 0;
};

TEST_F(DamagedIndexTest, DamagedPagesGiveIndexCorrupt) {
  ASSERT_EQ(ErrorAfter([](std::string&) {}), 0);
  // branch is the root's first child and leaf is the branch's first child, on the left edge of the
  // tree.
  const uint32_t branch = Child(root_, 0);
  const uint32_t leaf = Child(branch, 0);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"root of branch type", [&](std::string& b) { b[PageAt(root_)] = 1; }},
      {"unknown page type", [&](std::string& b) { b[PageAt(branch)] = 9; }},
      {"root without entries",
       [&](std::string& b) { b[PageAt(root_) + 1] = b[PageAt(root_) + 2] = 0; }},
      {"more entries than fit", [&](std::string& b) { b[PageAt(leaf) + 2] = char(0xFF); }},
      {"child past the end", [&](std::string& b) { PutU32(b, PageAt(root_) + 13 + 5, 99999); }},
      {"child 0", [&](std::string& b) { PutU32(b, PageAt(branch) + 13 + 5, 0); }},
      {"child is the root", [&](std::string& b) { PutU32(b, PageAt(branch) + 13 + 5, root_); }},
      {"branch of parameter type", [&](std::string& b) { b[PageAt(branch)] = 4; }},
      {"leaf of root type", [&](std::string& b) { b[PageAt(leaf)] = 3; }},
      {"free chain into the tree", [&](std::string& b) { PutU32(b, 25, leaf); }},
      {"neighbour link broken", [&](std::string& b) { PutU32(b, PageAt(leaf) + 7, root_); }},
  };
  // Each damage starts from good_ and must be reported as corruption by some find, insert or
  // delete.
  for (const Case& c : cases)
    EXPECT_EQ(ErrorAfter(c.damage), TESSIL_INDEXCORRUPT) << c.what;
}

TEST_F(DamagedIndexTest, AnInsertThatCannotGetItsPagesChangesNothing) {
  const uint32_t leaf = Child(Child(root_, 0), 0);
  table_.Reopen([&] {
    std::string bytes = good_;
    // The first allocation would hand out a leaf that is still in the tree, so the first split
    // must fail.
    PutU32(bytes, 25, leaf);  // the free chain leads into the tree
    folder_.Write("t.idx", bytes);
  });
  EXPECT_EQ(ErrorOf([&] { InsertQty(table_, -400, 0); }), TESSIL_INDEXCORRUPT);
  const std::vector<TCheckedEntry> entries =
      TTreeChecker(table_.Index(), kByQty).Check("after the failed split");
  // The failed insert leaves a tree that still passes every check, with all original keys and some
  // of the new ones.
  ASSERT_GE(entries.size(), size_t(kKeys));
  EXPECT_EQ(table_.Index().KeyCount(kByQty), entries.size());
  // The keys inserted before the split that failed are there, that one is not.
  const size_t added = entries.size() - kKeys;
  for (size_t i = 0; i < added; ++i)
    EXPECT_EQ(entries[i].pointer, uint32_t(-400 + int(i)));
  TIndexPath path;
  // The key whose split failed was not added.
  EXPECT_FALSE(table_.Index().FindKey(kByQty, QtyKey(table_, -400 + int(added)).data(), path));
}

TEST_F(DamagedIndexTest, RandomBitFlipsNeverCrash) {
  // A fixed seed makes the 150 flips the same on every run.
  std::mt19937 random(7);
  const size_t pages_bytes = good_.size() - kPagesAt;
  int detected = 0;
  for (int trial = 0; trial < 150; ++trial) {
    // Only page bytes are flipped; the header and definitions stay intact. Each trial starts from
    // good_.
    const size_t at = kPagesAt + random() % pages_bytes;
    const uint8_t bit = uint8_t(1u << (random() % 8));
    const uint16_t code = ErrorAfter([&](std::string& b) { b[at] = char(b[at] ^ bit); });
    // A flipped key may also collide with an inserted one.
    EXPECT_TRUE(code == 0 || code == TESSIL_INDEXCORRUPT || code == TESSIL_KEYVIOL)
        << "byte " << at << " code " << code;
    detected += code == TESSIL_INDEXCORRUPT;
  }
  // At least one flip must be reported as corruption, not go unnoticed.
  EXPECT_GT(detected, 0);
}

}  // namespace
}  // namespace tessil
