#ifndef TRELVOX_PRESET_TEXT_H_
#define TRELVOX_PRESET_TEXT_H_

// Writing text into fixed buffers. The callers size their buffers from the longest line they
// can produce, so these helpers take only the position to write at.

#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>

/// Longest decimal of an int: a minus sign and ten digits.
inline constexpr std::size_t kMaxDecimalLength = 11;

/// Copies `text` to `out`; returns the position after it.
inline char* put_text(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

/// Writes `value` in decimal (a minus sign when negative, no plus sign, no padding); returns the
/// position after it.
inline char* put_decimal(char* out, int value) {
  return std::to_chars(out, out + kMaxDecimalLength, value).ptr;
}

#endif  // TRELVOX_PRESET_TEXT_H_
