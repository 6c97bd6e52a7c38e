// SPDX-License-Identifier: MIT
#ifndef TRELVOX_PRESET_PRESET_H_
#define TRELVOX_PRESET_PRESET_H_

// The two records a preset passes through on its way from one player to the other.

#include <array>
#include <cstddef>
#include <cstdint>

/// Longest preset name, in bytes; names carry no character set and no terminator of their own.
inline constexpr std::size_t kMaxNameLength = 256;

/// Winamp2 levels in the order of the EQF level field: ten bands, then the preamp.
inline constexpr std::size_t kLevelCount = 11;
/// Entry of the preamp level in PresetLevels.
inline constexpr std::size_t kPreampLevel = kLevelCount - 1;

/// Target gains: sixteen bands in ascending frequency, then the preamp.
inline constexpr std::size_t kTargetBandCount = 16;
inline constexpr std::size_t kGainCount = kTargetBandCount + 1;
/// Entry of the preamp gain in TargetGains.
inline constexpr std::size_t kPreampGain = kTargetBandCount;

/// The eleven signed level bytes of one EQF preset, in file order (60 Hz .. 16 kHz, preamp).
/// 0 is the top of the slider and 63 the bottom; other values are kept as they are.
using PresetLevels = std::array<std::int8_t, kLevelCount>;

/// The seventeen gains of one converted preset in whole decibels (50 Hz .. 19 kHz, preamp).
using TargetGains = std::array<std::int8_t, kGainCount>;

#endif  // TRELVOX_PRESET_PRESET_H_
