// SPDX-License-Identifier: MIT
// The names of the sections an EQ file already holds, for the browser edition to say which of a
// library's presets are there already. The file is read as the program's own code reads the
// format (scan_sections), a piece at a time; the page compares the names as text, in the code
// page it shows names in.
//
// The file it writes, one record a section, in file order:
//
//   offset  size  field
//   +0      2     name length, 0..4096, little-endian
//   +2      n     the name's bytes

#include <emscripten/emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "preset/target_eq_file.h"
#include "system/system.h"

namespace {

constexpr std::size_t kPieceSize = std::size_t{64} * 1024;

void write_name(std::FILE* file, std::string_view name) {
  const std::array<unsigned char, 2> size = {static_cast<unsigned char>(name.size() & 0xFF),
                                             static_cast<unsigned char>(name.size() >> 8)};
  std::fwrite(size.data(), 1, size.size(), file);
  std::fwrite(name.data(), 1, name.size(), file);
}

}  // namespace

/// Writes the section names of the EQ file at `eq_path` to `names_path` (see above); gives their
/// count, or -1 when the EQ file cannot be read.
extern "C" EMSCRIPTEN_KEEPALIVE int trelvox_section_names(const char* eq_path,
                                                          const char* names_path) {
  static ReadingFile eq;
  static std::array<char, kPieceSize> piece;
  static SectionScan scan;
  if (!open_for_reading(eq, eq_path)) return -1;
  std::FILE* names = std::fopen(names_path, "wb");
  int count = names == nullptr ? -1 : 0;
  scan = SectionScan{};
  const auto found = [&](std::string_view name) {
    write_name(names, name);
    ++count;
  };
  for (std::size_t got = 0;
       count >= 0 && read_file(eq, piece.data(), piece.size(), got) && got > 0;) {
    scan_sections(scan, std::string_view(piece.data(), got), found);
  }
  if (count >= 0) finish_sections(scan, found);
  if (names != nullptr && std::fclose(names) != 0) count = -1;
  close_reading(eq);
  return count;
}
