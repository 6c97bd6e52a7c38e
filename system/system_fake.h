// SPDX-License-Identifier: MIT
#ifndef TRELVOX_SYSTEM_SYSTEM_FAKE_H_
#define TRELVOX_SYSTEM_SYSTEM_FAKE_H_

// A system for tests, linked into a test program in place of system_posix.cc or system_win32.cc,
// and of what runs the program (runner.h): files live in memory, the standard streams keep what
// is written to them, what is handed to a runner is kept, and every fault a disk, a file system
// or a console can give comes on demand. With it, a plain unit test drives
// the whole run through those faults, in every build (the sanitizers, Wine, qemu and Node too).
// Unlike the program, the fake allocates freely.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "system/runner.h"
#include "system/system.h"

inline constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

/// One preset handed to what runs the program.
struct NotedPreset {
  std::string name;
  PresetLevels levels{};
  TargetGains gains{};
  bool operator==(const NotedPreset&) const = default;
};

/// What goes wrong, and when.
struct FakeFaults {
  std::size_t read_fails_at = kNever;       // reads of a file fail once they reach this offset
  std::size_t most_per_read = kNever;       // a read gives at most this many bytes, as a pipe may
  std::size_t failing_append = kNever;      // append_whole number k (from 0) fails...
  bool failing_append_leaves_part = false;  // ...leaving half its span in the file (no undo)
  bool flush_fails = false;
  bool close_fails = false;
  bool start_unreadable = false;            // the start of the appending file cannot be read
  std::size_t output_fails_after = kNever;  // standard output takes this many bytes, then fails
  bool output_reader_gone = false;          // ...because its reader went away
  std::string output_is_file;               // the file that standard output is, if any
  std::string error_is_file;                // the file that standard error is, if any
  std::string unsaved_file;                 // a file that is a pipe or standard input, if any
  bool console_text = false;                // standard output is a console that takes text
};

/// Everything the fake system holds; a test sets it up, runs, and reads it.
struct FakeSystem {
  std::map<std::string, std::string> files;                       // by path
  std::string output;                                             // what reached standard output
  std::string error;                                              // what reached standard error
  std::vector<std::string> messages;                              // each message noted, whole
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sections;  // each place noted: begin, end
  std::vector<NotedPreset> presets;                               // each preset noted
  bool presets_apart = false;  // what runs the program makes the presets' report lines itself
  // A library that comes a piece at a time: its reads give no byte past this many, and a read
  // that would give none for that alone, the file holding more, starves the run.
  std::size_t given = kNever;
  bool starved = false;
  FakeFaults faults;
  std::size_t appends = 0;  // calls of append_whole so far
};

/// The fake system's state.
FakeSystem& fake_system();

/// Empties the fake system: no files, nothing written, no faults.
void reset_fake_system();

#endif  // TRELVOX_SYSTEM_SYSTEM_FAKE_H_
