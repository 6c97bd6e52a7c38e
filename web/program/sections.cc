// SPDX-License-Identifier: MIT
// The names of the sections an EQ file already holds, for the browser edition to say which of a
// library's presets are there already. The file is read as the program's own code reads the
// format (scan_sections), a piece at a time as the worker reads it from the user's file, so that
// no EQ file is ever held whole; the page compares the names as text, in the code page it shows
// names in.
//
// trelvox_scan_begin opens two files in the folder it is given; trelvox_scan_piece takes the
// file's next bytes from the page's input (page_input.h), and trelvox_scan_end closes them:
//
//   lengths     each name's length, 0..4096, one 16-bit number per section, little-endian
//   names       the names' bytes, one name after the other, in file order

#include <emscripten/emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string_view>

#include "preset/target_eq_file.h"
#include "web/program/page_input.h"

namespace {

constexpr std::size_t kMostPath = 256;
static_assert(kLongestSectionName <= UINT16_MAX);

// One scan at a time: the worker scans one EQ file per conversion, in a fresh instance.
SectionScan scan;
std::FILE* lengths = nullptr;
std::FILE* names = nullptr;
int count = -1;  // sections found so far; -1 once a file could not be opened or written

std::FILE* open_in(const char* folder, const char* name) {
  std::array<char, kMostPath> path{};
  std::snprintf(path.data(), path.size(), "%s/%s", folder, name);
  return std::fopen(path.data(), "wb");
}

void write_name(std::string_view name) {
  const auto length = static_cast<std::uint16_t>(name.size());
  if (std::fwrite(&length, sizeof length, 1, lengths) != 1 ||
      std::fwrite(name.data(), 1, name.size(), names) != name.size()) {
    count = -1;
  }
  if (count >= 0) ++count;
}

}  // namespace

/// Begins a scan whose names go into the files of `folder` (see above); false when they cannot
/// be made.
extern "C" EMSCRIPTEN_KEEPALIVE bool trelvox_scan_begin(const char* folder) {
  scan = SectionScan{};
  lengths = open_in(folder, "lengths");
  names = open_in(folder, "names");
  count = lengths == nullptr || names == nullptr ? -1 : 0;
  return count == 0;
}

/// Takes the next bytes of the EQ file, the first `size` bytes of the page's input.
extern "C" EMSCRIPTEN_KEEPALIVE void trelvox_scan_piece(std::size_t size) {
  const std::span<const unsigned char> input = page_input(size);
  const std::string_view bytes(reinterpret_cast<const char*>(input.data()), input.size());
  if (count >= 0) scan_sections(scan, bytes, write_name);
}

/// Ends the file and closes the files of names; gives the count of sections, or -1 when a file
/// could not be written.
extern "C" EMSCRIPTEN_KEEPALIVE int trelvox_scan_end() {
  if (count >= 0) finish_sections(scan, write_name);
  for (std::FILE* file : {lengths, names}) {
    if (file != nullptr && std::fclose(file) != 0) count = -1;
  }
  lengths = nullptr;
  names = nullptr;
  return count;
}
