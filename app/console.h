// SPDX-License-Identifier: MIT
#ifndef TRELVOX_APP_CONSOLE_H_
#define TRELVOX_APP_CONSOLE_H_

// The console: standard output or standard error as the program writes them. Text collects in a
// buffer and goes out in large writes. Once a write has failed (a full disk, a reader that went
// away) nothing more is written to that stream; the run goes on, and the failure is remembered
// for the exit status.
//
// Preset names and paths come from anywhere. On a terminal every control character in them is
// shown as "?", as ls does, so that a library cannot retitle the window, clear the screen or make
// the terminal answer: the C0 controls 0x00..0x1F, DEL 0x7F, and the C1 controls U+0080..U+009F,
// which a UTF-8 terminal reads as the pairs C2 80..C2 9F and any other terminal as the single
// bytes 0x80..0x9F. Every other byte is shown as it is, so that names in any code page stay
// readable; a file or a pipe gets every byte.

#include <array>
#include <cstddef>
#include <string_view>

#include "system/system.h"

inline constexpr std::size_t kConsoleBufferSize = std::size_t{64} * 1024;

/// One standard stream and its buffer.
struct Console {
  StandardStream stream = StandardStream::output;
  Display display = Display::plain;
  bool failed = false;  // a write to the stream failed; nothing more is written to it
  std::size_t used = 0;
  std::array<char, kConsoleBufferSize> buffer{};
};

/// Readies `console` for `stream`, with the way that stream shows text.
void open_console(Console& console, StandardStream stream);

/// Adds `text` as it is.
void print(Console& console, std::string_view text);

/// Adds a message: `message` with its one "%s" replaced by `path`, shown as names are shown; the
/// message is noted whole for what runs the program too (note_message).
void print_message(Console& console, std::string_view message, const char* path);

/// Room for `size` (at most kConsoleBufferSize) bytes at the end of the buffer, writing out what
/// it holds first when needed; commit then takes the end of what was put there.
char* reserve(Console& console, std::size_t size);

/// Takes the bytes put from the position reserve gave up to `end` into the buffer.
void commit(Console& console, const char* end);

/// Writes out the buffer; false when a write to this stream has failed.
bool flush_console(Console& console);

/// Writes `text` at `out` as `display` shows names (see above); gives the position after it,
/// never further than `text.size()` bytes on.
char* put_shown(char* out, std::string_view text, Display display);

#endif  // TRELVOX_APP_CONSOLE_H_
