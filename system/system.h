// SPDX-License-Identifier: MIT
#ifndef TRELVOX_SYSTEM_SYSTEM_H_
#define TRELVOX_SYSTEM_SYSTEM_H_

// Everything trelvox asks of the operating system beyond standard C and C++, in one small
// interface with one implementation per system: system_posix.cc (Linux and other POSIX systems,
// the browser's in-memory file system included) and system_win32.cc. Nothing here prints. What
// runs the program beside the system, a page or nothing, is runner.h.
//
// Paths are the byte strings of the command line. On Windows they are UTF-8, made from the wide
// command line, and go back to the system as UTF-16, so that a file is opened by exactly the name
// the user typed, whatever the code page; elsewhere they pass to the system unchanged.
//
// The appending file is the one object with real behaviour behind it. One call appends a span of
// whole sections so that the file only ever gains whole spans:
//   - appending runs take turns through an exclusive lock on one byte at a far offset, which
//     guards no data and is the same on every system (Wine maps Windows byte-range locks onto
//     POSIX record locks, so Linux and Windows runs on one file take turns too). A turn that does
//     not come within a few seconds is given up: on POSIX systems, where one write appends
//     atomically, the run then appends without turns; on Windows, where an append may be two
//     steps (Wine), the write fails instead and nothing more is appended;
//   - the signals that would end the process wait while the write is under way (POSIX);
//   - the room for the span is reserved first where the file system can, so that a full disk
//     refuses the span before a byte of it is written;
//   - a write that fails or is cut short all the same (a quota, a file size limit) is undone: the
//     file is cut back to where it ended before, unless another program appended meanwhile or
//     the file may not be cut (append-only); the result then says part of the span remains.
// On a file that is not a regular disk file (a FIFO, a terminal, the null device) there are no
// turns, nothing is held, reserved or undone.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#if defined(_WIN32)
using FileHandle = void*;  // a Windows HANDLE
#else
using FileHandle = int;  // a file descriptor
#endif

// ---- process and command line ----

/// Prepares the process before any file is opened: closed standard descriptors are opened on the
/// null device, a broken pipe or file size limit becomes a write error instead of a signal that
/// ends the run, and double arithmetic rounds as it must (use_double_precision). False when that
/// was impossible.
bool prepare_process();

/// Makes double arithmetic round to a 53-bit significand where the floating-point unit rounds to
/// a wider one by default (the x87 unit of 32-bit x86 without SSE2); nothing elsewhere. Needed
/// once, before the first conversion.
void use_double_precision();

/// The arguments as paths for this layer: on Windows re-read from the wide command line as UTF-8
/// (and `argc` set to their count), elsewhere `argv` itself. Null when they cannot be read. A
/// Windows argument that is not valid UTF-16 (a lone surrogate) keeps its exact value in the
/// generalized form of UTF-8, which no open accepts: it names no file, not even a look-alike.
char** command_line_paths(int& argc, char** argv);

/// The name of the file that `path` names: what follows its last folder separator ("/"; on
/// Windows also "\\" and the ":" of a drive).
std::string_view file_name_of(const char* path);

/// Writes `text`, a part of a path, at `out` in the character set of preset names: on Windows
/// the ANSI code page of the user's locale, in which Winamp2 wrote them (not the UTF-8 of the
/// program's own paths); elsewhere the bytes as they are. At most `room` bytes, cut before a
/// character that would not fit whole. Gives the count written: 0 when `text` is empty or, on
/// Windows, holds a character that code page has no exact form for.
std::size_t to_preset_charset(std::string_view text, char* out, std::size_t room);

/// The size of the longest start of `text`, at most `room` bytes, that ends between two UTF-8
/// characters: where the first byte left out continues a character (10xxxxxx), the cut moves back
/// to the byte that began it (11xxxxxx), at most three bytes back. Bytes that are not UTF-8 are
/// cut where they stand.
constexpr std::size_t utf8_prefix_size(std::string_view text, std::size_t room) {
  constexpr unsigned char kTopBits = 0xC0;
  constexpr unsigned char kContinuation = 0x80;
  constexpr unsigned char kLead = 0xC0;
  constexpr std::size_t kMostContinuations = 3;
  const auto top_bits = [&](std::size_t at) {
    return static_cast<unsigned char>(static_cast<unsigned char>(text[at]) & kTopBits);
  };
  if (text.size() <= room) return text.size();
  std::size_t lead = room;
  while (lead > 0 && room - lead < kMostContinuations && top_bits(lead) == kContinuation) --lead;
  return top_bits(lead) == kLead ? lead : room;
}

// ---- console ----

enum class StandardStream { output, error };

/// How a standard stream shows the bytes written to it.
enum class Display {
  plain,           // a file, a pipe or a device: every byte is kept
  terminal_utf8,   // a terminal reading UTF-8: C0 controls, DEL and U+0080..U+009F act on it
  terminal_bytes,  // a terminal reading single bytes: C0 controls, DEL and 0x80..0x9F act on it
  console_text,    // a Windows console, which takes text: names and paths go to it as characters
                   // (write_shown), whatever its own code page
};

/// How `stream` shows text: on a terminal, in the character set of the user's locale; on a
/// Windows console, as text.
Display display_of(StandardStream stream);

/// What a stretch of text shown on a console is, and so which character set it is read in.
enum class Shown {
  name,  // a preset name: the character set of preset names (to_preset_charset)
  path,  // a path: UTF-8 on Windows, the locale's elsewhere
};

/// How a write to a standard stream fared.
enum class StandardWrite {
  written,      // every byte
  reader_gone,  // the reader of a pipe went away (trelvox ... | head): the user ended it
  failed,       // any other failure: a full disk, a quota, a device that takes nothing
};

/// Writes all `size` bytes to `stream`, waiting while a pipe left non-blocking is full; sets
/// `taken` to the bytes the stream took (all of them, or those before a failure as far as known).
StandardWrite write_standard(StandardStream stream, const char* bytes, std::size_t size,
                             std::size_t& taken);

/// Writes all `size` bytes to `stream` as they are, as write_standard does but for line ends:
/// where the platform ends the lines of a standard stream its own way (Windows, in CR LF), a
/// line feed written so is a byte of a name, not a line end.
StandardWrite write_verbatim(StandardStream stream, const char* bytes, std::size_t size,
                             std::size_t& taken);

/// Whether the character `point` acts on a console rather than showing: a C0 control, DEL, or a
/// C1 control (U+0080..U+009F, or bytes 0x80..0x9F where the text could not be decoded).
constexpr bool is_control_character(unsigned long point) {
  constexpr unsigned long kFirstPrintable = 0x20;
  constexpr unsigned long kDelete = 0x7F;
  constexpr unsigned long kFirstC1 = 0x80;
  constexpr unsigned long kLastC1 = 0x9F;
  return point < kFirstPrintable || point == kDelete || (point >= kFirstC1 && point <= kLastC1);
}

/// Shows every control character among the `count` characters of `text` as "?"
/// (is_control_character): a console acts on them instead of showing them.
template <typename Char>
constexpr void mask_control_characters(Char* text, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    const auto point = static_cast<unsigned long>(static_cast<std::make_unsigned_t<Char>>(text[k]));
    if (is_control_character(point)) text[k] = Char{'?'};
  }
}

/// Hands `text`, which could not be decoded, to `write(piece, size)` in pieces of at most `room`
/// bytes copied into `piece`, every control byte (C0, DEL and 0x80..0x9F) shown as "?". Stops at
/// the first write that is not `written`, and gives its result.
template <typename Write>
StandardWrite write_masked(std::string_view text, char* piece, std::size_t room, Write write) {
  for (std::size_t done = 0; done < text.size();) {
    const std::size_t size = std::min(room, text.size() - done);
    std::copy_n(text.data() + done, size, piece);
    mask_control_characters(piece, size);
    const StandardWrite written = write(piece, size);
    if (written != StandardWrite::written) return written;
    done += size;
  }
  return StandardWrite::written;
}

/// Writes `text`, a whole name or path, to `stream`, a console that shows text
/// (Display::console_text): decoded whole from the character set of its kind, and every control
/// character then shown as "?" (is_control_character); text that cannot be decoded goes as bytes,
/// each control byte shown as "?". `written` when the console took all of `text`; after a
/// failure, how much of it the console showed is not known.
StandardWrite write_shown(StandardStream stream, std::string_view text, Shown kind);

/// True when `stream` is a regular file and `path` names that very file.
bool standard_stream_is_file(StandardStream stream, const char* path);

/// Whether the console goes away with the program, so its last lines must wait for the user:
/// true only for the sole process on its console (started from Explorer) that reads that console.
constexpr bool console_closes_with_program(unsigned long attached_processes,
                                           bool input_is_console) {
  return attached_processes == 1 && input_is_console;
}

/// True on Windows when the console window closes as soon as the program ends.
bool console_window_closes_at_exit();

// ---- reading ----

/// A file that is only read, front to back.
struct ReadingFile {
  FileHandle handle{};
};

/// Opens a file for binary reading; false when it is missing, unreadable, a directory, or on
/// Windows not a disk file (a device such as AUX would block the first read).
bool open_for_reading(ReadingFile& file, const char* path);

/// Reads up to `size` bytes into `bytes` and sets `got` to their count, which is 0 only at the
/// end of the file; false when the read failed.
bool read_file(ReadingFile& file, char* bytes, std::size_t size, std::size_t& got);

/// The size of an open file that is a regular disk file; false for anything else.
bool regular_file_size(const ReadingFile& file, std::uint64_t& size);

/// True when `path` reaches a file through one of the process's open descriptors rather than by a
/// name of its own: "/dev/stdin", "/dev/fd/N" or "/proc/P/fd/N" (on POSIX systems), whose last
/// part is a descriptor's name or number.
constexpr bool names_a_descriptor(std::string_view path) {
  constexpr std::string_view kStandardInput = "/dev/stdin";
  constexpr std::string_view kDescriptors = "/dev/fd/";
  constexpr std::string_view kProcesses = "/proc/";
  constexpr std::string_view kProcessDescriptors = "/fd/";
  const auto is_number = [](std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // starts_with and remove_prefix, not substr: substr checks its range and would bring the C++
  // runtime's exceptions into the program.
  if (path == kStandardInput) return true;
  if (path.starts_with(kDescriptors)) {
    path.remove_prefix(kDescriptors.size());
    return is_number(path);
  }
  if (!path.starts_with(kProcesses)) return false;
  path.remove_prefix(kProcesses.size());
  const std::size_t process_end = path.find('/');
  if (process_end == 0 || process_end == std::string_view::npos) return false;
  path.remove_prefix(process_end);
  if (!path.starts_with(kProcessDescriptors)) return false;
  path.remove_prefix(kProcessDescriptors.size());
  return is_number(path);
}

/// True when `file`, opened by `path`, was saved under a name the user gave: a regular disk file,
/// not a pipe, a FIFO or a device, reached by a path that is not a descriptor's
/// (names_a_descriptor), whatever standard input is.
bool is_saved_file(const ReadingFile& file, const char* path);

/// Closes the file.
void close_reading(ReadingFile& file);

// ---- the appending file ----

/// An open file that is only appended to.
struct AppendingFile {
  FileHandle handle{};
  bool regular = false;   // a regular disk file: turns, held signals, undo and flushing apply
  bool readable = false;  // open for reading too, so its start can be checked
  bool turns = false;     // appending runs take turns through the lock
};

/// What became of a span given to append_whole.
enum class Appended {
  whole,      // every byte is in the file
  none,       // the write failed, and the file ends where it ended before
  cut_short,  // the write failed, and part of the span remains in the file
};

/// Opens `path` for appending in binary mode, creating it when absent; false when impossible.
/// A regular file is opened for reading as well where its permissions allow. On Windows a device
/// other than NUL is refused.
bool open_appending(AppendingFile& file, const char* path);

/// Reads up to `size` bytes from the start of the file into `bytes` and sets `got` to their
/// count: 0 when there is nothing to check (not a regular file, or one that may only be written).
/// False when the start of a readable regular file could not be read.
bool read_file_start(const AppendingFile& file, char* bytes, std::size_t size, std::size_t& got);

/// Whether bytes appended after `last`, the last byte of a file that is not empty, begin a line
/// of their own: a line feed ends every line, alone or after a CR.
constexpr bool ends_its_line(char last) { return last == '\n'; }

/// Appends `size` bytes at the file's end in one turn (see above). Where the file is a readable
/// regular file, not empty, whose last byte does not end its line (ends_its_line), `line_end`
/// goes first in the same turn, so that the first line appended is not glued to that last line;
/// the file's end is read under the turn, after any other run's append. On `whole`, sets `at` to
/// the offset where `bytes` begin in a regular file, past any line end written; elsewhere to 0.
Appended append_whole(AppendingFile& file, std::string_view line_end, const char* bytes,
                      std::size_t size, std::uint64_t& at);

/// Flushes what was appended to stable storage; false when that failed.
bool flush_to_disk(const AppendingFile& file);

/// Closes the file; false when the close failed.
bool close_appending(AppendingFile& file);

/// True when `other` is open on the very file `file` is, under whatever name.
bool is_same_file(const AppendingFile& file, const ReadingFile& other);

#endif  // TRELVOX_SYSTEM_SYSTEM_H_
