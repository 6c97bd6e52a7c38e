// SPDX-License-Identifier: MIT
// Nothing runs the program but a command line: nothing is handed over, and nothing is chosen.

#include "system/runner.h"

void note_message(StandardStream /*stream*/, std::string_view /*start*/, std::string_view /*path*/,
                  std::string_view /*end*/) {}

void note_section(std::uint64_t /*begin*/, std::uint64_t /*end*/) {}

bool note_preset(std::string_view /*name*/, const PresetLevels& /*levels*/,
                 const TargetGains& /*gains*/) {
  return false;
}

bool chosen_preset_charset(std::string_view /*text*/, char* /*out*/, std::size_t /*room*/,
                           std::size_t& /*size*/) {
  return false;
}
