// SPDX-License-Identifier: MIT
// The browser edition's charts, as data from the program's own code. For a library that the run
// appended, trelvox_figures walks it with the run's own steps (read_preset, name_lone_preset) and
// writes, for each preset that got a section, in library order, what the report shows of it:
// never text for the page to read back, so no name can pass for a line of the report.
//
// The file it writes:
//
//   offset          size  field
//   0               66    the 11 Winamp2 labels of the report, 6 bytes each (" 60 Hz" .. "Preamp")
//   66              119   the 17 target labels, 7 bytes each ("  50 Hz" .. " Preamp")
//   185 + 308 k     308   figure k:
//     +0            2       name length, 0..256, little-endian
//     +2            256     the name's bytes, then zeros
//     +258          22      the 11 raw levels as the report shows them, 16 bits little-endian each
//     +280          11      the 11 decibel figures, signed bytes
//     +291          17      the 17 gains, signed bytes

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "app/report.h"
#include "preset/band_mapping.h"
#include "preset/eqf_library.h"

namespace {

constexpr std::size_t kRawLevelSize = 2;
constexpr std::size_t kFigureSize =
    2 + kMaxNameLength + kLevelCount * kRawLevelSize + kLevelCount + kGainCount;
static_assert(kFigureSize == 308);
constexpr std::size_t kFiguresBufferSize = std::size_t{64} * 1024;

using Figure = std::array<unsigned char, kFigureSize>;

unsigned char* put_little_endian(unsigned char* out, std::uint16_t value) {
  *out++ = static_cast<unsigned char>(value & 0xFF);
  *out++ = static_cast<unsigned char>(value >> 8);
  return out;
}

void write_labels(std::FILE* file) {
  for (const std::string_view label : kWinampLabels)
    std::fwrite(label.data(), 1, label.size(), file);
  for (const std::string_view label : kTargetLabels)
    std::fwrite(label.data(), 1, label.size(), file);
}

void write_figure(std::FILE* file, std::string_view name, const PresetLevels& levels) {
  Figure figure{};
  unsigned char* out = put_little_endian(figure.data(), static_cast<std::uint16_t>(name.size()));
  std::copy(name.begin(), name.end(), out);
  out += kMaxNameLength;
  for (std::size_t entry = 0; entry < kLevelCount; ++entry) {
    put_little_endian(out + kRawLevelSize * entry, raw_level(levels[entry]));
  }
  out += kRawLevelSize * kLevelCount;
  out = std::transform(levels.begin(), levels.end(), out, [](std::int8_t level) {
    return static_cast<unsigned char>(level_to_db(level));
  });
  const TargetGains gains = map_bands(levels);
  std::transform(gains.begin(), gains.end(), out,
                 [](std::int8_t gain) { return static_cast<unsigned char>(gain); });
  std::fwrite(figure.data(), 1, figure.size(), file);
}

// The figures of every preset of an open library whose header was accepted; their count.
int write_figures(LibraryStream& library, const char* library_path, std::FILE* file) {
  NameBuffer name{};
  PresetLevels levels{};
  int count = 0;
  for (PresetRecord record; (record = read_preset(library, name, levels)) != PresetRecord::none;) {
    name_lone_preset(library, name, library_path);
    if (record == PresetRecord::whole) {
      write_figure(file, preset_name(name), levels);
      ++count;
    } else if (library_read_failed(library)) {
      break;  // where the run stops too
    }
  }
  return count;
}

}  // namespace

/// Writes the figures of the library at `library_path` to `figures_path` (see above); gives their
/// count, or -1 when the library cannot be read as one.
extern "C" EMSCRIPTEN_KEEPALIVE int trelvox_figures(const char* library_path,
                                                    const char* figures_path) {
  static LibraryStream library;
  if (!open_library(library, library_path)) return -1;
  std::FILE* file = read_library_header(library) ? std::fopen(figures_path, "wb") : nullptr;
  int count = -1;
  if (file != nullptr) {
    static std::array<char, kFiguresBufferSize> figures_buffer;  // the figures go out in few writes
    std::setvbuf(file, figures_buffer.data(), _IOFBF, figures_buffer.size());
    write_labels(file);
    count = write_figures(library, library_path, file);
    if (std::fclose(file) != 0) count = -1;
  }
  close_library(library);
  return count;
}
