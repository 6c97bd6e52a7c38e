// SPDX-License-Identifier: MIT
// The report's lines of the presets the page shows, made when it shows them. A preset's lines
// depend on its record alone (its name as the run reported it, and its levels), so the page keeps
// each preset's name and levels as the run noted them (system/runner_page.cc) and has the program
// print the lines of those in view, or of every preset for the report's download, with the run's
// own functions (app/report.h). The page's input (page_input.h) holds the presets one after the
// other:
//
//   length   the name's length, 16 bits, little-endian
//   name     its bytes
//   levels   its 11 level bytes, in file order

#include "app/report.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "app/console.h"
#include "preset/band_mapping.h"
#include "preset/eqf_library.h"
#include "preset/preset.h"
#include "web/program/page_input.h"

namespace {

constexpr std::size_t kLengthBytes = 2;

Console output;

// The preset at `at` in `input`: its name and levels; gives the offset after it, or 0 where the
// input holds no whole preset there.
std::size_t preset_at(std::span<const unsigned char> input, std::size_t at, std::string_view& name,
                      PresetLevels& levels) {
  if (input.size() - at < kLengthBytes) return 0;
  const std::size_t length = input[at] | std::size_t{input[at + 1]} << 8;
  const std::size_t levels_at = at + kLengthBytes + length;
  if (length > kMaxNameLength || input.size() < levels_at + kLevelCount) return 0;
  name = std::string_view(reinterpret_cast<const char*>(input.data()) + at + kLengthBytes, length);
  std::transform(input.begin() + static_cast<std::ptrdiff_t>(levels_at),
                 input.begin() + static_cast<std::ptrdiff_t>(levels_at + kLevelCount),
                 levels.begin(), level_from_byte);
  return levels_at + kLevelCount;
}

}  // namespace

/// Prints, on standard output, the lines of the report of the presets in the first `size` bytes
/// of the page's input, as the run prints them, and writes them out; gives their count, or -1
/// where the input does not hold whole presets.
extern "C" EMSCRIPTEN_KEEPALIVE int trelvox_report(std::size_t size) {
  const std::span<const unsigned char> input = page_input(size);
  open_console(output, StandardStream::output);
  int count = 0;
  for (std::size_t at = 0; at < input.size(); ++count) {
    std::string_view name;
    PresetLevels levels{};
    at = preset_at(input, at, name, levels);
    if (at == 0) return -1;
    print_heading(output, name);
    print_tables(output, levels, map_bands(levels));
  }
  return flush_console(output) ? count : -1;
}
