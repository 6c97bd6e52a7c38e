// SPDX-License-Identifier: MIT
// Prints map_bands and level_to_db for level vectors that put every pair of level bytes on every
// pair of neighbouring Winamp2 bands, one vector a line: 11 level bytes, 17 gains, 11 figures.
// check_band_mapping.py recomputes each line independently.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "preset/band_mapping.h"
#include "preset/eqf_library.h"
#include "system/system.h"

namespace {

void print_line(const PresetLevels& levels) {
  const TargetGains gains = map_bands(levels);
  for (const std::int8_t level : levels) std::printf("%d ", static_cast<std::uint8_t>(level));
  for (const std::int8_t gain : gains) std::printf("%d ", gain);
  for (const std::int8_t level : levels) std::printf("%d ", level_to_db(level));
  std::printf("\n");
}

}  // namespace

int main() {
  use_double_precision();
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      PresetLevels alternating{};
      PresetLevels split{};
      for (std::size_t entry = 0; entry < kLevelCount; ++entry) {
        // Alternating a, b covers the neighbours that differ in parity in both orders; a up to
        // 12 kHz and b above covers 12 kHz with 16 kHz.
        alternating[entry] = level_from_byte(static_cast<unsigned char>(entry % 2 == 0 ? a : b));
        split[entry] = level_from_byte(static_cast<unsigned char>(entry <= 7 ? a : b));
      }
      print_line(alternating);
      print_line(split);
    }
  }
  return 0;
}
