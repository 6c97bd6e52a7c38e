// SPDX-License-Identifier: MIT
// The page of the browser edition, which runs the program on Emscripten's file system (the system
// layer is system_posix.cc): it takes each message whole and the place of each section in the EQ
// file, and chooses the character set of preset names.
//
// The page sets these on the program's Module; where one is missing (the program under Node, in
// the test suites), nothing runs the program but its command line.
//   noteMessage(stream, [start, path, end])  a message, its three parts as bytes
//   noteSection(begin, end)                   a section is whole in the EQ file
//   presetCharset(text, room)                 a file's name (UTF-8 bytes) in the character set
//                                             of preset names, at most `room` bytes: bytes, or
//                                             null where a character has no place in it

#include <emscripten/emscripten.h>
#include <unistd.h>

#include "system/runner.h"

namespace {

constexpr int kNoAnswer = -1;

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

// Offsets go as doubles, exact up to 2^53 bytes: a 64-bit integer would reach the page in two
// halves.
EM_JS(void, hand_section_to_page, (double begin, double end), {
  if (Module["noteSection"]) Module["noteSection"](begin, end);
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

}  // namespace

void note_message(StandardStream stream, std::string_view start, std::string_view path,
                  std::string_view end) {
  hand_message_to_page(stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO,
                       start.data(), start.size(), path.data(), path.size(), end.data(),
                       end.size());
}

void note_section(std::uint64_t begin, std::uint64_t end) {
  hand_section_to_page(static_cast<double>(begin), static_cast<double>(end));
}

bool chosen_preset_charset(std::string_view text, char* out, std::size_t room, std::size_t& size) {
  const int answer = ask_page_for_preset_charset(text.data(), text.size(), out, room);
  if (answer == kNoAnswer) return false;
  size = static_cast<std::size_t>(answer);
  return true;
}

bool note_preset(std::string_view /*name*/, const PresetLevels& /*levels*/) { return false; }
