// SPDX-License-Identifier: MIT
#ifndef TRELVOX_PRESET_BAND_MAPPING_H_
#define TRELVOX_PRESET_BAND_MAPPING_H_

// From Winamp2 levels to whole decibels.
//
// Winamp2 has ten bands (60, 170, 310, 600 Hz, 1, 3, 6, 12, 14, 16 kHz) and a preamp, each a
// level from 0 (strongest boost) to 63 (strongest cut). The Quelmar player has sixteen bands
// (50 Hz .. 19 kHz) and a preamp in whole decibels. Each target band either takes one Winamp2
// level ("direct") or interpolates linearly, by frequency, between the two Winamp2 bands around
// it ("interpolated", weight w = distance from the lower band / distance between the bands):
//
//   direct        gain   = trunc((63 - L) * 10 * s - 10)              s = 1/31.5 as a float
//   interpolated  gain   = trunc((63 - (a + (b - a) * w)) * g - 10)   g = 20/63  as a float
//   report        figure = trunc((63 - L) * 12 * s - 12)
//
// The constants are single-precision numbers widened exactly to double; every step is one double
// operation rounded to nearest, in the order written, and the last value is truncated toward
// zero. (Where the floating-point unit would round to a wider significand, the system layer's
// use_double_precision sets it right once, before the first conversion.) These rules are what
// makes the results exact: float arithmetic, or the exact fractions, give other whole numbers
// for some levels (level 42 reports -3 here, not -4).
//
// Levels 0..63 give gains +10..-10 and figures +12..-12. Levels outside that range are not
// clamped; over all byte values gains stay within -30..+50 and figures within -36..+60.

#include <cstdint>

#include "preset/preset.h"

inline constexpr int kLevelScaleTop = 63;
inline constexpr int kGainRange = 10;    // gains run from +10 to -10 dB
inline constexpr int kReportRange = 12;  // Winamp2 shows levels as +12 to -12 dB

// The scale constants are single-precision numbers, written as hexadecimal literals so that they
// are exact whatever the compiler; their bit patterns stand beside them.
inline constexpr float kScaleS = 0x1.041042p-5f;  // 1/31.5, bits 3D020821
inline constexpr float kScaleG = 0x1.451452p-2f;  // 20/63, bits 3EA28A29

/// Converts the levels of one EQF preset into the seventeen target gains.
TargetGains map_bands(const PresetLevels& levels);

/// One level on a scale of +range .. -range whole decibels: trunc((63 - L) * range * s - range).
constexpr std::int8_t scale_level(std::int8_t level, int range) {
  const int steps = (kLevelScaleTop - level) * range;
  double x = steps * static_cast<double>(kScaleS);
  x = x - range;
  return static_cast<std::int8_t>(x);  // truncates toward zero; the result always fits
}

/// The whole-decibel figure (+12 .. -12 for levels 0 .. 63) that Winamp2 shows for a level.
constexpr std::int8_t level_to_db(std::int8_t level) { return scale_level(level, kReportRange); }

#endif  // TRELVOX_PRESET_BAND_MAPPING_H_
