// SPDX-License-Identifier: MIT
// The page of the browser edition, which runs the program on Emscripten's file system (the system
// layer is system_posix.cc): it takes each message whole, the place of each section in the EQ
// file and each preset the run converts (its name, its levels and its gains, the figures the page
// draws, and from which the page has the program make the preset's lines of the report when they
// are shown), and chooses the character set of preset names.
//
// The page sets these on the program's Module; where one is missing (the program under Node, in
// the test suites), nothing runs the program but its command line.
//   noteMessage(stream, [start, path, end])  a message, its three parts as bytes
//   takeColumn(column, bytes)                 the next bytes of one of the columns below
//   presetCharset(text, room)                 a file's name (UTF-8 bytes) in the character set
//                                             of preset names, at most `room` bytes: bytes, or
//                                             null where a character has no place in it
//
// The columns, each in the byte order of WebAssembly (little-endian), gathered and handed over
// 64 KiB at a time (a call across to the page for each of a million presets would cost the page
// more than the conversion itself), and the rest when the page asks (trelvox_hand_over):
//   0  lengths   each preset's name length, 16 bits
//   1  names     the names' bytes, one after the other
//   2  levels    each preset's 11 level bytes, in file order
//   3  places    each section's begin and end in the EQ file, two doubles (exact below 2^53)
//   4  gains     each preset's 16 gains, signed bytes, as its section holds them

#include <emscripten/emscripten.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "system/runner.h"

namespace {

constexpr int kNoAnswer = -1;

enum Column : std::size_t { kLengths, kNames, kLevels, kPlaces, kGains, kColumnCount };
constexpr std::size_t kColumnBytes = std::size_t{64} * 1024;

struct Gathered {
  std::array<unsigned char, kColumnBytes> bytes{};
  std::size_t used = 0;
};
std::array<Gathered, kColumnCount> gathered;
int page_takes = -1;  // whether the page takes the columns; asked once, at the first use

// The bodies of EM_JS are JavaScript: clang-format would read them as C++ ("===" as "== =").
// clang-format off

// The pieces are copied: the program's memory is reused.
EM_JS(void, hand_message_to_page,
      (int stream, const char* start, std::size_t start_size, const char* path,
       std::size_t path_size, const char* end, std::size_t end_size),
      {
        if (!Module["noteMessage"]) return;
        Module["noteMessage"](stream, [
          HEAPU8.slice(start, start + start_size), HEAPU8.slice(path, path + path_size),
          HEAPU8.slice(end, end + end_size)
        ]);
      });

EM_JS(int, page_takes_columns, (), { return Module["takeColumn"] ? 1 : 0; });

// The bytes are copied: the program's memory is reused.
EM_JS(void, hand_column_to_page, (std::size_t column, const unsigned char* bytes, std::size_t size), {
  Module["takeColumn"](column, HEAPU8.slice(bytes, bytes + size));
});

// Gives the count of bytes written at `out`, 0 where the name has no form in the character set,
// or kNoAnswer when no page asks.
EM_JS(int, ask_page_for_preset_charset,
      (const char* text, std::size_t size, char* out, std::size_t room), {
        if (!Module["presetCharset"]) return -1;
        const bytes = Module["presetCharset"](HEAPU8.slice(text, text + size), room);
        if (bytes === null) return 0;
        HEAPU8.set(bytes.subarray(0, room), out);
        return Math.min(bytes.length, room);
      });

// clang-format on

bool takes_columns() {
  if (page_takes < 0) page_takes = page_takes_columns();
  return page_takes == 1;
}

void hand_over(Column column) {
  Gathered& column_bytes = gathered[column];
  if (column_bytes.used > 0)
    hand_column_to_page(column, column_bytes.bytes.data(), column_bytes.used);
  column_bytes.used = 0;
}

void gather(Column column, const void* bytes, std::size_t size) {
  Gathered& column_bytes = gathered[column];
  if (column_bytes.used + size > column_bytes.bytes.size()) hand_over(column);
  std::memcpy(column_bytes.bytes.data() + column_bytes.used, bytes, size);
  column_bytes.used += size;
}

}  // namespace

/// Hands the page what the columns still gather.
extern "C" EMSCRIPTEN_KEEPALIVE void trelvox_hand_over() {
  for (std::size_t column = 0; column < kColumnCount; ++column)
    hand_over(static_cast<Column>(column));
}

void note_message(StandardStream stream, std::string_view start, std::string_view path,
                  std::string_view end) {
  hand_message_to_page(stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO,
                       start.data(), start.size(), path.data(), path.size(), end.data(),
                       end.size());
}

// Offsets go as doubles, exact up to 2^53 bytes: a 64-bit integer would reach the page in two
// halves.
void note_section(std::uint64_t begin, std::uint64_t end) {
  if (!takes_columns()) return;
  const std::array<double, 2> place = {static_cast<double>(begin), static_cast<double>(end)};
  gather(kPlaces, place.data(), sizeof place);
}

bool note_preset(std::string_view name, const PresetLevels& levels, const TargetGains& gains) {
  if (!takes_columns()) return false;
  const auto length = static_cast<std::uint16_t>(name.size());
  gather(kLengths, &length, sizeof length);
  gather(kNames, name.data(), name.size());
  gather(kLevels, levels.data(), levels.size());
  gather(kGains, gains.data(), gains.size());
  return true;
}

bool chosen_preset_charset(std::string_view text, char* out, std::size_t room, std::size_t& size) {
  const int answer = ask_page_for_preset_charset(text.data(), text.size(), out, room);
  if (answer == kNoAnswer) return false;
  size = static_cast<std::size_t>(answer);
  return true;
}
