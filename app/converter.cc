#include "app/converter.h"

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "preset/band_mapping.h"
#include "preset/eqf_library.h"
#include "preset/target_eq_file.h"
#include "preset/text.h"

namespace {

// Labels of the report, padded so that the colons after them line up.
constexpr std::array<std::string_view, kLevelCount> kWinampLabels = {
    " 60 Hz", "170 Hz", "310 Hz", "600 Hz", " 1 kHz", " 3 kHz",
    " 6 kHz", "12 kHz", "14 kHz", "16 kHz", "Preamp",
};
constexpr std::array<std::string_view, kGainCount> kTargetLabels = {
    "  50 Hz", " 130 Hz", " 220 Hz", " 300 Hz", " 430 Hz", " 600 Hz",
    " 820 Hz", "1.2 kHz", "1.7 kHz", "2.4 kHz", "3.3 kHz", "4.7 kHz",
    "6.7 kHz", "9.4 kHz", " 13 kHz", " 19 kHz", " Preamp",
};

constexpr std::string_view kHeadingStart = "\nImporting preset \"";
constexpr std::string_view kHeadingEnd = "\" ...\n\n";
constexpr std::string_view kWinampTitle = "  Winamp2 equalizer:\n";
constexpr std::string_view kTargetTitle = "\n  Quelmar conversion:\n";
constexpr std::string_view kLineStart = "   ";
constexpr std::string_view kLabelEnd = ": ";
constexpr std::string_view kDecibels = " dB";

// "   %s: %hd dB (%hu)\n" and "   %s: %hd dB\n" at their longest: label, "-36", "65535".
constexpr std::size_t kMaxLevelLineSize = 3 + 6 + 2 + 3 + 3 + 2 + 5 + 2;
constexpr std::size_t kMaxGainLineSize = 3 + 7 + 2 + 3 + 3 + 1;
constexpr std::size_t kMaxTablesSize = kWinampTitle.size() + kLevelCount * kMaxLevelLineSize +
                                       kTargetTitle.size() + kGainCount * kMaxGainLineSize;

void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Winamp2 shows a level as its signed byte widened to 16 bits and read back unsigned, so the
// bytes 128..255 show as 65408..65535.
int raw_level(std::int8_t level) {
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(level));
}

char* put_level_line(char* out, std::string_view label, std::int8_t level) {
  out = put_text(out, kLineStart);
  out = put_text(out, label);
  out = put_text(out, kLabelEnd);
  out = put_decimal(out, level_to_db(level));
  out = put_text(out, " dB (");
  out = put_decimal(out, raw_level(level));
  return put_text(out, ")\n");
}

char* put_gain_line(char* out, std::string_view label, std::int8_t gain) {
  out = put_text(out, kLineStart);
  out = put_text(out, label);
  out = put_text(out, kLabelEnd);
  out = put_decimal(out, gain);
  out = put_text(out, kDecibels);
  return put_text(out, "\n");
}

void print_heading(std::string_view name) {
  print(kHeadingStart);
  print(name);
  print(kHeadingEnd);
}

// Both tables of one preset, printed with one call.
void print_tables(const PresetLevels& levels, const TargetGains& gains) {
  std::array<char, kMaxTablesSize> text;
  char* out = put_text(text.data(), kWinampTitle);
  for (std::size_t entry = 0; entry < kLevelCount; ++entry) {
    out = put_level_line(out, kWinampLabels[entry], levels[entry]);
  }
  out = put_text(out, kTargetTitle);
  for (std::size_t entry = 0; entry < kGainCount; ++entry) {
    out = put_gain_line(out, kTargetLabels[entry], gains[entry]);
  }
  print({text.data(), static_cast<std::size_t>(out - text.data())});
}

// One message line: `before`, the path, `after`. The path goes out unchanged.
bool print_error(std::string_view before, const char* path, std::string_view after) {
  print(before);
  print(path);
  print(after);
  return false;
}

// Appending a file to itself would have the run read back its own sections until the disk is
// full, so the target must not be the library under any name (a hard link, "./", a symlink).
bool is_same_file(std::FILE* library, const TargetStream& target) {
  struct stat library_status {};
  struct stat target_status {};
  return fstat(fileno(library), &library_status) == 0 &&
         fstat(target.handle, &target_status) == 0 &&
         library_status.st_dev == target_status.st_dev &&
         library_status.st_ino == target_status.st_ino;
}

// The record loop. Each preset is reported and, once its level field is complete, appended as a
// whole section. False when the loop printed an error.
bool convert_presets(std::FILE* library, TargetStream& target, const char* input_path,
                     const char* output_path) {
  NameBuffer name_buffer{};
  PresetLevels levels{};
  bool clean = true;
  while (read_preset_name(library, name_buffer)) {
    const std::string_view name = preset_name(name_buffer);
    print_heading(name);
    if (!read_preset_levels(library, levels)) {
      if (std::ferror(library)) break;
      clean = print_error("ERROR: could not read frequency bands. the file \"", input_path,
                          "\" seems to be an invalid Winamp2 equalizer file\n");
      continue;
    }
    const TargetGains gains = map_bands(levels);
    print_tables(levels, gains);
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
  std::FILE* library = open_library(input_path);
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
  if (is_same_file(library, target)) {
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
