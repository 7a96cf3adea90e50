// The B+-tree against std::multimap: keys inserted and deleted in random
// order, with the tree's invariants, its order, KeyPosition and KeyCount
// checked after every batch, for unique and non-unique indexes, every key
// compression, and keys so wide that a page holds only two or three.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/index/index_bulk_load.h"
#include "engine/storage/record_values.h"
#include "tests/engine/index/test_index_table.h"
#include "tests/engine/index/tree_checker.h"

namespace tessil {
namespace {

constexpr uint8_t kIndex = 1;

struct TTreeCase {
  const char* name;
  bool unique;
  TKeyCompression compression;
  uint16_t text_size;  // declared size of the indexed String field
  uint32_t keys;
};

std::string PrintCase(const testing::TestParamInfo<TTreeCase>& info) {
  return info.param.name;
}

class IndexTreeModelTest : public testing::TestWithParam<TTreeCase> {
 protected:
  IndexTreeModelTest() : table_(Definition(GetParam())) {}

  static TTableDefinition Definition(const TTreeCase& c) {
    TTableDefinition definition;
    definition.fields = {MakeField(1, "Name", kTypeString, c.text_size),
                         MakeField(2, "Qty", kTypeInteger)};
    definition.indexes.push_back(MakeIndex("ByName", {1}, c.unique, c.compression));
    definition.attributes.index_page_size = kMinIndexPageSize;
    return definition;
  }

  // Names share prefixes and end in zeros, so that every compression has
  // something to do; a non-unique index gets each name about eight times.
  std::string NameFor(uint32_t id) {
    static const char* const kPrefixes[] = {"APPLE", "APPLY", "B", "SHARED-PFX-"};
    const uint32_t count = GetParam().keys;
    const uint32_t n = GetParam().unique ? id : random_() % (count / 8 + 1);
    return kPrefixes[n % 4] + std::to_string(n);
  }
  void SetName(uint32_t id, const std::string& name) {
    names_[id] = name;
    std::vector<uint8_t> record = table_.Record(int32_t(id));
    SetStringField(table_.Field(0), record.data(), name, 0);
    keys_[id] = table_.Key(kIndex, record);
  }
  std::vector<uint32_t> AllIds() const {
    std::vector<uint32_t> ids(GetParam().keys);
    for (uint32_t i = 0; i < ids.size(); ++i)
      ids[i] = i + 1;
    return ids;
  }
  void MakeRecords() {
    keys_.resize(GetParam().keys + 1);
    names_.resize(GetParam().keys + 1);
    for (uint32_t id = 1; id <= GetParam().keys; ++id)
      SetName(id, NameFor(id));
  }

  void Insert(uint32_t id) {
    table_.Index().InsertKey(kIndex, keys_[id].data(), id);
    oracle_.emplace(names_[id], id);
  }
  void Delete(uint32_t id) {
    table_.Index().DeleteKey(kIndex, keys_[id].data());
    Forget(id);
  }
  // Gives record `id` the name record `other` had at first.
  void Rename(uint32_t id, uint32_t other) {
    const TKeyBytes old_key = keys_[id];
    Forget(id);
    SetName(id, NameFor(other));
    table_.Index().ReplaceKey(kIndex, old_key.data(), keys_[id].data(), id);
    oracle_.emplace(names_[id], id);
  }
  void Forget(uint32_t id) {
    auto [first, last] = oracle_.equal_range(names_[id]);
    oracle_.erase(std::find_if(first, last, [id](const auto& item) { return item.second == id; }));
  }

  // The ids in index order: by name, equal names by RecordID.
  std::vector<uint32_t> ExpectedOrder() const {
    std::vector<uint32_t> order;
    for (auto it = oracle_.begin(); it != oracle_.end();) {
      const auto last = oracle_.upper_bound(it->first);
      const size_t start = order.size();
      for (; it != last; ++it)
        order.push_back(it->second);
      std::sort(order.begin() + ptrdiff_t(start), order.end());
    }
    return order;
  }

  void CheckBatch(const std::string& context) {
    TIndexFile& index = table_.Index();
    TTreeChecker checker(index, kIndex);
    const std::vector<TCheckedEntry> entries = checker.Check(context);
    const std::vector<uint32_t> expected = ExpectedOrder();
    ASSERT_EQ(entries.size(), expected.size()) << context;
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(entries[i].pointer, expected[i]) << context << " at " << i;
      ASSERT_EQ(entries[i].key, keys_[expected[i]]) << context << " at " << i;
    }
    EXPECT_EQ(index.KeyCount(kIndex), expected.size()) << context;
    EXPECT_EQ(checker.TreePages() + TTreeChecker::FreePages(index), index.NextPageNumber() - 1)
        << context << ": pages lost";
    CheckPositions(context, entries);
  }

  // Checks after every eighth of the keys.
  void CheckAfterBatch(uint32_t done, const char* phase) {
    if (done % std::max<uint32_t>(1, GetParam().keys / 8) == 0) {
      CheckBatch(phase + (" " + std::to_string(done)));
    }
  }

  // Every key present is found at its rank; keys absent lead to the rank of
  // the first key after them.
  void CheckPositions(const std::string& context, const std::vector<TCheckedEntry>& entries) {
    TIndexFile& index = table_.Index();
    const auto before = [&](const TCheckedEntry& entry, const TKeyBytes& key) {
      return index.CompareKeys(kIndex, entry.key.data(), key.data(), uint32_t(key.size())) < 0;
    };
    const uint32_t step = std::max<uint32_t>(1, GetParam().keys / 400);
    for (uint32_t id = 1 + random_() % step; id < keys_.size(); id += step) {
      TIndexPath path;
      const bool found = index.FindKey(kIndex, keys_[id].data(), path);
      const auto rank = std::lower_bound(entries.begin(), entries.end(), keys_[id], before);
      // A unique name given to another record leads to that record.
      const bool present = rank != entries.end() && rank->key == keys_[id];
      ASSERT_EQ(found, present) << context << ": id " << id;
      if (found) {
        ASSERT_EQ(path.pointer, rank->pointer) << context;
      }
      ASSERT_EQ(index.KeyPosition(path), uint32_t(rank - entries.begin())) << context << ": " << id;
    }
  }

  // Deletes half in random order and puts a quarter back, interleaved, and
  // renames a few of those that stay (a unique index takes the names of
  // records deleted for good); then deletes everything that is left.
  void ChangeThenEmpty(std::vector<uint32_t>& ids) {
    const uint32_t count = GetParam().keys;
    std::shuffle(ids.begin(), ids.end(), random_);
    std::vector<uint32_t> deleted;
    for (uint32_t i = 0; i < count / 2; ++i) {
      Delete(ids[i]);
      deleted.push_back(ids[i]);
      if (i % 2 == 1) {
        Insert(deleted[deleted.size() / 2]);
        deleted.erase(deleted.begin() + ptrdiff_t(deleted.size() / 2));
      }
      if (i % 8 == 7) {
        Rename(ids[count - 1 - i], deleted.front());
        deleted.erase(deleted.begin());  // its name is taken now
      }
      ASSERT_NO_FATAL_FAILURE(CheckAfterBatch(uint32_t(i + 1), "mixed"));
    }

    // Then delete everything that is left.
    std::vector<uint32_t> left;
    for (const auto& item : oracle_)
      left.push_back(item.second);
    std::shuffle(left.begin(), left.end(), random_);
    for (size_t i = 0; i < left.size(); ++i) {
      Delete(left[i]);
      ASSERT_NO_FATAL_FAILURE(CheckAfterBatch(uint32_t(i + 1), "delete"));
    }
    ASSERT_NO_FATAL_FAILURE(CheckBatch("empty"));
    EXPECT_EQ(table_.Index().RootPage(kIndex), 0u);
    EXPECT_EQ(TTreeChecker::FreePages(table_.Index()), table_.Index().NextPageNumber() - 1);
  }

  TIndexTestTable table_;
  std::mt19937 random_{20261215};
  std::vector<TKeyBytes> keys_;
  std::vector<std::string> names_;
  std::multimap<std::string, uint32_t> oracle_;
};

TEST_P(IndexTreeModelTest, RandomInsertsAndDeletesMatchTheModel) {
  MakeRecords();
  std::vector<uint32_t> ids = AllIds();
  std::shuffle(ids.begin(), ids.end(), random_);
  for (uint32_t i = 0; i < ids.size(); ++i) {
    Insert(ids[i]);
    ASSERT_NO_FATAL_FAILURE(CheckAfterBatch(uint32_t(i + 1), "insert"));
  }
  table_.Reopen();
  ChangeThenEmpty(ids);
}

// Sorted keys loaded bottom up make the same tree as inserting them would,
// as far as anyone can tell, and it takes changes like any other.
TEST_P(IndexTreeModelTest, ABulkLoadedTreeMatchesTheModelAndTakesChanges) {
  MakeRecords();
  std::vector<uint32_t> ids = AllIds();
  TIndexFile& index = table_.Index();
  const uint16_t key_size = index.Definition(kIndex).key_size;
  std::sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) {
    return index.CompareKeys(kIndex, keys_[a].data(), keys_[b].data(), key_size) < 0;
  });
  TIndexBulkLoad load(index, kIndex);
  for (const uint32_t id : ids) {
    load.Add(keys_[id].data(), id);
    oracle_.emplace(names_[id], id);
  }
  load.Finish();
  ASSERT_NO_FATAL_FAILURE(CheckBatch("loaded"));
  table_.Reopen();
  ASSERT_NO_FATAL_FAILURE(CheckBatch("reopened"));
  ChangeThenEmpty(ids);
}

TEST(IndexBulkLoadTest, AKeyNotAboveTheLastIsAKeyViolation) {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Qty", kTypeInteger)};
  definition.indexes.push_back(MakeIndex("ByQty", {1}, true));
  TIndexTestTable table(definition);
  std::vector<uint8_t> record = table.Record(1);
  const TKeyBytes key = table.Key(kIndex, record);
  TIndexBulkLoad load(table.Index(), kIndex);
  load.Add(key.data(), 1);
  EXPECT_EQ(ErrorOf([&] { load.Add(key.data(), 2); }), TESSIL_KEYVIOL);
}

// Keys of 122 bytes give pages of seven or eight entries, where leaves empty
// often and branches rebalance; keys of 337 bytes (341 with the RecordID)
// leave two or three to a page.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexTreeModelTest,
    testing::Values(
        TTreeCase{"UniquePlain", true, TKeyCompression::kNone, 16, 20000},
        TTreeCase{"UniqueDuplicateBytes", true, TKeyCompression::kDuplicate, 16, 20000},
        TTreeCase{"UniqueTrailingBytes", true, TKeyCompression::kTrailing, 16, 20000},
        TTreeCase{"UniqueFull", true, TKeyCompression::kFull, 16, 20000},
        TTreeCase{"NonUniquePlain", false, TKeyCompression::kNone, 16, 20000},
        TTreeCase{"NonUniqueDuplicateBytes", false, TKeyCompression::kDuplicate, 16, 20000},
        TTreeCase{"NonUniqueTrailingBytes", false, TKeyCompression::kTrailing, 16, 20000},
        TTreeCase{"NonUniqueFull", false, TKeyCompression::kFull, 16, 20000},
        TTreeCase{"UniqueSmallPages", true, TKeyCompression::kNone, 120, 6000},
        TTreeCase{"NonUniqueSmallPagesFull", false, TKeyCompression::kFull, 120, 6000},
        TTreeCase{"UniqueWidestKeys", true, TKeyCompression::kNone, 335, 2000}),
    PrintCase);

}  // namespace
}  // namespace tessil
