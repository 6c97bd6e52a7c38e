// SPDX-License-Identifier: MIT
// The program's run for the browser edition, fed its library as the page reads it: the run of a
// command line (main: the banner, then the conversion run), taken as far as the pieces that have
// come allow (app/pieced_run.h). The page runs it once per library, and it gives everything the
// page shows later: the EQ file's sections and their places, the program's messages, each
// preset's name and levels (system/runner_page.cc), and the report but for the whole presets'
// lines, which the page has the program make when they are shown (report.cc).
//
//   trelvox_pass_begin(library, eq)   prints the banner and writes it out: what the page takes
//                                     of standard output before anything else is the banner,
//                                     after which the presets' lines stand; false when a path
//                                     is longer than the run keeps
//   trelvox_pass_give(given, whole)   the first `given` bytes of the library have come (all of
//                                     them when `whole`); 1 while the run wants more
//   trelvox_pass_end()                ends the run and writes out both consoles; 1 when the run
//                                     printed no error
//   trelvox_pass_library()            1 when the library's header passed: it is a library
//
// Standard streams on the page are never the library or the EQ file (they are devices of the
// page's own), so the command line's refusals of them are never met here.

#include <emscripten/emscripten.h>

#include <array>
#include <cstring>

#include "app/console.h"
#include "app/converter.h"
#include "app/pieced_run.h"
#include "system/runner.h"

namespace {

// Longest path the page gives: a file's path in a chosen folder, on the page's own folders.
constexpr std::size_t kMostPath = 4096;

// One run at a time: the worker runs each library in a fresh instance.
Console output;
Console error;
PiecedRun pieced;
// The run's paths, kept: the page's strings last only as long as the call that brings them.
std::array<char, kMostPath> library_path_kept{};
std::array<char, kMostPath> eq_path_kept{};

// `path` in `kept`; false when it does not fit.
bool keep(std::array<char, kMostPath>& kept, const char* path) {
  const std::size_t size = std::strlen(path);
  if (size >= kept.size()) return false;
  std::memcpy(kept.data(), path, size + 1);
  return true;
}

}  // namespace

/// Begins the run of the library at `library_path` into the EQ file at `eq_path`; false when a
/// path is longer than the run keeps.
extern "C" EMSCRIPTEN_KEEPALIVE bool trelvox_pass_begin(const char* library_path,
                                                        const char* eq_path) {
  if (!keep(library_path_kept, library_path) || !keep(eq_path_kept, eq_path)) return false;
  open_console(output, StandardStream::output);
  open_console(error, StandardStream::error);
  print_banner(output);
  flush_console(output);
  begin_pieced(pieced, output, library_path_kept.data(), eq_path_kept.data());
  return true;
}

extern "C" EMSCRIPTEN_KEEPALIVE int trelvox_pass_give(double given, int whole) {
  return give_pieces(pieced, static_cast<std::uint64_t>(given), whole != 0) ? 1 : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE int trelvox_pass_end() {
  const bool converted = end_pieced(pieced);
  const bool written = close_consoles(output, error, true);
  return converted && written ? 1 : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE int trelvox_pass_library() {
  return pieced.run.is_a_library ? 1 : 0;
}
