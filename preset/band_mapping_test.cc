// SPDX-License-Identifier: MIT
#include "preset/band_mapping.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "preset/eqf_library.h"

namespace {

PresetLevels all_levels(int level) {
  PresetLevels levels;
  levels.fill(static_cast<std::int8_t>(level));
  return levels;
}

PresetLevels from_bytes(std::initializer_list<int> bytes) {
  PresetLevels levels{};
  std::size_t entry = 0;
  for (const int byte : bytes) levels[entry++] = level_from_byte(static_cast<unsigned char>(byte));
  return levels;
}

TargetGains gains_of(std::initializer_list<int> values) {
  TargetGains gains{};
  std::size_t entry = 0;
  for (const int value : values) gains[entry++] = static_cast<std::int8_t>(value);
  return gains;
}

// Direct entries, and interpolated ones whose neighbours hold the same level, give one gain for a
// run of levels; the report figure has runs of its own.
struct LevelRun {
  int value;
  int first;
  int last;
};

constexpr LevelRun kGainRuns[] = {
    {10, 0, 0},   {9, 1, 3},    {8, 4, 6},     {7, 7, 9},    {6, 10, 12},  {5, 13, 15},
    {4, 16, 18},  {3, 19, 22},  {2, 23, 25},   {1, 26, 28},  {0, 29, 34},  {-1, 35, 37},
    {-2, 38, 40}, {-3, 41, 44}, {-4, 45, 47},  {-5, 48, 50}, {-6, 51, 53}, {-7, 54, 56},
    {-8, 57, 59}, {-9, 60, 62}, {-10, 63, 63},
};

constexpr LevelRun kFigureRuns[] = {
    {12, 0, 0},   {11, 1, 2},   {10, 3, 5},    {9, 6, 7},     {8, 8, 10},
    {7, 11, 13},  {6, 14, 15},  {5, 16, 18},   {4, 19, 21},   {3, 22, 23},
    {2, 24, 26},  {1, 27, 28},  {0, 29, 34},   {-1, 35, 36},  {-2, 37, 39},
    {-3, 40, 42}, {-4, 43, 44}, {-5, 45, 47},  {-6, 48, 49},  {-7, 50, 52},
    {-8, 53, 55}, {-9, 56, 57}, {-10, 58, 60}, {-11, 61, 62}, {-12, 63, 63},
};

TEST(BandMapping, EqualLevelsGiveTheSameGainOnEveryEntry) {
  for (const LevelRun& run : kGainRuns) {
    for (int level = run.first; level <= run.last; ++level) {
      const TargetGains gains = map_bands(all_levels(level));
      for (std::size_t entry = 0; entry < kGainCount; ++entry) {
        EXPECT_EQ(run.value, gains[entry]) << "level " << level << ", entry " << entry;
      }
    }
  }
}

TEST(BandMapping, ReportFigures) {
  for (const LevelRun& run : kFigureRuns) {
    for (int level = run.first; level <= run.last; ++level) {
      EXPECT_EQ(run.value, level_to_db(static_cast<std::int8_t>(level))) << "level " << level;
    }
  }
}

TEST(BandMapping, BytesOutsideTheSliderExtrapolate) {
  struct Case {
    int byte;
    int gain;
    int figure;
  };
  const Case cases[] = {
      {255, 10, 12},    // level -1
      {64, -10, -12},   // one below the bottom of the slider
      {128, 50, 60},    // level -128, the largest boost a byte can hold
      {127, -30, -36},  // the largest cut
  };
  for (const Case& c : cases) {
    const std::int8_t level = level_from_byte(static_cast<unsigned char>(c.byte));
    EXPECT_EQ(c.gain, map_bands(all_levels(level))[0]) << "byte " << c.byte;
    EXPECT_EQ(c.figure, level_to_db(level)) << "byte " << c.byte;
  }
}

TEST(BandMapping, InterpolatedEntries) {
  struct Case {
    std::size_t entry;  // of TargetGains
    std::size_t lower;  // entries of PresetLevels around it
    std::size_t upper;
    int a;
    int b;
    int gain;
  };
  const Case cases[] = {
      // Exact values that are negative whole numbers come out one closer to zero.
      {6, 3, 4, 0, 63, 0},     // 820 Hz, exactly -1
      {8, 4, 5, 21, 60, 0},    // 1.7 kHz, exactly -1
      {9, 4, 5, 0, 63, -3},    // 2.4 kHz, exactly -4
      {10, 5, 6, 63, 0, -7},   // 3.3 kHz, exactly -8
      {11, 5, 6, 14, 56, -1},  // 4.7 kHz, exactly -2
      {12, 6, 7, 35, 32, 0},   // 6.7 kHz, exactly -1
      {14, 7, 9, 63, 0, -4},   // 13 kHz, exactly -5
      {14, 7, 9, 47, 48, -4},  // 13 kHz, exactly -5
      // Exact positive whole numbers are reached.
      {6, 3, 4, 63, 0, 1},  // 820 Hz
      {7, 4, 5, 0, 63, 8},  // 1.2 kHz
  };
  for (const Case& c : cases) {
    PresetLevels levels = all_levels(31);
    levels[c.lower] = static_cast<std::int8_t>(c.a);
    levels[c.upper] = static_cast<std::int8_t>(c.b);
    EXPECT_EQ(c.gain, map_bands(levels)[c.entry]) << "entry " << c.entry;
  }
}

TEST(BandMapping, FourteenKilohertzChangesNoGain) {
  PresetLevels levels = all_levels(20);
  const TargetGains before = map_bands(levels);
  for (int level = 0; level <= 63; ++level) {
    levels[8] = static_cast<std::int8_t>(level);
    EXPECT_EQ(before, map_bands(levels)) << "14 kHz level " << level;
  }
}

TEST(BandMapping, WholePresets) {
  struct Case {
    PresetLevels levels;
    TargetGains gains;
    std::array<int, kLevelCount> figures;
  };
  const Case cases[] = {
      {all_levels(31), TargetGains{}, {}},
      {all_levels(32), TargetGains{}, {}},
      {from_bytes({0, 63, 0, 63, 0, 63, 0, 63, 0, 63, 0}),
       gains_of({10, -2, -2, 8, 1, -10, 1, 8, 3, -3, -7, 1, 7, -1, -10, -10, 10}),
       {12, -12, 12, -12, 12, -12, 12, -12, 12, -12, 12}},
      {from_bytes({10, 20, 28, 34, 40, 36, 30, 22, 18, 12, 24}),
       gains_of({6, 4, 2, 1, 0, 0, -1, -2, -2, -1, -1, 0, 0, 1, 3, 6, 2}),
       {8, 4, 1, 0, -3, -1, 0, 3, 5, 7, 2}},
      {from_bytes({255, 128, 127, 0, 63, 255, 128, 127, 0, 63, 255}),
       gains_of({10, 35, 21, -24, -13, 10, 0, -7, -2, 4, 14, 33, 41, 4, -25, -10, 10}),
       {12, 60, -36, 12, -12, 12, 60, -36, 12, -12, 12}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.gains, map_bands(c.levels));
    for (std::size_t entry = 0; entry < kLevelCount; ++entry) {
      EXPECT_EQ(c.figures[entry], level_to_db(c.levels[entry])) << "entry " << entry;
    }
  }
}

}  // namespace
