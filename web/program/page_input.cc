// SPDX-License-Identifier: MIT
#include "web/program/page_input.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>

namespace {

std::array<unsigned char, kPageInputBytes> input;

}  // namespace

std::span<const unsigned char> page_input(std::size_t size) {
  return std::span<const unsigned char>(input.data(), std::min(size, input.size()));
}

/// The address of the page's input, kPageInputBytes long.
extern "C" EMSCRIPTEN_KEEPALIVE unsigned char* trelvox_input() { return input.data(); }

/// Its size.
extern "C" EMSCRIPTEN_KEEPALIVE std::size_t trelvox_input_size() { return input.size(); }
