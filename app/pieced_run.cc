// SPDX-License-Identifier: MIT
#include "app/pieced_run.h"

namespace {

// Where the next step reads from: past the header and the records converted so far. (A record
// whose levels were cut short is the library's last.)
std::uint64_t next_record(const PiecedRun& pieced) {
  return kLibraryHeaderSize + pieced.records * kPresetRecordSize;
}

// Whether the next step, the beginning or a record, may be taken with `given` bytes come.
bool may_step(const PiecedRun& pieced, std::uint64_t given, bool whole) {
  if (whole) return true;
  return given >= (pieced.begun ? next_record(pieced) : kLibraryHeaderSize) + kStepReach;
}

}  // namespace

void begin_pieced(PiecedRun& pieced, Console& console, const char* input_path,
                  const char* output_path) {
  pieced.console = &console;
  pieced.input_path = input_path;
  pieced.output_path = output_path;
  pieced.records = 0;
  pieced.begun = false;
  pieced.finished = false;
  pieced.converted = false;
}

bool give_pieces(PiecedRun& pieced, std::uint64_t given, bool whole) {
  if (pieced.finished) return false;
  if (!pieced.begun) {
    if (!may_step(pieced, given, whole)) return true;
    if (!begin_conversion(pieced.run, *pieced.console, pieced.input_path, pieced.output_path)) {
      pieced.finished = true;  // its message printed, its files closed
      return false;
    }
    pieced.begun = true;
  }
  while (may_step(pieced, given, whole)) {
    if (!convert_next_preset(pieced.run)) {
      pieced.finished = true;
      return false;
    }
    ++pieced.records;
  }
  return true;
}

bool end_pieced(PiecedRun& pieced) {
  if (!pieced.begun && !pieced.finished) give_pieces(pieced, 0, true);
  if (!pieced.begun) return false;  // the run ended at its beginning, which said why
  pieced.begun = false;
  pieced.finished = true;
  pieced.converted = end_conversion(pieced.run);
  return pieced.converted;
}
