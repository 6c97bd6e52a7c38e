// SPDX-License-Identifier: MIT
#include "app/report.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "app/console.h"
#include "preset/band_mapping.h"

namespace {

// Every line is a start that depends on the entry and an end that depends on one byte, so both
// halves are made at compile time: "   <label>: " and "<figure> dB (<raw>)\n" or "<gain> dB\n".
template <std::size_t Count>
constexpr std::array<TextSlot, Count> line_starts(
    const std::array<std::string_view, Count>& labels) {
  std::array<TextSlot, Count> starts{};
  for (std::size_t entry = 0; entry < Count; ++entry) {
    starts[entry] = make_slot(
        [&](char* out) { return put_text(put_text(put_text(out, "   "), labels[entry]), ": "); });
  }
  return starts;
}

constexpr auto kLevelLineStarts = line_starts(kWinampLabels);
constexpr auto kGainLineStarts = line_starts(kTargetLabels);
constexpr ByteSlots kLevelLineEnds = slots_by_byte([](char* out, std::int8_t level) {
  out = put_text(put_decimal(out, level_to_db(level)), " dB (");
  return put_text(put_decimal(out, raw_level(level)), ")\n");
});
constexpr ByteSlots kGainLineEnds = slots_by_byte(
    [](char* out, std::int8_t gain) { return put_text(put_decimal(out, gain), " dB\n"); });

template <std::size_t Count>
constexpr std::size_t longest(const std::array<TextSlot, Count>& slots) {
  std::size_t size = 0;
  for (const TextSlot& slot : slots) size = std::max(size, slot.size);
  return size;
}

// The buffer sizes in the header hold the longest lines these tables can make.
static_assert(longest(kLevelLineStarts) + longest(kLevelLineEnds) == kMaxWinampLineSize);
static_assert(longest(kGainLineStarts) + longest(kGainLineEnds) == kMaxQuelmarLineSize);

}  // namespace

char* put_heading(char* out, std::string_view name, Display display) {
  return put_text(put_shown(put_text(out, kHeadingStart), name, display), kHeadingEnd);
}

void print_heading(Console& console, std::string_view name) {
  if (!is_shown_apart(console, name)) {
    commit(console, put_heading(reserve(console, kHeadingRoom), name, console.display));
    return;
  }
  print(console, kHeadingStart);
  print_shown(console, name, Shown::name);
  print(console, kHeadingEnd);
}

void print_tables(Console& console, const PresetLevels& levels, const TargetGains& gains) {
  commit(console, put_tables(reserve(console, kTablesRoom), levels, gains));
}

char* put_tables(char* out, const PresetLevels& levels, const TargetGains& gains) {
  out = put_text(out, kWinampTitle);
  for (std::size_t entry = 0; entry < kLevelCount; ++entry) {
    out = put_slot(out, kLevelLineStarts[entry]);
    out = put_slot(out, slot_of(kLevelLineEnds, levels[entry]));
  }
  out = put_text(out, kTargetTitle);
  for (std::size_t entry = 0; entry < kGainCount; ++entry) {
    out = put_slot(out, kGainLineStarts[entry]);
    out = put_slot(out, slot_of(kGainLineEnds, gains[entry]));
  }
  return out;
}
