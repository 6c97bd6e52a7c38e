// SPDX-License-Identifier: MIT
// The names of the sections an EQ file already holds, for the browser edition to say which of a
// library's presets are there already. The file is read as the program's own code reads the
// format (scan_sections), a piece at a time; the page compares the names as text, in the code
// page it shows names in.
//
// It writes two files in the folder it is given, as the figures are written (web/figures.cc):
//
//   lengths     each name's length, 0..4096, one 16-bit number per section, little-endian
//   names       the names' bytes, one name after the other, in file order

#include <emscripten/emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "preset/target_eq_file.h"
#include "system/system.h"

namespace {

constexpr std::size_t kPieceSize = std::size_t{64} * 1024;
constexpr std::size_t kMostPath = 256;
static_assert(kLongestSectionName <= UINT16_MAX);

std::FILE* open_in(const char* folder, const char* name) {
  std::array<char, kMostPath> path{};
  std::snprintf(path.data(), path.size(), "%s/%s", folder, name);
  return std::fopen(path.data(), "wb");
}

}  // namespace

/// Writes the section names of the EQ file at `eq_path` into the files of `folder` (see above);
/// gives their count, or -1 when the EQ file cannot be read or a file cannot be written.
extern "C" EMSCRIPTEN_KEEPALIVE int trelvox_section_names(const char* eq_path,
                                                          const char* folder) {
  static ReadingFile eq;
  static std::array<char, kPieceSize> piece;
  static SectionScan scan;
  if (!open_for_reading(eq, eq_path)) return -1;
  std::FILE* lengths = open_in(folder, "lengths");
  std::FILE* names = open_in(folder, "names");
  int count = lengths == nullptr || names == nullptr ? -1 : 0;
  scan = SectionScan{};
  const auto found = [&](std::string_view name) {
    const auto length = static_cast<std::uint16_t>(name.size());
    std::fwrite(&length, sizeof length, 1, lengths);
    std::fwrite(name.data(), 1, name.size(), names);
    ++count;
  };
  for (std::size_t got = 0;
       count >= 0 && read_file(eq, piece.data(), piece.size(), got) && got > 0;) {
    scan_sections(scan, std::string_view(piece.data(), got), found);
  }
  if (count >= 0) finish_sections(scan, found);
  for (std::FILE* file : {lengths, names}) {
    if (file != nullptr && std::fclose(file) != 0) count = -1;
  }
  close_reading(eq);
  return count;
}
