// SPDX-License-Identifier: MIT
// trelvox: converts a Winamp2 equalizer library into sections of the Quelmar player's EQ file.
//
// Usage: trelvox <input eqf file> <output eq file>
// Exit status 0 when every preset was converted, 1 when a message beginning "ERROR: " was
// printed or standard output could not be written.

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "app/converter.h"
#include "app/version.h"
#include "preset/band_mapping.h"
#include "system/system.h"

namespace {

constexpr std::string_view kBanner =
    "TRELVOX v" TRELVOX_VERSION " - The TRELVOX authors (trelvox@example.org)\n"
    "Converts Winamp2 EQF/Q1 equalizer files to Quelmar player's EQ file.\n"
    "\n";
constexpr std::string_view kSyntax =
    "SYNTAX: trelvox <input eqf file> <output eq file>\n"
    "\n"
    "ERROR: invalid argument number\n";
constexpr std::string_view kUnreadableCommandLine = "ERROR: could not read the command line\n";
constexpr std::string_view kPressEnter = "\nPress Enter to close this window.";
constexpr int kArgumentCount = 2;

// The report of a large library runs to many megabytes; a big buffer keeps it to a few writes.
constexpr std::size_t kConsoleBufferSize = std::size_t{64} * 1024;
char console_buffer[kConsoleBufferSize];

void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// A console window of its own closes with the program (a library dropped on trelvox.exe, a
// double click): its last lines wait for the user.
void wait_if_window_closes() {
  if (!console_window_closes_at_exit()) return;
  print(kPressEnter);
  std::fflush(stdout);
  for (int key = 0; key != '\n' && key != EOF;) key = std::getchar();
}

// Banner, argument check, the conversion run; true when every preset was converted.
bool run(int argc, char** paths) {
  print(kBanner);
  if (paths == nullptr) {
    print(kUnreadableCommandLine);
    return false;
  }
  if (argc != kArgumentCount + 1) {
    print(kSyntax);
    return false;
  }
  return convert_library(paths[1], paths[2]);
}

}  // namespace

int main(int argc, char** argv) {
  if (!prepare_process()) return 1;
  std::setvbuf(stdout, console_buffer, _IOFBF, kConsoleBufferSize);
  use_double_precision();
  char** const paths = command_line_paths(argc, argv);
  // Standard output that is one of the two files is refused before anything is written to it.
  if (paths != nullptr && argc == kArgumentCount + 1 &&
      stdout_is_input_or_output(paths[1], paths[2])) {
    return 1;
  }
  const bool converted = run(argc, paths);
  const bool printed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  wait_if_window_closes();
  return converted && printed ? 0 : 1;
}
