// A table for the index tests: a data file and an index file made from a
// definition, in the memory registry unless given a folder, and helpers that
// make records and keys.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/coding.h"
#include "engine/index/index_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/record_prefix.h"
#include "tests/engine/index/test_definitions.h"
#include "tests/engine/storage/test_table.h"

namespace tessil {

// The engine error code `action` raises; 0 when it raises none.
inline uint16_t ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ETESSILEngineError& error) {
    return error.ErrorCode();
  }
  return 0;
}

class TIndexTestTable {
 public:
  // Validates `definition` and creates both files; `folder` empty keeps them
  // in memory. An encrypted definition needs `password`.
  explicit TIndexTestTable(TTableDefinition definition, const std::string& folder = {},
                           const std::string& password = {})
      : in_memory_(folder.empty()) {
    static int tables = 0;
    name_ = in_memory_ ? "index-test-" + std::to_string(++tables) : folder + "/t";
    if (!password.empty()) owner.AddPassword(password);
    const uint32_t record_size = ValidateTableDefinition(definition, "T");
    data_ = NewDataFile();
    data_->Create(definition, record_size,
                  password.empty() ? TPasswordCheck{} : owner.UseFirstPassword());
    index_ = NewIndexFile();
    index_->Create(definition);
  }
  ~TIndexTestTable() {
    index_->Close();
    data_->Close();
    if (in_memory_) {
      index_->Delete();
      data_->Delete();
    }
  }
  TIndexTestTable(const TIndexTestTable&) = delete;
  TIndexTestTable& operator=(const TIndexTestTable&) = delete;

  TDataFile& Data() { return *data_; }
  TIndexFile& Index() { return *index_; }
  const TFieldDefinition& Field(size_t i) const { return data_->Fields()[i]; }

  // A record with every field NULL and RecordID `record_id`.
  std::vector<uint8_t> Record(int32_t record_id) const {
    std::vector<uint8_t> record(data_->RecordSize());
    StoreLE<int32_t>(record.data() + kRecordIDOffset, record_id);
    return record;
  }
  TKeyBytes Key(uint8_t index, const std::vector<uint8_t>& record) {
    TKeyBytes key(index_->Definition(index).key_size);
    index_->BuildKey(index, record.data(), key.data());
    return key;
  }

  // Writes what the files hold, closes them, runs `between` and opens them
  // again.
  void Reopen(const std::function<void()>& between = {}) {
    index_->FlushBuffers(false);
    index_->WriteHeader(true);
    index_->WriteDefinitions(false);
    data_->WriteHeader(true);
    index_->Close();
    data_->Close();
    if (between) between();
    data_ = NewDataFile();
    data_->OpenDataFile();
    index_ = NewIndexFile();
    index_->OpenIndexFile();
  }

  TTestTable owner;

 private:
  std::unique_ptr<TDataFile> NewDataFile() {
    auto file = std::make_unique<TDataFile>(owner);
    file->SetFileName(name_ + ".dat");
    file->SetInMemory(in_memory_);
    return file;
  }
  std::unique_ptr<TIndexFile> NewIndexFile() {
    auto file = std::make_unique<TIndexFile>(owner, *data_);
    file->SetFileName(name_ + ".idx");
    file->SetInMemory(in_memory_);
    return file;
  }

  bool in_memory_;
  std::string name_;
  std::unique_ptr<TDataFile> data_;
  std::unique_ptr<TIndexFile> index_;
};

}  // namespace tessil
