// SPDX-License-Identifier: MIT
#include "app/converter.h"

#include <cstddef>
#include <string_view>

#include "app/report.h"
#include "preset/band_mapping.h"
#include "preset/eqf_library.h"
#include "preset/target_eq_file.h"
#include "system/system.h"

namespace {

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

// The record loop. Each preset is reported and, once its level field is complete, appended as a
// whole section. False when the loop printed an error; it stops when the target fails, which
// closing the target reports.
bool convert_presets(Console& console, LibraryStream& library, TargetStream& target,
                     const char* input_path) {
  NameBuffer name_buffer{};
  PresetLevels levels{};
  bool clean = true;
  for (PresetRecord record;
       (record = read_preset(library, name_buffer, levels)) != PresetRecord::none;) {
    name_lone_preset(library, name_buffer, input_path);
    const std::string_view name = preset_name(name_buffer);
    print_heading(console, name);
    if (record == PresetRecord::levels_cut_short) {
      if (library_read_failed(library)) break;
      print_message(console, kShortLevels, input_path);
      clean = false;
      continue;
    }
    const TargetGains gains = map_bands(levels);
    print_tables(console, levels, gains);
    if (!write_section_header(target, name)) return clean;
    write_preset_body(target, gains);
  }
  if (!library_read_failed(library)) return clean;
  print_message(console, kCannotRead, input_path);
  return false;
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

bool convert_library(Console& console, const char* input_path, const char* output_path) {
  static LibraryStream library;  // 64 KiB: kept off the stack, and a run opens one library only
  if (!open_library(library, input_path)) {
    print_message(console, kCannotOpenLibrary, input_path);
    return false;
  }
  if (!read_library_header(library)) {
    const bool read_failed = library_read_failed(library);
    close_library(library);
    print_message(console, read_failed ? kCannotRead : kNotALibrary, input_path);
    return false;
  }

  static TargetStream target;  // 64 KiB: kept off the stack, and a run opens one target only
  const TargetOpening opening = open_target(target, output_path, library);
  if (opening != TargetOpening::opened) {
    close_library(library);
    print_message(console, refusal_of(opening), output_path);
    return false;
  }

  const bool clean = convert_presets(console, library, target, input_path);
  const TargetEnd end = close_target(target);
  close_library(library);
  if (end == TargetEnd::written) return clean;
  print_message(console, end == TargetEnd::cut_short ? kCutShort : kCannotWrite, output_path);
  return false;
}
