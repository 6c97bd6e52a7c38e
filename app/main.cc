// trelvox: converts a Winamp2 equalizer library into sections of the Quelmar player's EQ file.
//
// Usage: trelvox <input eqf file> <output eq file>
// Exit status 0 when every preset was converted, 1 when a message beginning "ERROR: " was
// printed or standard output could not be written.

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "app/converter.h"
#include "preset/band_mapping.h"

namespace {

constexpr std::string_view kBanner =
    "TRELVOX v1.0 - The TRELVOX authors (trelvox@example.org)\n"
    "Converts Winamp2 EQF/Q1 equalizer files to Quelmar player's EQ file.\n"
    "\n";
constexpr std::string_view kSyntax =
    "SYNTAX: trelvox <input eqf file> <output eq file>\n"
    "\n"
    "ERROR: invalid argument number\n";
constexpr int kArgumentCount = 2;

// The report of a large library runs to many megabytes; a big buffer keeps it to a few writes.
constexpr std::size_t kConsoleBufferSize = std::size_t{64} * 1024;
char console_buffer[kConsoleBufferSize];

void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, console_buffer, _IOFBF, kConsoleBufferSize);
  use_double_precision();
  print(kBanner);
  bool converted = false;
  if (argc == kArgumentCount + 1) {
    converted = convert_library(argv[1], argv[2]);
  } else {
    print(kSyntax);
  }
  const bool printed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  return converted && printed ? 0 : 1;
}
