// SPDX-License-Identifier: MIT
#ifndef TRELVOX_WEB_PROGRAM_PAGE_INPUT_H_
#define TRELVOX_WEB_PROGRAM_PAGE_INPUT_H_

// Where the page puts what it hands the program's entry points (the presets whose report lines
// or figures it asks for): fixed storage of the program's, whose address the page asks once
// (trelvox_input) and fills before each call, up to kPageInputBytes.

#include <cstddef>
#include <span>

inline constexpr std::size_t kPageInputBytes = std::size_t{1} << 20;

/// The bytes the page put there for the call under way.
std::span<const unsigned char> page_input(std::size_t size);

#endif  // TRELVOX_WEB_PROGRAM_PAGE_INPUT_H_
