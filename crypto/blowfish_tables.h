// The initial state of every Blowfish key schedule: the P-array and the four
// S-boxes, filled with the hexadecimal digits of pi.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessil {

inline constexpr size_t kBlowfishRounds = 16;
inline constexpr size_t kBlowfishSBoxes = 4;
inline constexpr size_t kBlowfishSBoxSize = 256;

extern const std::array<uint32_t, kBlowfishRounds + 2> kBlowfishInitialP;
extern const std::array<std::array<uint32_t, kBlowfishSBoxSize>, kBlowfishSBoxes> kBlowfishInitialS;

}  // namespace tessil
