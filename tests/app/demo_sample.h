// What the demo's tests share: a temporary folder holding a small sample
// database as tessil-sample makes it (the table "Topic" and "sql.txt"), and
// a fresh engine component for each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "components/tessil_engine.h"
#include "engine/core/data_engine.h"
#include "tests/platform/temp_folder.h"
#include "tools/sample/demo_settings.h"
#include "tools/sample/sample_builder.h"

namespace tessil {

inline constexpr uint32_t kDemoSampleRows = 200;

class DemoSampleTest : public ::testing::Test {
 protected:
  void TearDown() override { TTESSILEngine::Release(); }

  // Builds the sample in the folder, enciphered with `password`.
  void MakeSample(const std::string& password = kDemoTablePassword) {
    TDataEngine::Instance().Start();
    TSampleBuilder({.folder = folder.Path(), .rows = kDemoSampleRows, .password = password})
        .Build();
    TDataEngine::Instance().Stop();
  }
  std::filesystem::path SqlFile() const {
    return std::filesystem::path(folder.Path()) / kDemoSqlFileName;
  }
  void WriteSqlFile(const std::string& text) const {
    std::ofstream(SqlFile(), std::ios::binary | std::ios::trunc) << text;
  }

  TTempFolder folder;
};

}  // namespace tessil
