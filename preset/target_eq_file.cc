// SPDX-License-Identifier: MIT
#include "preset/target_eq_file.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "preset/eqf_library.h"
#include "preset/text.h"
#include "system/runner.h"

namespace {

bool has_room_for_section(const TargetStream& target) {
  return target.buffer.size() - target.used >= room_for(kMaxSectionSize);
}

// The places in the file of the sections of a span written whole at offset `at`.
void note_sections(const TargetStream& target, std::uint64_t at) {
  for (std::size_t k = 0; k < target.sections; ++k) {
    const std::size_t end = k + 1 < target.sections ? target.section_starts[k + 1] : target.used;
    note_section(at + target.section_starts[k], at + end);
  }
}

// One appending write of everything buffered. The buffer holds whole sections only, so each
// write adds whole sections at the file's end at that moment, or nothing at all (or, where the
// system could not undo a failed write, part of them, which the end of the target tells). A last
// line the file left unended gets its line end first, in the same turn.
bool write_out(TargetStream& target) {
  if (target.used > 0 && target.end == TargetEnd::written) {
    std::uint64_t at = 0;
    switch (append_whole(target.file, kLineEnd, target.buffer.data(), target.used, at)) {
      case Appended::whole:
        note_sections(target, at);
        break;
      case Appended::none:
        target.end = TargetEnd::failed;
        break;
      case Appended::cut_short:
        target.end = TargetEnd::cut_short;
        break;
    }
  }
  target.used = 0;
  target.sections = 0;
  return target.end == TargetEnd::written;
}

// Band and preamp lines are a key that depends on the band and a value that depends on the gain
// byte, both made at compile time: "Band<n>=" or "PreAmp=", then "<gain>\r\n".
constexpr std::array<TextSlot, kTargetBandCount> band_keys() {
  std::array<TextSlot, kTargetBandCount> keys{};
  for (std::size_t band = 0; band < kTargetBandCount; ++band) {
    keys[band] = make_slot([&](char* out) {
      return put_text(put_decimal(put_text(out, kBandKey), static_cast<int>(band + 1)), "=");
    });
  }
  return keys;
}

constexpr auto kBandKeys = band_keys();
constexpr TextSlot kPreampKeySlot =
    make_slot([](char* out) { return put_text(put_text(out, kPreampKey), "="); });
constexpr ByteSlots kValues = slots_by_byte(
    [](char* out, std::int8_t gain) { return put_text(put_decimal(out, gain), kLineEnd); });

char* cursor(TargetStream& target) { return target.buffer.data() + target.used; }

void advance_to(TargetStream& target, const char* end) {
  target.used = static_cast<std::size_t>(end - target.buffer.data());
}

// Whether the open target may be appended to.
TargetOpening check_target(const TargetStream& target, const LibraryStream& library) {
  if (is_same_file(target.file, library.file)) return TargetOpening::is_the_library;
  std::array<char, kLibrarySignature.size()> start{};
  std::size_t got = 0;
  if (!read_file_start(target.file, start.data(), start.size(), got)) {
    return TargetOpening::unreadable;
  }
  const bool signed_as_library =
      got == start.size() && std::memcmp(start.data(), kLibrarySignature.data(), got) == 0;
  return signed_as_library ? TargetOpening::is_a_library : TargetOpening::opened;
}

}  // namespace

TargetOpening open_target(TargetStream& target, const char* path, const LibraryStream& library) {
  target.end = TargetEnd::written;
  target.used = 0;
  target.sections = 0;
  if (!open_appending(target.file, path)) return TargetOpening::cannot_open;
  const TargetOpening opening = check_target(target, library);
  if (opening != TargetOpening::opened) close_appending(target.file);
  return opening;
}

bool write_section_header(TargetStream& target, std::string_view name) {
  if (!has_room_for_section(target) && !write_out(target)) return false;
  if (target.end != TargetEnd::written) return false;
  target.section_starts[target.sections++] = static_cast<std::uint32_t>(target.used);
  char* out = put_text(cursor(target), kSectionOpen);
  for (const char name_byte : name.substr(0, kMaxNameLength)) {
    *out++ = (name_byte == '\r' || name_byte == '\n') ? ' ' : name_byte;
  }
  advance_to(target, put_text(out, kSectionClose));
  return true;
}

void write_preset_body(TargetStream& target, const TargetGains& gains) {
  char* out = cursor(target);
  for (std::size_t band = 0; band < kTargetBandCount; ++band) {
    if (gains[band] != 0)
      out = put_slot(put_slot(out, kBandKeys[band]), slot_of(kValues, gains[band]));
  }
  out = put_slot(put_slot(out, kPreampKeySlot), slot_of(kValues, gains[kPreampGain]));
  advance_to(target, put_text(out, kSectionEnd));
}

TargetEnd close_target(TargetStream& target) {
  const bool written = write_out(target) && flush_to_disk(target.file);
  const bool closed = close_appending(target.file);
  if (target.end == TargetEnd::written && !(written && closed)) target.end = TargetEnd::failed;
  return target.end;
}
