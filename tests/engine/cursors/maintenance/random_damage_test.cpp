// Repair against damage nobody chose: bytes flipped at random places of one
// of the table's files, many times over. Whatever the files then hold, a
// repair either refuses a data header it cannot read with the engine's
// error, or ends with a table that opens, verifies sound, has indexes that
// match its records and BLOB values that read whole.
#include <gtest/gtest.h>

#include <random>

#include "tests/engine/cursors/maintenance/maintenance_support.h"

namespace tessil {
namespace {

using RandomDamageTest = MaintenanceTest;

constexpr int kRounds = 30;
constexpr int kFlipsPerRound = 12;
constexpr uint32_t kSeed = 5;

TEST_F(RandomDamageTest, ARepairEndsWithASoundTableOrRefusesTheHeader) {
  CreateMaintained(30);
  const std::vector<std::string> extensions = {".dat", ".idx", ".blb"};
  std::vector<std::vector<uint8_t>> sound;
  for (const std::string& extension : extensions)
    sound.push_back(Bytes(extension));
  std::mt19937 random(kSeed);
  for (int round = 0; round < kRounds; ++round) {
    const size_t file = size_t(round) % extensions.size();
    SCOPED_TRACE("round " + std::to_string(round) + " of " + extensions[file]);
    for (size_t i = 0; i < extensions.size(); ++i)
      SetBytes(extensions[i], sound[i]);
    std::vector<uint8_t> damaged = sound[file];
    for (int flip = 0; flip < kFlipsPerRound; ++flip)
      damaged[random() % damaged.size()] ^= uint8_t(1u << (random() % 8));
    SetBytes(extensions[file], damaged);
    const uint16_t verify_error = ErrorOf([&] { Verify(false); });
    EXPECT_TRUE(verify_error == 0 || verify_error == TESSIL_HEADERCORRUPT) << verify_error;
    const uint16_t repair_error = ErrorOf([&] { Verify(true); });
    if (repair_error != 0) {
      EXPECT_EQ(repair_error, TESSIL_HEADERCORRUPT);
      continue;
    }
    EXPECT_EQ(ErrorOf([&] { ExpectSound(); }), 0);
    EXPECT_EQ(ErrorOf([&] { Rows(); }), 0);
  }
}

}  // namespace
}  // namespace tessil
