// SPDX-License-Identifier: MIT
#include "app/converter.h"

#include <cstddef>
#include <string_view>

#include "app/report.h"
#include "app/version.h"
#include "preset/band_mapping.h"
#include "preset/eqf_library.h"
#include "preset/target_eq_file.h"
#include "system/runner.h"
#include "system/system.h"

namespace {

constexpr std::string_view kBanner =
    "TRELVOX v" TRELVOX_VERSION
    " - The TRELVOX authors (trelvox@example.org)\n"
    "Converts Winamp2 EQF/Q1 equalizer files to Quelmar player's EQ file.\n"
    "\n";

// Every message of the run, whole; "%s" stands for a path.
constexpr std::string_view kStandardOutputIsFile = "ERROR: standard output is the file \"%s\"\n";
constexpr std::string_view kStandardErrorIsFile = "ERROR: standard error is the file \"%s\"\n";
constexpr std::string_view kCannotOpenLibrary = "ERROR: could not open file \"%s\"\n";
constexpr std::string_view kNotALibrary = "ERROR: \"%s\" is not a valid Winamp2 equalizer file\n";
constexpr std::string_view kCannotRead = "ERROR: could not read \"%s\"\n";
constexpr std::string_view kCannotOpenTarget = "ERROR: could not open/create \"%s\"\n";
constexpr std::string_view kTargetIsTheLibrary =
    "ERROR: \"%s\" is both the input and the output file\n";
constexpr std::string_view kTargetIsALibrary =
    "ERROR: \"%s\" is a Winamp2 equalizer file, not an EQ file\n";
constexpr std::string_view kShortLevels =
    "ERROR: could not read frequency bands. the file \"%s\" seems to be an invalid Winamp2 "
    "equalizer file\n";
constexpr std::string_view kCannotWrite = "ERROR: could not write \"%s\"\n";
constexpr std::string_view kCutShort =
    "ERROR: could not write \"%s\", and a section cut short remains in it\n";

// The one of the two files that `stream` is, or null.
const char* file_of(StandardStream stream, const char* input_path, const char* output_path) {
  if (standard_stream_is_file(stream, input_path)) return input_path;
  if (standard_stream_is_file(stream, output_path)) return output_path;
  return nullptr;
}

// The refusal of a target that opening found, or an empty message when it is open.
std::string_view refusal_of(TargetOpening opening) {
  switch (opening) {
    case TargetOpening::opened:
      break;
    case TargetOpening::cannot_open:
      return kCannotOpenTarget;
    case TargetOpening::is_the_library:
      return kTargetIsTheLibrary;
    case TargetOpening::is_a_library:
      return kTargetIsALibrary;
    case TargetOpening::unreadable:
      return kCannotRead;
  }
  return {};
}

}  // namespace

bool standard_output_refused(Console& error, const char* input_path, const char* output_path) {
  const char* const path = file_of(StandardStream::output, input_path, output_path);
  if (path == nullptr) return false;
  if (file_of(StandardStream::error, input_path, output_path) == nullptr) {
    print_message(error, kStandardOutputIsFile, path);
  }
  return true;
}

bool standard_error_refused(Console& output, const char* input_path, const char* output_path) {
  const char* const path = file_of(StandardStream::error, input_path, output_path);
  if (path != nullptr) print_message(output, kStandardErrorIsFile, path);
  return path != nullptr;
}

void print_banner(Console& console) { print(console, kBanner); }

bool convert_library(Console& console, const char* input_path, const char* output_path) {
  static ConversionRun run;  // 128 KiB: kept off the stack, and a process runs one at a time
  if (!begin_conversion(run, console, input_path, output_path)) return false;
  while (convert_next_preset(run)) {
  }
  return end_conversion(run);
}

bool begin_conversion(ConversionRun& run, Console& console, const char* input_path,
                      const char* output_path) {
  run.console = &console;
  run.input_path = input_path;
  run.output_path = output_path;
  run.clean = true;
  run.is_a_library = false;
  run.target_failed = false;
  if (!open_library(run.library, input_path)) {
    print_message(console, kCannotOpenLibrary, input_path);
    return false;
  }
  if (!read_library_header(run.library)) {
    const bool read_failed = library_read_failed(run.library);
    close_library(run.library);
    print_message(console, read_failed ? kCannotRead : kNotALibrary, input_path);
    return false;
  }
  run.is_a_library = true;
  const TargetOpening opening = open_target(run.target, output_path, run.library);
  if (opening != TargetOpening::opened) {
    close_library(run.library);
    print_message(console, refusal_of(opening), output_path);
    return false;
  }
  return true;
}

// Each preset is reported and, once its level field is complete, appended as a whole section.
// What runs the program may take a whole preset's lines of the report apart (note_preset); its
// heading and tables are then left to it.
bool convert_next_preset(ConversionRun& run) {
  Console& console = *run.console;
  const PresetRecord record = read_preset(run.library, run.name, run.levels);
  if (record == PresetRecord::none) return false;
  name_lone_preset(run.library, run.name, run.input_path);
  const std::string_view name = preset_name(run.name);
  if (record == PresetRecord::levels_cut_short) {
    print_heading(console, name);
    if (library_read_failed(run.library)) return false;
    print_message(console, kShortLevels, run.input_path);
    run.clean = false;
    return true;
  }
  const TargetGains gains = map_bands(run.levels);
  if (!note_preset(name, run.levels, gains)) {
    print_heading(console, name);
    print_tables(console, run.levels, gains);
  }
  if (!write_section_header(run.target, name)) {
    run.target_failed = true;  // the close says why
    return false;
  }
  write_preset_body(run.target, gains);
  return true;
}

bool end_conversion(ConversionRun& run) {
  Console& console = *run.console;
  bool clean = run.clean;
  if (!run.target_failed && library_read_failed(run.library)) {
    print_message(console, kCannotRead, run.input_path);
    clean = false;
  }
  const TargetEnd end = close_target(run.target);
  close_library(run.library);
  if (end == TargetEnd::written) return clean;
  print_message(console, end == TargetEnd::cut_short ? kCutShort : kCannotWrite, run.output_path);
  return false;
}
