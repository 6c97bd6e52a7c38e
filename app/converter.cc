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

namespace {

void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// One message line: `before`, the path, `after`. The path goes out unchanged.
bool print_error(std::string_view before, const char* path, std::string_view after) {
  print(before);
  print(path);
  print(after);
  return false;
}

// The record loop. Each preset is reported and, once its level field is complete, appended as a
// whole section. False when the loop printed an error.
bool convert_presets(std::FILE* library, TargetStream& target, const char* input_path,
                     const char* output_path) {
  NameBuffer name_buffer{};
  PresetLevels levels{};
  std::array<char, kReportBufferSize> report;
  bool clean = true;
  while (read_preset_name(library, name_buffer)) {
    const std::string_view name = preset_name(name_buffer);
    char* const report_end = put_heading(report.data(), name);
    if (!read_preset_levels(library, levels)) {
      print({report.data(), static_cast<std::size_t>(report_end - report.data())});
      if (std::ferror(library)) break;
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
  if (std::ferror(library)) return print_error("ERROR: could not read \"", input_path, "\"\n");
  return clean;
}

}  // namespace

bool convert_library(const char* input_path, const char* output_path) {
  static LibraryBuffer library_buffer;  // kept off the stack; a run opens one library only
  std::FILE* library = open_library(input_path, library_buffer);
  if (library == nullptr) return print_error("ERROR: could not open file \"", input_path, "\"\n");

  if (!read_library_header(library)) {
    const bool read_failed = std::ferror(library) != 0;
    std::fclose(library);
    if (read_failed) return print_error("ERROR: could not read \"", input_path, "\"\n");
    return print_error("ERROR: \"", input_path, "\" is not a valid Winamp2 equalizer file\n");
  }

  static TargetStream target;  // 64 KiB: kept off the stack, and a run opens one target only
  if (!open_target(target, output_path)) {
    std::fclose(library);
    return print_error("ERROR: could not open/create \"", output_path, "\"\n");
  }
  // Appending to the library while reading it would feed the run its own sections until the
  // disk is full, so the target must not be the library under any name ("./", a link).
  if (is_target_file(target, library)) {
    close_target(target);
    std::fclose(library);
    return print_error("ERROR: \"", output_path, "\" is both the input and the output file\n");
  }

  bool clean = convert_presets(library, target, input_path, output_path);
  const bool write_failed_before = target.failed;
  if (!close_target(target) && !write_failed_before) {
    clean = print_error("ERROR: could not write \"", output_path, "\"\n");
  }
  std::fclose(library);
  return clean;
}
