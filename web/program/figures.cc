// SPDX-License-Identifier: MIT
// The browser edition's charts, as data from the program's own code: what the report shows of
// each preset, its levels raw and in decibels and its gains, never text for the page to read
// back, so no name can pass for a line of the report. The page hands the levels of the presets a
// run noted (system/runner_page.cc) in its input (page_input.h), 11 bytes a preset in file
// order; trelvox_figures writes their figures to three files, one column each, so that the page
// reads them as typed arrays and needs to know no layout; the labels of the report's two tables
// go to a file of their own, once (trelvox_labels):
//
//   labels      each label on a line of its own, the Winamp2 table's first, then an empty line,
//               then the target table's
//   raw         the levels as the report shows them raw, one 16-bit number per label of the
//               Winamp2 table
//   decibels    the level_to_db figures, one signed byte per label of the Winamp2 table
//   gains       the gains, one signed byte per label of the target table
//
// Numbers of 16 bits are in the byte order of WebAssembly, the page's own: little-endian.

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "app/report.h"
#include "preset/band_mapping.h"
#include "preset/eqf_library.h"
#include "web/program/page_input.h"

namespace {

constexpr std::size_t kFiguresBufferSize = std::size_t{64} * 1024;

enum Column : std::size_t { kRaw, kDecibels, kGains, kColumnCount };
/// The open column files, each with its buffer: the figures go out in few writes.
struct Columns {
  std::array<std::FILE*, kColumnCount> files{};
  std::array<std::array<char, kFiguresBufferSize>, kColumnCount> buffers{};
};

template <typename Value>
void put(Columns& columns, Column column, const Value* values, std::size_t count) {
  std::fwrite(values, sizeof(Value), count, columns.files[column]);
}

void write_line(std::FILE* file, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), file);
  std::fputc('\n', file);
}

bool write_labels(const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  for (const std::string_view label : kWinampLabels) write_line(file, label);
  write_line(file, "");
  for (const std::string_view label : kTargetLabels) write_line(file, label);
  return std::fclose(file) == 0;
}

void write_figure(Columns& columns, const PresetLevels& levels) {
  std::array<std::uint16_t, kLevelCount> raw{};
  std::array<std::int8_t, kLevelCount> decibels{};
  std::transform(levels.begin(), levels.end(), raw.begin(), raw_level);
  std::transform(levels.begin(), levels.end(), decibels.begin(), level_to_db);
  const TargetGains gains = map_bands(levels);
  put(columns, kRaw, raw.data(), raw.size());
  put(columns, kDecibels, decibels.data(), decibels.size());
  put(columns, kGains, gains.data(), gains.size());
}

// Opens the column files in `folder`, named as above; false when one cannot be.
bool open_columns(Columns& columns, const char* folder) {
  constexpr std::array<const char*, kColumnCount> kNamesOf = {"raw", "decibels", "gains"};
  constexpr std::size_t kMostPath = 256;
  bool opened = true;
  for (std::size_t column = 0; column < kColumnCount; ++column) {
    std::array<char, kMostPath> path{};
    std::snprintf(path.data(), path.size(), "%s/%s", folder, kNamesOf[column]);
    columns.files[column] = std::fopen(path.data(), "wb");
    if (columns.files[column] == nullptr) {
      opened = false;
      continue;
    }
    std::setvbuf(columns.files[column], columns.buffers[column].data(), _IOFBF, kFiguresBufferSize);
  }
  return opened;
}

// Closes every column file that is open; false when a close failed.
bool close_columns(Columns& columns) {
  bool closed = true;
  for (std::FILE*& file : columns.files) {
    if (file != nullptr && std::fclose(file) != 0) closed = false;
    file = nullptr;
  }
  return closed;
}

}  // namespace

/// Writes the figures of the presets whose levels are the first `size` bytes of the page's
/// input (11 bytes a preset) into the files of `folder` (see above); gives their count, or -1
/// when a file cannot be written or the input holds no whole presets.
extern "C" EMSCRIPTEN_KEEPALIVE int trelvox_figures(std::size_t size, const char* folder) {
  static Columns columns;
  const std::span<const unsigned char> input = page_input(size);
  if (input.size() % kLevelCount != 0 || !open_columns(columns, folder)) {
    close_columns(columns);
    return -1;
  }
  int count = 0;
  for (std::size_t at = 0; at < input.size(); at += kLevelCount, ++count) {
    PresetLevels levels{};
    std::transform(input.begin() + static_cast<std::ptrdiff_t>(at),
                   input.begin() + static_cast<std::ptrdiff_t>(at + kLevelCount), levels.begin(),
                   level_from_byte);
    write_figure(columns, levels);
  }
  return close_columns(columns) ? count : -1;
}

/// Writes the labels of the report's two tables to `path` (see above); false when it cannot.
extern "C" EMSCRIPTEN_KEEPALIVE bool trelvox_labels(const char* path) { return write_labels(path); }
