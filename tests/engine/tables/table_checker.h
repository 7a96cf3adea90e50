// Checks a whole table of the write workload the way a verifier would, and
// reports every fault through gtest: the record count equals the live
// records and the keys of every index; every key points to a live record
// whose key it is; the free chain holds exactly the deleted slots; every
// index page is in a tree or on the free chain; every BLOB value's chain is
// whole and reads back, and every block is in one chain or on the free
// chain.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/storage/blob_block.h"
#include "tests/engine/index/tree_checker.h"
#include "tests/engine/tables/write_workload.h"

namespace tessil {

class TWorkloadChecker {
 public:
  TWorkloadChecker(TDataTable& table, std::string context)
      : table_(table), data_(table.DataFile()), context_(std::move(context)) {}

  // Checks the table under its read bracket.
  void Check() {
    table_.BeginRead();
    CheckRecords();
    uint32_t pages = TTreeChecker::FreePages(table_.IndexFile());
    for (const uint8_t index : {workload::kByKey, workload::kByLabel})
      pages += CheckIndex(index);
    EXPECT_EQ(pages, table_.IndexFile().NextPageNumber() - 1) << context_ << ": pages unaccounted";
    CheckBlobs();
    table_.EndRead();
  }

 private:
  void CheckRecords() {
    std::vector<uint8_t> record(data_.RecordSize());
    std::set<uint32_t> deleted;
    for (uint32_t slot = 1; slot < data_.NextRecordNumber(); ++slot) {
      data_.ReadRecord(slot, record.data());
      if (record[kRecordStatusOffset] == kRecordDeleted) {
        deleted.insert(slot);
        continue;
      }
      EXPECT_EQ(record[kRecordStatusOffset], kRecordLive) << context_ << ": slot " << slot;
      const TMD5Digest hash = data_.ComputeRecordHash(record.data());
      EXPECT_TRUE(std::equal(hash.begin(), hash.end(), record.data() + kRecordHashOffset))
          << context_ << ": hash of slot " << slot;
      live_.push_back(slot);
    }
    EXPECT_EQ(data_.RecordCount(), live_.size()) << context_ << ": record count";
    std::set<uint32_t> chain;
    for (uint32_t slot = data_.FirstFreeRecord(); slot != 0;) {
      if (!deleted.contains(slot) || !chain.insert(slot).second) {
        ADD_FAILURE() << context_ << ": free chain meets slot " << slot;
        break;
      }
      data_.ReadRecord(slot, record.data());
      slot = LoadLE<uint32_t>(record.data() + kRecordLinkOffset);
    }
    EXPECT_EQ(chain, deleted) << context_ << ": free chain";
  }

  // The pages of the index's tree.
  uint32_t CheckIndex(uint8_t index) {
    TTreeChecker tree(table_.IndexFile(), index);
    const std::vector<TCheckedEntry> entries =
        tree.Check(context_ + ", index " + std::to_string(index));
    EXPECT_EQ(entries.size(), live_.size()) << context_ << ": keys of index " << int(index);
    std::set<uint32_t> pointed;
    std::vector<uint8_t> record(data_.RecordSize());
    for (const TCheckedEntry& entry : entries) {
      const bool live = std::binary_search(live_.begin(), live_.end(), entry.pointer);
      EXPECT_TRUE(live && pointed.insert(entry.pointer).second)
          << context_ << ": index " << int(index) << " points to slot " << entry.pointer;
      if (!live) continue;
      data_.ReadRecord(entry.pointer, record.data());
      EXPECT_EQ(workload::Key(table_, index, record.data()), entry.key)
          << context_ << ": key of slot " << entry.pointer << " in index " << int(index);
    }
    return tree.TreePages();
  }

  void CheckBlobs() {
    TBlobFile& blobs = *table_.BlobFile();
    const TFieldDefinition& memo = workload::Field(table_, 2);
    std::vector<uint8_t> record(data_.RecordSize());
    std::set<uint32_t> used;
    for (const uint32_t slot : live_) {
      data_.ReadRecord(slot, record.data());
      const auto first = static_cast<uint32_t>(BlobLocation(memo, record.data()));
      if (first == 0) continue;
      for (const uint32_t block : blobs.Chain(first)) {
        EXPECT_TRUE(used.insert(block).second) << context_ << ": block " << block << " shared";
      }
      EXPECT_TRUE(blobs.ReadBlob(first, BlobChangeNumber(memo, record.data()), memo))
          << context_ << ": memo of slot " << slot;
    }
    for (uint32_t block = blobs.FirstFreeBlock(); block != 0;) {
      if (!blobs.InFile(block) || !used.insert(block).second) {
        ADD_FAILURE() << context_ << ": free chain meets block " << block;
        break;
      }
      TBuffer* buffer = blobs.GetBuffer(nullptr, 0, block);
      block = static_cast<TBlock*>(buffer)->header.next_block;
      blobs.ReleaseBuffer(buffer);
    }
    EXPECT_EQ(used.size(), blobs.NextBlockNumber() - 1) << context_ << ": blocks unaccounted";
  }

  TDataTable& table_;
  TDataFile& data_;
  std::string context_;
  std::vector<uint32_t> live_;  // ascending
};

}  // namespace tessil
