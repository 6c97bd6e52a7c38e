// SPDX-License-Identifier: MIT
#ifndef TRELVOX_SYSTEM_RUNNER_H_
#define TRELVOX_SYSTEM_RUNNER_H_

// What runs the program, beside the operating system: the page of the browser edition, which
// takes what it shows apart from the program's output and chooses the character set of preset
// names; or nothing, for a command line (runner_none.cc). The page's side is runner_page.cc.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "preset/preset.h"
#include "system/system.h"

/// Hands one message the program printed on `stream` (its text before the path, the path, its
/// text after) to what runs the program, whole: the browser edition shows the messages apart
/// from the report, and must not look for them in text that a name or a path can imitate.
void note_message(StandardStream stream, std::string_view start, std::string_view path,
                  std::string_view end);

/// Hands the place of one section, whole in the appending file from offset `begin` up to `end`,
/// to what runs the program: the browser edition offers any choice of presets as pieces of the
/// EQ file the program wrote.
void note_section(std::uint64_t begin, std::uint64_t end);

/// Hands one converted preset, its name as the report shows it, its levels and the gains they
/// convert to, to what runs the program. True when that makes the preset's lines of the report
/// itself, as they are shown (the browser edition shows a million presets' report a part at a
/// time): the console then leaves them out; false when the console prints them (a command line).
bool note_preset(std::string_view name, const PresetLevels& levels, const TargetGains& gains);

/// Writes `text`, a part of a path, at `out` in the character set of preset names that what runs
/// the program has chosen (the page's code page), at most `room` bytes, and sets `size` to the
/// count written: 0 where a character has no place in it. False when nothing chose one: the
/// system's own (to_preset_charset) holds.
bool chosen_preset_charset(std::string_view text, char* out, std::size_t room, std::size_t& size);

#endif  // TRELVOX_SYSTEM_RUNNER_H_
