// SPDX-License-Identifier: MIT
#include "system/system.h"

#include <gtest/gtest.h>

namespace {

// When the program waits for Enter before it ends: only when its console window would close
// with it, and the user can answer there.
TEST(System, ConsoleWaitsOnlyForTheWindowThatClosesWithTheProgram) {
  struct Case {
    unsigned long attached_processes;
    bool input_is_console;
    bool waits;
  };
  const Case cases[] = {
      {1, true, true},    // started from Explorer: a console of its own
      {2, true, false},   // started from a command prompt, which shares the console
      {3, true, false},   // started by a script or another program in that prompt
      {0, false, false},  // no console at all: output to a pipe or a file
      {1, false, false},  // a console of its own, but the input comes from a file or pipe
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.waits, console_closes_with_program(c.attached_processes, c.input_is_console))
        << c.attached_processes << " processes, console input " << c.input_is_console;
  }
}

}  // namespace
