// SPDX-License-Identifier: MIT
// The program's runs for one conversion, each as a command line would start it, `trelvox LIBRARY
// EQFILE`, in a fresh instance, one library after the other, all into one EQ file. Each library
// is converted once, as its pieces come (web/program/pass.cc), and that one pass gives all that
// is shown later: the EQ file's sections and their places, the program's messages, and each
// preset's name, levels and gains, the figures (figures.js), from which the program makes the
// report's lines of the presets shown (report.js). What a run printed but those lines is kept whole: its banner,
// before which the lines of its presets stand, and its messages after them.
//
// A library run again under another code page, for the name of its lone preset, runs the same
// pass on the EQ file as it stood before it, whose appends go nowhere but to its section.

import * as charset from "./charset.js";
import * as engine from "./engine.js";
import { START_SIZE } from "./eq_file.js";
import { isTheEqFile, pathsOf } from "./library.js";
import { fed } from "./pieces.js";
import * as sinks from "./sinks.js";

// A section takes less than twice the bytes of its preset's record; the EQ file's appends get
// room for that much at once, up to MOST_EXPECTED (see engine.placeEqFile).
const SECTION_PER_RECORD = 2;
const MOST_EXPECTED = 512 << 20;

// The columns the runs note (system/runner_page.cc), by their numbers there.
export const COLUMNS = ["lengths", "names", "levels", "places", "gains"];

// Columns to take what the runs note: each a sink of bytes, by name.
export function columns() {
  return Object.fromEntries(COLUMNS.map((name) => [name, sinks.array()]));
}

// One pass of the program over library `k` of `job`, as the pieces of `pieces` (an async
// iterable of its bytes, null where they could not be read) come, its columns noted into
// `noted` (columns()); `placeEq(program, path)` places the EQ file (engine.placeEqFile or
// placeEqFileAsItWas). `took(bytes)` sees each piece as the program is given it. Gives the
// paths, the messages, what it printed (all but the presets' lines, which stand after
// `bannerEnd`), whether the library is one, and the bytes it was given. A library chosen as the
// EQ file too is given as both, one file under one path, as a command line would give it: the
// program says so.
export async function pass(module, job, k, { pieces, noted, placeEq, took = () => {} }) {
  const library = job.libraries[k];
  const both = isTheEqFile(library, job.existing);
  const [libraryPath, eqPath] = both
    ? [library.path, library.path]
    : pathsOf(library.path, job.eqName);
  const messages = [];
  const printed = sinks.array();
  const program = await engine.start(module, {
    noteMessage: (stream, parts) => messages.push(sinks.joined(parts)),
    takeColumn: (column, bytes) => noted[COLUMNS[column]].add(bytes),
    presetCharset: charset.presetCharset(job.codepage),
  });
  engine.prepare(
    program,
    (bytes) => printed.add(bytes),
    () => {},
  );
  const source = fed(library.size);
  engine.placeLibrary(program, libraryPath, source);
  if (!both) placeEq(program, eqPath);
  const give = (whole) =>
    engine.call(
      program,
      "trelvox_pass_give",
      "number",
      ["number", "number"],
      [source.given, whole ? 1 : 0],
    ) === 1;
  performance.mark("run", { detail: k });
  if (
    !engine.call(
      program,
      "trelvox_pass_begin",
      "boolean",
      ["string", "string"],
      [libraryPath, eqPath],
    )
  ) {
    throw new Error(`a path longer than the program takes: ${libraryPath}`);
  }
  const bannerEnd = printed.size;
  let wanted = true;
  for await (const bytes of pieces) {
    if (bytes === null) {
      source.fail(); // the program meets a read from here on as a failed read
      break;
    }
    source.add(bytes);
    took(bytes);
    wanted = give(source.given === library.size);
    if (!wanted) break; // the run needs no more: the rest of the file is never read
  }
  if (wanted) give(true);
  const converted = engine.call(program, "trelvox_pass_end", "number", [], []) === 1;
  engine.call(program, "trelvox_hand_over", null, [], []);
  performance.mark("run-ended", { detail: k });
  return {
    path: libraryPath,
    messages,
    printed: printed.joined(),
    bannerEnd,
    converted,
    isLibrary: engine.call(program, "trelvox_pass_library", "number", [], []) === 1,
    given: source.given,
  };
}

// The room the EQ file's appends get at once.
function expectedSize(job) {
  const libraries = job.libraries.reduce((size, library) => size + library.size, 0);
  return Math.min(MOST_EXPECTED, SECTION_PER_RECORD * libraries);
}

// The first bytes of the EQ file `eq` (see engine.placeEqFile), as many as the program reads.
function startOf({ existing, appended }) {
  const held = existing?.start ?? new Uint8Array(0);
  if (held.length >= START_SIZE || existing?.size > held.length) return held.slice();
  const start = new Uint8Array(Math.min(START_SIZE, held.length + appended.used));
  start.set(held);
  start.set(appended.bytes.subarray(0, start.length - held.length), held.length);
  return start;
}

// Converts every library of the job into the EQ file that holds `existing` ({ start, size, last
// }, see eq_file.js; null when there is none), as one run of the program for each would, each
// read as `piecesOf(k, took)` gives it (pieces.inPieces; `took` sees each piece given to the
// program). Gives what the runs appended ({ bytes, used }, null when no EQ file was made), the
// columns noted (places counted from the start of the whole file), the EQ file's first bytes as
// they stood after the runs, and per run what it did (its presets, `sections` of them, the first
// of them numbered `first` among all the runs') and how the EQ file stood before it.
export async function convert(module, job, existing, { piecesOf, onProgress, onRun = () => {} }) {
  const noted = columns();
  const eq = { existing, appended: { bytes: new Uint8Array(0), used: 0 }, opened: false };
  const base = existing?.size ?? 0;
  const expected = expectedSize(job);
  const done = [];
  let sections = 0;
  for (let k = 0; k < job.libraries.length; ++k) {
    onProgress(k);
    const sizeBefore = existing === null && !eq.opened ? null : base + eq.appended.used;
    const { pieces, ended } = piecesOf(k);
    const ran = await pass(module, job, k, {
      pieces,
      noted,
      placeEq: (program, path) => engine.placeEqFile(program, path, eq, expected),
    });
    const placed = noted.places.size / (2 * Float64Array.BYTES_PER_ELEMENT);
    const size = base + eq.appended.used;
    done.push({
      ...ran,
      read: await ended(ran.given),
      first: sections,
      sections: placed - sections,
      appended: (existing !== null || eq.opened) && size !== sizeBefore,
      sizeBefore,
    });
    sections = placed;
    onRun(done.at(-1));
  }
  const made = existing !== null || eq.opened;
  return { appended: made ? eq.appended : null, noted, runs: done, start: startOf(eq) };
}

// What the page is told of a run that convert() gives (protocol.js's CONVERTED).
export function summaryOf({ path, messages, sections, appended, isLibrary, read }) {
  return { path, messages, sections, appended, isLibrary, read };
}

// Converts library `k` of the conversion `converted` anew, under `job.codepage`, on the EQ file
// as it stood before its run, read as `pieces` gives it: its section (bytes), what it printed
// and where its banner ends, and the name of its preset as the run noted it (bytes, or null).
export async function reconvert(module, job, converted, k, pieces) {
  const size = converted.runs[k].sizeBefore ?? 0;
  const start = converted.start.subarray(0, Math.min(size, START_SIZE));
  const section = sinks.array();
  const noted = columns();
  const ran = await pass(module, job, k, {
    pieces,
    noted,
    placeEq: (program, path) =>
      engine.placeEqFileAsItWas(program, path, start, size, (bytes) => section.add(bytes)),
  });
  const names = noted.names.joined();
  return {
    section: section.joined(),
    printed: ran.printed,
    bannerEnd: ran.bannerEnd,
    name: noted.lengths.size > 0 ? names : null,
  };
}
