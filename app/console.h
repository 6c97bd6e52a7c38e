// SPDX-License-Identifier: MIT
#ifndef TRELVOX_APP_CONSOLE_H_
#define TRELVOX_APP_CONSOLE_H_

// The console: standard output or standard error as the program writes them. Text collects in a
// buffer and goes out in large writes. Once a write has failed (a full disk, a reader that went
// away) nothing more is written to that stream; the run goes on, and the failure is remembered
// for the exit status. A report that a full disk lost is said on standard error, with the
// messages it held: a user who saw only a bare failure would convert again and get every
// preset twice. A reader that went away was ended on purpose, and hears nothing.
//
// Preset names and paths come from anywhere. On a terminal every control character in them is
// shown as "?", as ls does, so that a library cannot retitle the window, clear the screen or make
// the terminal answer: the C0 controls 0x00..0x1F, DEL 0x7F, and the C1 controls U+0080..U+009F,
// which a UTF-8 terminal reads as the pairs C2 80..C2 9F and any other terminal as the single
// bytes 0x80..0x9F. Every other byte is shown as it is, so that names in any code page stay
// readable; a file or a pipe gets every byte.
//
// A Windows console is shown text instead (Display::console_text): each name and each path goes
// to it whole, decoded from its own character set (names from the ANSI code page they were
// written in, paths from UTF-8), and its controls are masked as characters, after decoding. What
// the stream took is still counted in the report's bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "system/system.h"

inline constexpr std::size_t kConsoleBufferSize = std::size_t{64} * 1024;
/// Messages a console remembers: a run gives two at most (a preset cut short, then a failed
/// write or read).
inline constexpr std::size_t kRememberedMessages = 4;

/// A message as printed: its text before the path, the path (null: none) and its text after,
/// and where in the stream it ended.
struct PrintedMessage {
  std::string_view start;
  const char* path = nullptr;
  std::string_view end;
  std::uint64_t ends_at = 0;
};

/// One standard stream and its buffer.
struct Console {
  StandardStream stream = StandardStream::output;
  Display display = Display::plain;
  bool failed = false;          // a write to the stream failed; nothing more is written to it
  bool reader_gone = false;     // it failed because the reader of a pipe went away
  std::uint64_t delivered = 0;  // bytes the stream took
  std::size_t used = 0;
  std::size_t messages = 0;  // the last kRememberedMessages are kept
  std::array<PrintedMessage, kRememberedMessages> message{};
  std::array<char, kConsoleBufferSize> buffer{};
};

/// Readies `console` for `stream`, with the way that stream shows text.
void open_console(Console& console, StandardStream stream);

/// Adds `text` as it is.
void print(Console& console, std::string_view text);

/// Adds `text`, a preset name or a path (`kind`), as the console shows names and paths.
void print_shown(Console& console, std::string_view text, Shown kind);

/// Whether print_shown writes `text` apart from what the buffer holds: on a console that takes
/// text, and where text goes as it is and holds a line feed (a byte of a name, no line end).
bool is_shown_apart(const Console& console, std::string_view text);

/// Adds a message: `message` with its "%s", if it has one, replaced by `path`, shown as names are
/// shown; the message is noted whole for what runs the program too (note_message), and
/// remembered until the console is closed.
void print_message(Console& console, std::string_view message, const char* path = nullptr);

/// Room for `size` (at most kConsoleBufferSize) bytes at the end of the buffer, writing out what
/// it holds first when needed; commit then takes the end of what was put there.
char* reserve(Console& console, std::size_t size);

/// Takes the bytes put from the position reserve gave up to `end` into the buffer.
void commit(Console& console, const char* end);

/// Writes out the buffer; false when a write to this stream has failed.
bool flush_console(Console& console);

/// Writes out both consoles at the end of the program. When standard output failed, except by
/// its reader going away, standard error gets every message that standard output could not
/// take, once, and then kReportNotWritten; not when `error_may_be_written` is false (standard
/// error is one of the files). True when each stream took everything it was given.
bool close_consoles(Console& output, Console& error, bool error_may_be_written);

inline constexpr std::string_view kReportNotWritten =
    "ERROR: could not write the report to standard output\n";

/// Writes `text` at `out` as `display` shows names (see above); gives the position after it,
/// never further than `text.size()` bytes on.
char* put_shown(char* out, std::string_view text, Display display);

#endif  // TRELVOX_APP_CONSOLE_H_
