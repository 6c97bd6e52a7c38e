// SPDX-License-Identifier: MIT
#include "app/converter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "app/report.h"
#include "preset/band_mapping.h"
#include "preset/eqf_library.h"
#include "preset/target_eq_file.h"
#include "system/system.h"

namespace {

// Whether the report goes to a terminal, where names and paths lose their control bytes; set at
// the start of each run.
bool to_terminal = false;

// Once a stream has failed (a full disk, a reader that went away) nothing more is printed to it;
// the conversion goes on.
void print_to(std::FILE* stream, std::string_view text) {
  if (std::ferror(stream) == 0) std::fwrite(text.data(), 1, text.size(), stream);
}

void print(std::string_view text) { print_to(stdout, text); }

using ShownText = std::array<char, kMaxNameLength>;

// A name, or a piece of a path, as a console shows it: on a terminal through put_for_terminal
// into `room`, elsewhere unchanged. `text` fits `room`.
std::string_view as_shown(std::string_view text, bool terminal, ShownText& room) {
  if (!terminal) return text;
  return {room.data(), static_cast<std::size_t>(put_for_terminal(room.data(), text) - room.data())};
}

void print_path_to(std::FILE* stream, std::string_view path, bool terminal) {
  ShownText room;
  for (std::size_t at = 0; at < path.size(); at += room.size()) {
    print_to(stream, as_shown(path.substr(at, room.size()), terminal, room));
  }
}

// One message line: `before`, the path, `after`.
bool print_error(std::string_view before, const char* path, std::string_view after) {
  print(before);
  print_path_to(stdout, path, to_terminal);
  print(after);
  return false;
}

// The record loop. Each preset is reported and, once its level field is complete, appended as a
// whole section. False when the loop printed an error.
bool convert_presets(LibraryStream& library, TargetStream& target, const char* input_path,
                     const char* output_path) {
  NameBuffer name_buffer{};
  PresetLevels levels{};
  std::array<char, kReportBufferSize> report;
  ShownText shown;
  bool clean = true;
  while (read_preset_name(library, name_buffer)) {
    const std::string_view name = preset_name(name_buffer);
    char* const report_end = put_heading(report.data(), as_shown(name, to_terminal, shown));
    if (!read_preset_levels(library, levels)) {
      print({report.data(), static_cast<std::size_t>(report_end - report.data())});
      if (library_read_failed(library)) break;
      clean = print_error("ERROR: could not read frequency bands. the file \"", input_path,
                          "\" seems to be an invalid Winamp2 equalizer file\n");
      continue;
    }
    const TargetGains gains = map_bands(levels);
    const char* const tables_end = put_tables(report_end, levels, gains);
    print({report.data(), static_cast<std::size_t>(tables_end - report.data())});
    if (!write_section_header(target, name)) {
      return print_error("ERROR: could not write \"", output_path, "\"\n");
    }
    write_preset_body(target, gains);
  }
  if (library_read_failed(library)) {
    return print_error("ERROR: could not read \"", input_path, "\"\n");
  }
  return clean;
}

// Why the target must not be appended to, or null when it may be. Appending to the library
// itself (by any name: "./", a link) would feed the run its own sections until the disk is full;
// appending to another library would spoil it.
const char* refusal_of_target(const TargetStream& target, const LibraryStream& library,
                              const char* output_path) {
  if (is_target_file(target, library.file)) return "\" is both the input and the output file\n";
  if (target_is_library(target, output_path)) {
    return "\" is a Winamp2 equalizer file, not an EQ file\n";
  }
  return nullptr;
}

}  // namespace

bool stdout_is_input_or_output(const char* input_path, const char* output_path) {
  const char* const path = stdout_is_file(input_path)    ? input_path
                           : stdout_is_file(output_path) ? output_path
                                                         : nullptr;
  if (path == nullptr) return false;
  print_to(stderr, "ERROR: standard output is the file \"");
  print_path_to(stderr, path, is_terminal(stderr));
  print_to(stderr, "\"\n");
  return true;
}

bool convert_library(const char* input_path, const char* output_path) {
  to_terminal = is_terminal(stdout);
  static LibraryBuffer library_buffer;  // kept off the stack; a run opens one library only
  LibraryStream library;
  if (!open_library(library, input_path, library_buffer)) {
    return print_error("ERROR: could not open file \"", input_path, "\"\n");
  }

  if (!read_library_header(library)) {
    const bool read_failed = library_read_failed(library);
    close_library(library);
    if (read_failed) return print_error("ERROR: could not read \"", input_path, "\"\n");
    return print_error("ERROR: \"", input_path, "\" is not a valid Winamp2 equalizer file\n");
  }

  static TargetStream target;  // 64 KiB: kept off the stack, and a run opens one target only
  if (!open_target(target, output_path)) {
    close_library(library);
    return print_error("ERROR: could not open/create \"", output_path, "\"\n");
  }
  if (const char* refusal = refusal_of_target(target, library, output_path)) {
    close_target(target);
    close_library(library);
    return print_error("ERROR: \"", output_path, refusal);
  }

  bool clean = convert_presets(library, target, input_path, output_path);
  const bool write_failed_before = target.failed;
  if (!close_target(target) && !write_failed_before) {
    clean = print_error("ERROR: could not write \"", output_path, "\"\n");
  }
  close_library(library);
  return clean;
}
