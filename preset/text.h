// SPDX-License-Identifier: MIT
#ifndef TRELVOX_PRESET_TEXT_H_
#define TRELVOX_PRESET_TEXT_H_

// Writing text into fixed buffers. Callers leave room_for(the longest text they can produce) at
// the position they write at, so these helpers take only that position. Everything is constexpr
// so that lines and line pieces can be built at compile time.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

/// Copies `text` to `out`; gives the position after it.
constexpr char* put_text(char* out, std::string_view text) {
  return std::copy(text.begin(), text.end(), out);
}

/// Writes `value` in decimal (a minus sign when negative, no plus sign, no padding); gives the
/// position after it.
constexpr char* put_decimal(char* out, int value) {
  unsigned magnitude = value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  if (value < 0) *out++ = '-';
  std::array<char, 10> digits{};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

/// A piece of a line made ahead of time: up to kSlotSize bytes and how many of them count.
inline constexpr std::size_t kSlotSize = 16;
struct TextSlot {
  std::array<char, kSlotSize> bytes{};
  std::size_t size = 0;
};

/// A slot holding what `write` puts at the position it is given.
template <typename Writer>
constexpr TextSlot make_slot(Writer write) {
  TextSlot slot;
  slot.size = static_cast<std::size_t>(write(slot.bytes.data()) - slot.bytes.data());
  return slot;
}

/// A table of slots, one for each value of a signed byte.
inline constexpr std::size_t kByteValues = 256;
using ByteSlots = std::array<TextSlot, kByteValues>;

/// The table whose slot for `value` holds what `write(out, value)` puts at `out`.
template <typename Writer>
constexpr ByteSlots slots_by_byte(Writer write) {
  ByteSlots slots{};
  for (std::size_t byte = 0; byte < kByteValues; ++byte) {
    const auto value = static_cast<std::int8_t>(byte);
    slots[byte] = make_slot([&](char* out) { return write(out, value); });
  }
  return slots;
}

/// The slot of `value` in a table made by slots_by_byte.
constexpr const TextSlot& slot_of(const ByteSlots& slots, std::int8_t value) {
  return slots[static_cast<std::uint8_t>(value)];
}

/// The room to leave at a position for text of at most `longest` bytes: put_slot copies a whole
/// slot even where fewer of its bytes count, and what follows overwrites the rest.
constexpr std::size_t room_for(std::size_t longest) { return longest + kSlotSize; }

/// Copies a slot to `out`, always all kSlotSize bytes (one fixed-size move), and gives the
/// position after its counted bytes; the bytes beyond are overwritten by what follows.
inline char* put_slot(char* out, const TextSlot& slot) {
  std::memcpy(out, slot.bytes.data(), kSlotSize);
  return out + slot.size;
}

#endif  // TRELVOX_PRESET_TEXT_H_
