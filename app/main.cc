// SPDX-License-Identifier: MIT
// trelvox: converts a Winamp2 equalizer library into sections of the Quelmar player's EQ file.
//
// Usage: trelvox <input eqf file> <output eq file>
// Exit status 0 when every preset was converted, 1 when a message beginning "ERROR: " was
// printed or standard output could not be written.

#include <cstdio>
#include <string_view>

#include "app/console.h"
#include "app/converter.h"
#include "system/system.h"

namespace {

constexpr std::string_view kSyntax = "SYNTAX: trelvox <input eqf file> <output eq file>\n\n";
constexpr std::string_view kWrongArgumentCount = "ERROR: invalid argument number\n";
constexpr std::string_view kUnreadableCommandLine = "ERROR: could not read the command line\n";
constexpr std::string_view kPressEnter = "\nPress Enter to close this window.";
constexpr std::string_view kDropOnThePage =
    "\nTo convert libraries by dropping them, open TRELVOX.html, beside trelvox.exe,\n"
    "in your browser and drop them there.\n";
constexpr int kArgumentCount = 2;

// A console window of its own closes with the program (a library dropped on trelvox.exe, a
// double click): its last lines wait for the user. Where the run did not convert (one library
// dropped, or two, the second then no EQ file), they point to the page, which converts what is
// dropped on it; each line fits a console's 80 columns, so that none is broken mid-word.
void wait_if_window_closes(Console& output, bool converted) {
  if (!console_window_closes_at_exit()) return;
  if (!converted) print(output, kDropOnThePage);
  print(output, kPressEnter);
  flush_console(output);
  for (int key = 0; key != '\n' && key != EOF;) key = std::getchar();
}

// Banner, argument check, the conversion run; true when every preset was converted.
// `error_may_be_written` turns false when standard error is one of the two files.
bool run(Console& output, Console& error, int argc, char** paths, bool& error_may_be_written) {
  const bool two_paths = paths != nullptr && argc == kArgumentCount + 1;
  // Standard output that is one of the two files gets nothing at all, not even the banner.
  if (two_paths && standard_output_refused(error, paths[1], paths[2])) return false;
  print_banner(output);
  if (paths == nullptr) {
    print_message(output, kUnreadableCommandLine);
    return false;
  }
  if (!two_paths) {
    print(output, kSyntax);
    print_message(output, kWrongArgumentCount);
    return false;
  }
  if (standard_error_refused(output, paths[1], paths[2])) {
    error_may_be_written = false;
    return false;
  }
  return convert_library(output, paths[1], paths[2]);
}

}  // namespace

int main(int argc, char** argv) {
  if (!prepare_process()) return 1;
  static Console output;  // 64 KiB each: kept off the stack
  static Console error;
  open_console(output, StandardStream::output);
  open_console(error, StandardStream::error);
  bool error_may_be_written = true;
  char** paths = command_line_paths(argc, argv);
  const bool converted = run(output, error, argc, paths, error_may_be_written);
  const bool written = close_consoles(output, error, error_may_be_written);
  wait_if_window_closes(output, converted);
  return converted && written ? 0 : 1;
}
