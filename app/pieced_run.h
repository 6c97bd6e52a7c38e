// SPDX-License-Identifier: MIT
#ifndef TRELVOX_APP_PIECED_RUN_H_
#define TRELVOX_APP_PIECED_RUN_H_

// A conversion run whose library comes a piece at a time: the browser edition converts the
// user's file as it reads it, and the program cannot wait for a piece in the middle of a read.
// The bytes reach the library stream as ever (read_file); what has come is told by its count,
// and the run steps only as far as those bytes take it, so that no read of the library ever
// finds the end of what has come before the library's end. Each step is the run's own
// (converter.h): the run fed in pieces prints and appends what the whole run does.
//
// A step reads at most one record and, after the first, looks one name field ahead (whether the
// first preset is the library's only one); so the run begins once the header, a record and a
// name field have come, and converts a record once it and a name field after it have come,
// or the whole library.

#include <cstdint>

#include "app/console.h"
#include "app/converter.h"
#include "preset/eqf_library.h"

/// Bytes a step may read past the start of the record it converts.
inline constexpr std::uint64_t kStepReach = kPresetRecordSize + kNameFieldSize;

/// A run fed in pieces, and how far it stands.
struct PiecedRun {
  ConversionRun run;
  Console* console = nullptr;
  const char* input_path = nullptr;
  const char* output_path = nullptr;
  std::uint64_t records = 0;  // records converted so far
  bool begun = false;         // the run got past its beginning, and converts records
  bool finished = false;      // the run needs no more bytes: ended, or its record loop done
  bool converted = false;     // the run ended without printing an error
};

/// Readies a run of the library at `input_path` into the target at `output_path`, reporting
/// on `console`; nothing is read yet.
void begin_pieced(PiecedRun& pieced, Console& console, const char* input_path,
                  const char* output_path);

/// Goes on as far as the first `given` bytes of the library take the run; all of them, to its
/// end, when `whole` (the library has come whole). False once the run needs no more bytes.
bool give_pieces(PiecedRun& pieced, std::uint64_t given, bool whole);

/// Ends the run, whatever has come (an end at once ends it where it stands: a read past the
/// bytes that came is a failed read); true when it printed no error.
bool end_pieced(PiecedRun& pieced);

#endif  // TRELVOX_APP_PIECED_RUN_H_
