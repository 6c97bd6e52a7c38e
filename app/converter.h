// SPDX-License-Identifier: MIT
#ifndef TRELVOX_APP_CONVERTER_H_
#define TRELVOX_APP_CONVERTER_H_

// The conversion run: one EQF library in, its presets reported on the console and appended to
// one target EQ file. Every message the run gives goes to the console; a line that begins
// "ERROR: " marks a failure.
//
// A run goes in three steps, the same wherever it runs: its beginning (the library opened and
// checked, the target opened), one preset record at a time, and its end (what failed said, the
// target closed, then the library). The command line takes them at once (convert_library); the
// browser edition as the pieces of its library come (pieced_run.h).

#include "app/console.h"
#include "preset/eqf_library.h"
#include "preset/preset.h"
#include "preset/target_eq_file.h"

/// Prints the banner, the first lines of every run's console.
void print_banner(Console& console);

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

/// One run between its beginning and its end: its console, its two files and where its record
/// loop stands. Large (both streams' buffers): a run keeps it in static storage.
struct ConversionRun {
  Console* console = nullptr;
  const char* input_path = nullptr;
  const char* output_path = nullptr;
  LibraryStream library;
  TargetStream target;
  NameBuffer name{};
  PresetLevels levels{};
  bool clean = true;           // no error printed so far
  bool is_a_library = false;   // the library's header passed: it is one
  bool target_failed = false;  // a section could not be written: the loop stopped there
};

/// Opens the library at `input_path`, checks its header and opens the target at `output_path`;
/// false when the run ended there, its message printed on `console` and its files closed.
bool begin_conversion(ConversionRun& run, Console& console, const char* input_path,
                      const char* output_path);

/// Converts the next preset record of a run begun: reports it and, when its levels are whole,
/// appends its section. False when no record is left to convert: the library ended, a read
/// failed, or the target did.
bool convert_next_preset(ConversionRun& run);

/// Ends a run begun: says a failed read or write, closes the target, then the library; true
/// when the run printed no error.
bool end_conversion(ConversionRun& run);

#endif  // TRELVOX_APP_CONVERTER_H_
