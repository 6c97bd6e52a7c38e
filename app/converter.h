// SPDX-License-Identifier: MIT
#ifndef TRELVOX_APP_CONVERTER_H_
#define TRELVOX_APP_CONVERTER_H_

// The conversion run: one EQF library in, its presets reported on standard output and appended
// to one target EQ file. Every message the run gives goes to standard output; a line that begins
// "ERROR: " marks a failure.

/// True, after an error line on standard error, when standard output is a regular file that is
/// the library or the target: the report would then go into the EQ file, or be read back as
/// presets. Nothing has been written to either file.
bool stdout_is_input_or_output(const char* input_path, const char* output_path);

/// Converts every preset of the library at `input_path`, reporting each one and appending it to
/// the target EQ file at `output_path`; false when the run printed an error.
bool convert_library(const char* input_path, const char* output_path);

#endif  // TRELVOX_APP_CONVERTER_H_
