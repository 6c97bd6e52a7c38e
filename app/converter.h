// SPDX-License-Identifier: MIT
#ifndef TRELVOX_APP_CONVERTER_H_
#define TRELVOX_APP_CONVERTER_H_

// The conversion run: one EQF library in, its presets reported on the console and appended to
// one target EQ file. Every message the run gives goes to the console; a line that begins
// "ERROR: " marks a failure.

#include "app/console.h"

/// True when standard output is a regular file that is the library or the target: the report
/// would go into the EQ file, or be read back as presets. The refusal goes to `error`, unless
/// standard error is one of the two files as well; nothing is written to either file.
bool standard_output_refused(Console& error, const char* input_path, const char* output_path);

/// True, after an error line on `output`, when standard error is a regular file that is the
/// library or the target, where a message of the system or its runtime could land.
bool standard_error_refused(Console& output, const char* input_path, const char* output_path);

/// Converts every preset of the library at `input_path`, reporting each one on `console` and
/// appending it to the target EQ file at `output_path`; false when the run printed an error.
bool convert_library(Console& console, const char* input_path, const char* output_path);

#endif  // TRELVOX_APP_CONVERTER_H_
