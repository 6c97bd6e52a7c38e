// SPDX-License-Identifier: MIT
// The browser edition's charts, as data from the program's own code: what the report shows of
// each preset, its levels raw and in decibels and its gains, never text for the page to read
// back, so no name can pass for a line of the report. A run hands the page each preset's levels
// and gains as it converts it (system/runner_page.cc); what the report shows of a level depends
// on its byte alone, so the page looks each one up in the scales trelvox_scales writes, and the
// labels of the report's two tables go to a file of their own (trelvox_labels):
//
//   labels      each label on a line of its own, the Winamp2 table's first, then an empty line,
//               then the target table's
//   scales      for each level byte from 0 to 255, the level as the report shows it raw, a
//               16-bit number; then for each, its level_to_db figure, a signed byte
//
// Numbers of 16 bits are in the byte order of WebAssembly, the page's own: little-endian.

#include <emscripten/emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "app/report.h"
#include "preset/band_mapping.h"
#include "preset/eqf_library.h"

namespace {

constexpr std::size_t kLevelBytes = 256;

void write_line(std::FILE* file, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), file);
  std::fputc('\n', file);
}

bool write_labels(std::FILE* file) {
  for (const std::string_view label : kWinampLabels) write_line(file, label);
  write_line(file, "");
  for (const std::string_view label : kTargetLabels) write_line(file, label);
  return std::ferror(file) == 0;
}

bool write_scales(std::FILE* file) {
  std::array<std::uint16_t, kLevelBytes> raw{};
  std::array<std::int8_t, kLevelBytes> decibels{};
  for (std::size_t byte = 0; byte < kLevelBytes; ++byte) {
    const std::int8_t level = level_from_byte(static_cast<unsigned char>(byte));
    raw[byte] = raw_level(level);
    decibels[byte] = level_to_db(level);
  }
  std::fwrite(raw.data(), sizeof raw[0], raw.size(), file);
  std::fwrite(decibels.data(), sizeof decibels[0], decibels.size(), file);
  return std::ferror(file) == 0;
}

// Writes a file at `path` by `write`; false when it cannot be written.
bool write_file(const char* path, bool (*write)(std::FILE*)) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = write(file);
  return std::fclose(file) == 0 && written;
}

}  // namespace

/// Writes the labels of the report's two tables to `path` (see above); false when it cannot.
extern "C" EMSCRIPTEN_KEEPALIVE bool trelvox_labels(const char* path) {
  return write_file(path, write_labels);
}

/// Writes the scales of the levels' figures to `path` (see above); false when it cannot.
extern "C" EMSCRIPTEN_KEEPALIVE bool trelvox_scales(const char* path) {
  return write_file(path, write_scales);
}
