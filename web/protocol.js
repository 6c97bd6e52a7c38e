// SPDX-License-Identifier: MIT
// Every message between the page and the worker that runs the program, named once, with what it
// carries. The page loads this file, and the worker is built with it (web/bundle_worker.py).
//
// A request carries an `id`, which every answer to it repeats; a worker serves one request at a
// time, and a request that is no longer wanted is ended by ending its worker.
//
//   page to worker
//   START      { module }                   the program's compiled WebAssembly; first, once
//   CONVERT    { id, job }                  convert the job's libraries into one EQ file (below)
//   PAGE_BYTES { id, libraries, existing }  the bytes of files the worker cannot read (below)
//   RECONVERT  { id, job, libraries }       convert anew libraries [k] alone, each into an empty
//                                           EQ file: their names under another code page
//   NOTES      { id, codepage }             compare the names of the last conversion (below)
//   CHOOSE     { id, pieces }               the EQ file of a choice of many pieces, copied from
//                                           the last conversion's (choice.js)
//
//   worker to page
//   PROGRESS   { id, library }              library k of the job begins
//   NEED_BYTES { id, libraries, existing }  the worker cannot read files [k] (WebKit, from
//                                           disk): the page answers with PAGE_BYTES
//   CONVERTED  { id, eq, places, runs }     the EQ file (a Blob, or null when none was made), the
//                                           place of each section in it (a Float64Array of
//                                           begin, end pairs) and what each run did (below)
//   FIGURES    { id, figures }              what the report shows of each preset (below)
//   REPORT     { id, report, parts }        what the runs printed (a Blob), and where each run's
//                                           part of it begins and ends
//   NOTED      { id, already, also }        per preset: 1 when the EQ file held its name already
//                                           (a Uint8Array), and the earlier preset of that name,
//                                           numbered from 1, or 0 (an Int32Array)
//   CHOSEN     { id, eq }                   that EQ file (a Blob)
//   RECONVERTED { id, results }             per library asked for: { eq, report, figures }
//   DONE       { id }                       the request is answered
//   FAILED     { id, error }                it cannot be: why
//
// A job: { libraries: [{ path, file, size }], existing: { name, file, size } or null, eqName,
// codepage }. `path` names the library as the program is given it (a file's name, or its path in
// a chosen folder); `size` is the size each file had when it was chosen. PAGE_BYTES carries, for
// each file asked for, its bytes (a Uint8Array) or null where the page could not read it either.
//
// A run: { path, messages, sections, appended }: the path the program was given, each message it
// gave (an array of bytes, whole), the count of its sections and whether the EQ file grew.
//
// Figures: { labels, records, names, nameEnds } (web/figures.cc): the labels of the report's two
// tables (bytes), one record of FIGURE_SIZE bytes per preset that got a section, in order, and the
// presets' names, one after the other, with where each ends.
"use strict";

const Message = Object.freeze({
  START: "start",
  CONVERT: "convert",
  PAGE_BYTES: "page-bytes",
  RECONVERT: "reconvert",
  NOTES: "notes",
  CHOOSE: "choose",
  PROGRESS: "progress",
  NEED_BYTES: "need-bytes",
  CONVERTED: "converted",
  FIGURES: "figures",
  REPORT: "report",
  NOTED: "noted",
  CHOSEN: "chosen",
  RECONVERTED: "reconverted",
  DONE: "done",
  FAILED: "failed",
});
