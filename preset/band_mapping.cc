// SPDX-License-Identifier: MIT
#include "preset/band_mapping.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// Entries of PresetLevels.
constexpr std::size_t k60Hz = 0, k170Hz = 1, k310Hz = 2, k600Hz = 3, k1kHz = 4, k3kHz = 5,
                      k6kHz = 6, k12kHz = 7, k16kHz = 9;

struct BandSource {
  std::size_t lower;  // entry of PresetLevels
  std::size_t upper;  // equal to lower for a direct entry
  float weight;       // share of the upper level; 0 for a direct entry
};

constexpr BandSource direct(std::size_t entry) { return {entry, entry, 0.0f}; }
constexpr BandSource between(std::size_t lower, std::size_t upper, float weight) {
  return {lower, upper, weight};
}

constexpr std::array<BandSource, kGainCount> kBandTable = {{
    direct(k60Hz),                            //   50 Hz
    between(k60Hz, k170Hz, 0x1.45d174p-1f),   //  130 Hz  7/11, bits 3F22E8BA
    between(k170Hz, k310Hz, 0x1.6db6dcp-2f),  //  220 Hz  5/14, bits 3EB6DB6E
    between(k170Hz, k310Hz, 0x1.db6db6p-1f),  //  300 Hz 13/14, bits 3F6DB6DB
    between(k310Hz, k600Hz, 0x1.a7b962p-2f),  //  430 Hz 12/29, bits 3ED3DCB1
    direct(k600Hz),                           //  600 Hz
    between(k600Hz, k1kHz, 0x1.19999ap-1f),   //  820 Hz 11/20, bits 3F0CCCCD
    between(k1kHz, k3kHz, 0x1.99999ap-4f),    //  1.2 kHz 1/10, bits 3DCCCCCD
    between(k1kHz, k3kHz, 0x1.666666p-2f),    //  1.7 kHz 7/20, bits 3EB33333
    between(k1kHz, k3kHz, 0x1.666666p-1f),    //  2.4 kHz 7/10, bits 3F333333
    between(k3kHz, k6kHz, 0x1.99999ap-4f),    //  3.3 kHz 1/10, bits 3DCCCCCD
    between(k3kHz, k6kHz, 0x1.222222p-1f),    //  4.7 kHz 17/30, bits 3F111111
    between(k6kHz, k12kHz, 0x1.dddddep-4f),   //  6.7 kHz 7/60, bits 3DEEEEEF
    between(k6kHz, k12kHz, 0x1.222222p-1f),   //  9.4 kHz 17/30, bits 3F111111
    between(k12kHz, k16kHz, 0x1p-2f),         //  13 kHz  1/4, bits 3E800000; 14 kHz plays no part
    direct(k16kHz),                           //  19 kHz
    direct(kPreampLevel),                     //  preamp
}};

constexpr bool is_direct(const BandSource& source) { return source.lower == source.upper; }

std::int8_t interpolated_gain(int lower, int upper, float weight) {
  const int difference = upper - lower;
  double t = difference * static_cast<double>(weight);
  t = t + lower;
  t = kLevelScaleTop - t;
  t = t * static_cast<double>(kScaleG);
  t = t - kGainRange;
  return static_cast<std::int8_t>(t);  // truncates toward zero; the result always fits
}

}  // namespace

TargetGains map_bands(const PresetLevels& levels) {
  TargetGains gains{};
  for (std::size_t entry = 0; entry < kGainCount; ++entry) {
    const BandSource& source = kBandTable[entry];
    gains[entry] = is_direct(source) ? scale_level(levels[source.lower], kGainRange)
                                     : interpolated_gain(levels[source.lower], levels[source.upper],
                                                         source.weight);
  }
  return gains;
}
