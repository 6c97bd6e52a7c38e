// SPDX-License-Identifier: MIT
#include "system/system.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#endif

namespace {

// When the program waits for Enter before it ends: only when its console window would close
// with it, and the user can answer there.
TEST(System, ConsoleWaitsOnlyForTheWindowThatClosesWithTheProgram) {
  struct Case {
    unsigned long attached_processes;
    bool input_is_console;
    bool waits;
  };
  const Case cases[] = {
      {1, true, true},    // started from Explorer: a console of its own
      {2, true, false},   // started from a command prompt, which shares the console
      {3, true, false},   // started by a script or another program in that prompt
      {0, false, false},  // no console at all: output to a pipe or a file
      {1, false, false},  // a console of its own, but the input comes from a file or pipe
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.waits, console_closes_with_program(c.attached_processes, c.input_is_console))
        << c.attached_processes << " processes, console input " << c.input_is_console;
  }
}

TEST(System, FileNameOfAPath) {
  struct Case {
    const char* path;
    std::string_view name;
  };
  const Case cases[] = {
    {"Rock.eqf", "Rock.eqf"},
    {"presets/Soft.q1", "Soft.q1"},
    {"/a.b/c/My.Mix.eqf", "My.Mix.eqf"},
    {"./.eqf", ".eqf"},
#if defined(_WIN32)
    {"C:\\Winamp\\Jazz.eqf", "Jazz.eqf"},
    {"C:Jazz.eqf", "Jazz.eqf"},
    {"a/b\\Jazz.eqf", "Jazz.eqf"},
#else
    {"a\\b.eqf", "a\\b.eqf"},  // a backslash is a letter of a POSIX name
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(c.name, file_name_of(c.path)) << c.path;
}

// A console that takes text shows these as "?": they would act on it instead.
TEST(System, ControlCharactersOfAConsole) {
  struct Case {
    unsigned long point;
    bool control;
  };
  const Case cases[] = {
      {0x00, true},    {0x09, true},  {0x1B, true},  // C0: a tab, an escape
      {0x1F, true},    {0x20, false},                // the last control, the blank
      {0x7E, false},   {0x7F, true},                 // "~", DEL
      {0x80, true},    {0x9B, true},  {0x9F, true},  // C1, CSI among them
      {0xA0, false},   {0xE9, false},                // a no-break space, é
      {0x2028, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.control, is_control_character(c.point)) << c.point;
}

// A name on a console shows every control character as "?", its last one too; decoded text
// (UTF-16 units, as Windows decodes it) and bytes alike.
TEST(System, ControlCharactersAreMaskedToTheLast) {
  std::u16string units = u"Rock\u0007";
  mask_control_characters(units.data(), units.size());
  EXPECT_TRUE(units == u"Rock?");
  units = u"\u0085Caf\u00E9\u001B[2J\u2028";
  mask_control_characters(units.data(), units.size());
  EXPECT_TRUE(units == u"?Caf\u00E9?[2J\u2028");
  std::string bytes =
      "\x9B"
      "31m\xE9\x7F";
  mask_control_characters(bytes.data(), bytes.size());
  EXPECT_EQ("?31m\xE9?", bytes);
}

// Text that could not be decoded goes out in pieces of at most the room given, each masked, and
// the first write that fails ends it: a pipe whose reader went away hears nothing more.
TEST(System, UndecodedTextGoesInMaskedPieces) {
  constexpr std::size_t kRoom = 4096;
  std::string text(kRoom + 904, 'x');
  for (const std::size_t at : {std::size_t{0}, kRoom - 1, kRoom, text.size() - 1}) text[at] = '\a';
  std::string expected = text;
  for (char& byte : expected) byte = byte == '\a' ? '?' : byte;
  struct Case {
    const char* what;
    std::size_t failing;  // the piece whose write fails, from 0
    StandardWrite failure;
    StandardWrite result;
    std::size_t written;  // bytes that reached the stream
  };
  const Case cases[] = {
      {"every piece taken", 9, StandardWrite::written, StandardWrite::written, text.size()},
      {"the reader went away", 1, StandardWrite::reader_gone, StandardWrite::reader_gone, kRoom},
      {"the first write failed", 0, StandardWrite::failed, StandardWrite::failed, 0},
  };
  for (const Case& c : cases) {
    static std::array<char, kRoom> piece;
    std::string out;
    std::size_t writes = 0;
    const StandardWrite result =
        write_masked(text, piece.data(), piece.size(), [&](const char* bytes, std::size_t size) {
          EXPECT_LE(size, kRoom) << c.what;
          if (writes++ == c.failing) return c.failure;
          out.append(bytes, size);
          return StandardWrite::written;
        });
    EXPECT_EQ(c.result, result) << c.what;
    EXPECT_EQ(expected.substr(0, c.written), out) << c.what;
    EXPECT_EQ(c.failing < 2 ? c.failing + 1 : 2, writes) << c.what << ": writes after a failure";
  }
}

#if defined(_WIN32)
// A line feed written as it is stays one byte on the stream it was written to, output or error,
// and the stream ends its own lines in CR LF again after it.
TEST(System, VerbatimLineFeedsStayOnTheirOwnStream) {
  for (const StandardStream stream : {StandardStream::output, StandardStream::error}) {
    std::FILE* file = stream == StandardStream::output ? stdout : stderr;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("trelvox_verbatim_" + std::to_string(std::random_device{}())))
                                 .string();
    std::fflush(file);
    const int descriptor = _fileno(file);
    const int saved = _dup(descriptor);
    const int into = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT, 0600);
    ASSERT_GE(into, 0);
    _dup2(into, descriptor);
    _close(into);
    _setmode(descriptor, _O_TEXT);
    std::size_t taken = 0;
    const StandardWrite written = write_verbatim(stream, "a\nb", 3, taken);
    std::fputs("\n", file);
    std::fflush(file);
    _dup2(saved, descriptor);
    _close(saved);
    std::ifstream bytes(path, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(bytes)),
                          std::istreambuf_iterator<char>());
    bytes.close();
    std::filesystem::remove(path);
    EXPECT_EQ(StandardWrite::written, written);
    EXPECT_EQ("a\nb\r\n", got) << (stream == StandardStream::output ? "output" : "error");
  }
}
#endif

// A cut moves back over the bytes that continue a character, to the byte that begins it, and
// never more than three bytes back.
TEST(System, Utf8PrefixEndsBetweenCharacters) {
  struct Case {
    std::string_view text;
    std::size_t room;
    std::size_t size;
  };
  const Case cases[] = {
      {"abc", 5, 3},
      {"abc", 2, 2},
      {"a\xC3\xA9", 2, 1},          // é cut after its lead: back to it
      {"\xF0\x9F\x8E\xB5x", 3, 0},  // a four-byte character: three back, to its lead
      {"\xF0\x9F\x8E\xB5x", 4, 4},
      {"\xC3\x80\x80\x80\x80", 4, 4},  // three continuations back reach no lead: cut at room
      {"\x80\x80\x80\x80", 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.size, utf8_prefix_size(c.text, c.room)) << c.text.size() << " bytes in " << c.room;
  }
}

// A path through a descriptor names no file of the user's: its last part is a number, or stdin.
TEST(System, PathsThroughADescriptor) {
  struct Case {
    std::string_view path;
    bool descriptor;
  };
  const Case cases[] = {
      {"/dev/stdin", true},
      {"/dev/fd/3", true},
      {"/dev/fd/12", true},
      {"/proc/self/fd/3", true},
      {"/proc/4242/fd/0", true},
      {"/proc/thread-self/fd/7", true},
      {"/dev/fd/", false},
      {"/dev/fd/3x", false},
      {"/dev/stdin.eqf", false},
      {"/proc//fd/3", false},
      {"/proc/self/fd/", false},
      {"/proc/self/fdinfo/3", false},
      {"/proc/self/fd/3/x", false},
      {"dev/fd/3", false},
      {"Rock.eqf", false},
      {"/home/me/fd/3", false},
      {"/proc/self/root/fd/3", false},
      // Other folders of two letters under a process: not its descriptors.
      {"/proc/self/ns/3", false},
      {"/proc/self/xy/12", false},
      {"/proc/self/fd", false},
      {"/proc/self/f", false},
      {"/proc/self/fdx/3", false},
      {"/proc/self/dev/fd/3", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.descriptor, names_a_descriptor(c.path)) << c.path;
}

#if !defined(_WIN32)
// POSIX names are taken as UTF-8: a name cut to fit never ends in part of a character.
TEST(System, PresetNamesOfFileNamesAreCutBetweenCharacters) {
  struct Case {
    std::string text;
    std::size_t room;
    std::string written;
  };
  const Case cases[] = {
      {"Rock", 4, "Rock"},
      {"Rock", 3, "Roc"},
      {"Caf\xC3\xA9", 4, "Caf"},  // é is two bytes
      {"Caf\xC3\xA9", 5, "Caf\xC3\xA9"},
      {"\xE9\x9F\xB3\xE4\xB9\x90", 5, "\xE9\x9F\xB3"},  // three bytes a character
      {"\xF0\x9F\x8E\xB5!", 3, ""},                     // four bytes
      {"\xF0\x9F\x8E\xB5!", 4, "\xF0\x9F\x8E\xB5"},
      {"Caf\xE9s", 4, "Caf\xE9"},           // not UTF-8 (Latin-1): the bytes as they are
      {"ab\x80\x80\x80\x80", 3, "ab\x80"},  // no character begins near the cut: cut there
      {"", 256, ""},
  };
  for (const Case& c : cases) {
    std::array<char, 8> out{};
    const std::size_t size = to_preset_charset(c.text, out.data(), c.room);
    EXPECT_EQ(c.written, std::string(out.data(), size)) << c.text << " in " << c.room;
  }
}
#endif

}  // namespace
