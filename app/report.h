// SPDX-License-Identifier: MIT
#ifndef TRELVOX_APP_REPORT_H_
#define TRELVOX_APP_REPORT_H_

// The console report of one preset:
//
//   "\nImporting preset \"%hs\" ...\n\n"     heading, with the name unchanged
//   "  Winamp2 equalizer:\n"
//   "   %s: %hd dB (%hu)\n"                  11 times: label, level_to_db, raw level
//   "\n  Quelmar conversion:\n"
//   "   %s: %hd dB\n"                        17 times: label, gain
//
// The raw level is the level byte as Winamp2 shows it: the signed byte widened to 16 bits and
// read unsigned, so bytes 128..255 show as 65408..65535. The labels are padded so that the
// colons line up. A preset whose levels are cut short shows its heading only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/console.h"
#include "preset/preset.h"
#include "preset/text.h"
#include "system/system.h"

/// The labels of the two tables, padded so that the colons line up.
inline constexpr std::array<std::string_view, kLevelCount> kWinampLabels = {
    " 60 Hz", "170 Hz", "310 Hz", "600 Hz", " 1 kHz", " 3 kHz",
    " 6 kHz", "12 kHz", "14 kHz", "16 kHz", "Preamp",
};
inline constexpr std::array<std::string_view, kGainCount> kTargetLabels = {
    "  50 Hz", " 130 Hz", " 220 Hz", " 300 Hz", " 430 Hz", " 600 Hz",
    " 820 Hz", "1.2 kHz", "1.7 kHz", "2.4 kHz", "3.3 kHz", "4.7 kHz",
    "6.7 kHz", "9.4 kHz", " 13 kHz", " 19 kHz", " Preamp",
};

inline constexpr std::string_view kHeadingStart = "\nImporting preset \"";
inline constexpr std::string_view kHeadingEnd = "\" ...\n\n";
inline constexpr std::string_view kWinampTitle = "  Winamp2 equalizer:\n";
inline constexpr std::string_view kTargetTitle = "\n  Quelmar conversion:\n";

/// Longest lines: "   600 Hz: 60 dB (65408)\n", and a gain line with the widest signed byte,
/// "   1.2 kHz: -128 dB\n" (gains stay within -30 .. 50, but the line table covers every byte).
inline constexpr std::size_t kMaxWinampLineSize = 25;
inline constexpr std::size_t kMaxQuelmarLineSize = 20;

inline constexpr std::size_t kMaxHeadingSize =
    kHeadingStart.size() + kMaxNameLength + kHeadingEnd.size();
inline constexpr std::size_t kMaxTablesSize =
    kWinampTitle.size() + kLevelCount * kMaxWinampLineSize + kTargetTitle.size() +
    kGainCount * kMaxQuelmarLineSize;
/// Room that put_heading and put_tables need at the position they are given.
inline constexpr std::size_t kHeadingRoom = room_for(kMaxHeadingSize);
inline constexpr std::size_t kTablesRoom = room_for(kMaxTablesSize);

/// The raw level the report shows beside a level's figure, as Winamp2 shows it: the signed byte
/// widened to 16 bits and read back unsigned.
constexpr std::uint16_t raw_level(std::int8_t level) {
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(level));
}

/// Writes the heading of a preset at `out`, its name as `display` shows names; gives the position
/// after it. (A console that takes text gets the name apart: print_heading.)
char* put_heading(char* out, std::string_view name, Display display);

/// Writes the Winamp2 and Quelmar tables of a preset at `out`; gives the position after them.
char* put_tables(char* out, const PresetLevels& levels, const TargetGains& gains);

/// Prints the heading of a preset on `console`, straight into its buffer; a console that takes
/// text gets the name apart, as text.
void print_heading(Console& console, std::string_view name);

/// Prints the tables of a preset on `console`, straight into its buffer.
void print_tables(Console& console, const PresetLevels& levels, const TargetGains& gains);

#endif  // TRELVOX_APP_REPORT_H_
