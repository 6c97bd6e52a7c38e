// SPDX-License-Identifier: MIT
// libFuzzer target: any bytes as a library, through the whole conversion run.
//
// Each input is written to a file and converted into a fresh target file, with standard output
// captured in a third file. Beyond surviving (the sanitizers watch memory and undefined
// behaviour), every run must leave a target that holds exactly one well-formed section per
// complete preset record, each with the gains map_bands gives for that record, and a report that
// names the presets in library order (the only preset, named "Entry1", by the file's name).

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/console.h"
#include "app/converter.h"
#include "preset/band_mapping.h"
#include "preset/eqf_library.h"
#include "system/system.h"

namespace {

std::string library_path;
std::string library_stem;  // its file name without folder and extension
std::string target_path;
std::string console_path;

[[noreturn]] void violated(const char* what) {
  std::fprintf(stderr, "invariant violated: %s\n", what);
  std::abort();
}

void check(bool holds, const char* what) {
  if (!holds) violated(what);
}

std::string read_file(const std::string& path, bool* exists) {
  std::string bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  *exists = file != nullptr;
  if (file == nullptr) return bytes;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    bytes.append(chunk, got);
  }
  std::fclose(file);
  return bytes;
}

// Consumes `expected` from the front of `text`.
bool take(std::string_view& text, std::string_view expected) {
  if (text.substr(0, expected.size()) != expected) return false;
  text.remove_prefix(expected.size());
  return true;
}

// Consumes "<signed decimal>\r\n" and gives the number.
bool take_value(std::string_view& text, int* value) {
  const std::size_t end = text.find("\r\n");
  if (end == std::string_view::npos || end == 0 || end > 3) return false;
  const std::string digits(text.substr(0, end));
  char* stop = nullptr;
  *value = static_cast<int>(std::strtol(digits.c_str(), &stop, 10));
  text.remove_prefix(end + 2);
  return *stop == '\0' && digits == std::to_string(*value);
}

// The section of one record: header, band lines of the non-zero gains in rising order, preamp,
// default and empty line, each value as map_bands gives it.
void check_section(std::string_view& text, const std::uint8_t* record, std::string header) {
  std::replace_if(
      header.begin(), header.end(), [](char byte) { return byte == '\r' || byte == '\n'; }, ' ');
  check(take(text, "[" + header + "]\r\n"), "section header");
  PresetLevels levels{};
  for (std::size_t entry = 0; entry < kLevelCount; ++entry) {
    levels[entry] = level_from_byte(record[kNameFieldSize + entry]);
  }
  const TargetGains gains = map_bands(levels);
  for (std::size_t band = 0; band < kTargetBandCount; ++band) {
    int value = 0;
    if (gains[band] == 0) continue;
    check(take(text, "Band" + std::to_string(band + 1) + "="), "band line");
    check(take_value(text, &value) && value == gains[band], "band gain");
    check(value >= -30 && value <= 50, "band gain range");
  }
  int preamp = 0;
  check(take(text, "PreAmp=") && take_value(text, &preamp), "preamp line");
  check(preamp == gains[kPreampGain] && preamp >= -30 && preamp <= 50, "preamp gain");
  check(take(text, "Default=1\r\n\r\n"), "section end");
}

void check_run(const std::uint8_t* data, std::size_t size, bool converted) {
  bool target_exists = false;
  bool console_exists = false;
  const std::string target = read_file(target_path, &target_exists);
  const std::string console = read_file(console_path, &console_exists);
  const bool valid = size >= kLibrarySignature.size() &&
                     std::memcmp(data, kLibrarySignature.data(), kLibrarySignature.size()) == 0;
  check(valid == target_exists, "the target exists exactly when the header is valid");
  if (!valid) {
    check(!converted && console.find("is not a valid Winamp2") != std::string::npos, "rejected");
    return;
  }
  const std::size_t body = size < kLibraryHeaderSize ? 0 : size - kLibraryHeaderSize;
  const std::size_t records = body / kPresetRecordSize;
  const bool cut_short = body % kPresetRecordSize >= kNameFieldSize;
  check(converted == !cut_short, "result");

  std::string_view sections = target;
  std::size_t heading_at = 0;
  for (std::size_t k = 0; k < records + (cut_short ? 1 : 0); ++k) {
    const std::uint8_t* record = data + kLibraryHeaderSize + k * kPresetRecordSize;
    std::string name(reinterpret_cast<const char*>(record),
                     strnlen(reinterpret_cast<const char*>(record), kMaxNameLength));
    // The only preset, named as Winamp2 names a preset saved alone, takes the file's name.
    if (records + (cut_short ? 1 : 0) == 1 && name == "Entry1") name = library_stem;
    heading_at = console.find("\nImporting preset \"" + name + "\" ...\n\n", heading_at);
    check(heading_at != std::string::npos, "report names every preset in order");
    heading_at += name.size();
    if (k < records) check_section(sections, record, name);
  }
  check(sections.empty(), "nothing but whole sections");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  const std::string stem = folder + "/trelvox_fuzz_" + std::to_string(getpid());
  library_path = stem + ".eqf";
  library_stem = stem.substr(stem.rfind('/') + 1);
  target_path = stem + ".eq";
  console_path = stem + ".txt";
  use_double_precision();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* library = std::fopen(library_path.c_str(), "wb");
  std::fwrite(data, 1, size, library);
  std::fclose(library);
  std::remove(target_path.c_str());
  check(std::freopen(console_path.c_str(), "wb", stdout) != nullptr, "console capture");

  static Console console;
  open_console(console, StandardStream::output);
  const bool converted = convert_library(console, library_path.c_str(), target_path.c_str());
  check(flush_console(console), "console written");
  check_run(data, size, converted);
  return 0;
}
