// SPDX-License-Identifier: MIT
// The program's runs for one conversion, each as a command line would start it, `trelvox LIBRARY
// EQFILE`, in a fresh instance, one library after the other, all into one EQ file:
//
// - the conversion itself: the EQ file, each section's place in it and each run's messages. Its
//   report is not kept: it is what is offered last, and the largest by far.
// - the figures: each library that got sections read again by the run's own steps
//   (web/program/figures.cc), to give what the report shows of every preset.
// - the report: each run again, on the EQ file as it stood before it, whose appends go nowhere.
//   The program is the same and so are its files, so it prints what it printed.
// - a library again under another code page, appending to the EQ file as it stood, for its name.

import * as charset from "./charset.js";
import * as engine from "./engine.js";
import { START_SIZE, endsOf } from "./eq_file.js";
import { mayTakeItsName, pathsOf } from "./library.js";
import * as sinks from "./sinks.js";

// A section takes less than twice the bytes of its preset's record; the EQ file's appends get
// room for that much at once, up to MOST_EXPECTED (see engine.placeEqFile).
const SECTION_PER_RECORD = 2;
const MOST_EXPECTED = 512 << 20;

// One Uint8Array of `pieces`: the piece itself when there is one.
function joined(pieces) {
  if (
    pieces.length === 1 &&
    pieces[0].byteOffset === 0 &&
    pieces[0].length === pieces[0].buffer.byteLength
  ) {
    return pieces[0];
  }
  const bytes = new Uint8Array(pieces.reduce((size, piece) => size + piece.length, 0));
  pieces.reduce((at, piece) => {
    bytes.set(piece, at);
    return at + piece.length;
  }, 0);
  return bytes;
}

// One run of the program on library `k` of `job`; `eq` says how the EQ file is placed
// (engine.placeEqFile or placeEqFileAsItWas, given the program and the path). Gives the
// program, for what the run left, and its messages.
async function run(module, job, k, { output, noteSection = () => {}, placeEq }) {
  const library = job.libraries[k];
  const [libraryPath, eqPath] = pathsOf(library.path, job.eqName);
  const messages = [];
  const program = await engine.start(module, {
    noteMessage: (stream, pieces) => messages.push(joined(pieces)),
    noteSection,
    presetCharset: charset.presetCharset(job.codepage),
  });
  engine.prepare(
    program,
    (bytes) => output.add(bytes),
    () => {},
  );
  engine.placeLibrary(program, libraryPath, library.source);
  placeEq(program, eqPath);
  performance.mark("run", { detail: k });
  program.callMain([libraryPath, eqPath]);
  performance.mark("run-ended", { detail: { library: k, reading: library.source.reading() } });
  return { program, eqPath, libraryPath, messages };
}

// The room the EQ file's appends get at once.
function expectedSize(job) {
  const libraries = job.libraries.reduce((size, library) => size + library.source.size, 0);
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

// Converts every library of the job into the EQ file that holds `existing` ({ start, size,
// last }, see eq_file.js; null when there is none), as one run of the program for each would.
// Gives what the runs appended ({ bytes, used }, null when no EQ file was made), the places of
// its sections counted from the start of the whole file, and per run what it did and how the
// EQ file stood before it.
export async function convert(module, job, existing, onProgress) {
  const places = sinks.places();
  const eq = { existing, appended: { bytes: new Uint8Array(0), used: 0 }, opened: false };
  const base = existing?.size ?? 0;
  const expected = expectedSize(job);
  const done = [];
  for (let k = 0; k < job.libraries.length; ++k) {
    onProgress(k);
    const before = {
      size: existing === null && !eq.opened ? null : base + eq.appended.used,
      sections: places.count,
    };
    const ran = await run(module, job, k, {
      output: sinks.nothing(),
      noteSection: (begin, end) => places.add(begin, end),
      placeEq: (program, path) => engine.placeEqFile(program, path, eq, expected),
    });
    const size = base + eq.appended.used;
    done.push({
      path: ran.libraryPath,
      messages: ran.messages,
      sections: places.count - before.sections,
      appended: (existing !== null || eq.opened) && size !== before.size,
      sizeBefore: before.size,
    });
  }
  const made = existing !== null || eq.opened;
  return {
    appended: made ? eq.appended : null,
    places: places.taken(),
    runs: done,
    start: startOf(eq),
  };
}

// The EQ file as it stood before run `k` of a conversion, placed for a run that appends to
// `take(bytes)` only.
function eqAsItWas(converted, k, take) {
  const size = converted.runs[k].sizeBefore ?? 0;
  const start = converted.start.subarray(0, Math.min(size, START_SIZE));
  return (program, path) => engine.placeEqFileAsItWas(program, path, start, size, take);
}

// What every run printed, run again: one Blob, and where each run's part of it begins and ends.
export async function report(module, job, converted) {
  const printed = sinks.bytes("text/plain");
  const parts = [];
  for (let k = 0; k < job.libraries.length; ++k) {
    const begin = printed.size;
    await run(module, job, k, { output: printed, placeEq: eqAsItWas(converted, k, () => {}) });
    parts.push([begin, printed.size]);
  }
  return { report: printed.blob(), parts };
}

// The columns of the figures (web/program/figures.cc), each as the typed array the page reads
// it by.
const COLUMNS = {
  lengths: Uint16Array,
  names: Uint8Array,
  raw: Uint16Array,
  decibels: Int8Array,
  gains: Int8Array,
};
const FIGURES = "/figures";
const LABELS = "/labels";

// The figures of library `k` (web/program/figures.cc): their count, and each column as a Blob.
async function figuresOf(module, job, k) {
  const library = job.libraries[k];
  const [libraryPath] = pathsOf(library.path, job.eqName);
  const program = await engine.start(module, {
    presetCharset: charset.presetCharset(job.codepage),
  });
  engine.prepare(
    program,
    () => {},
    () => {},
  );
  engine.placeLibrary(program, libraryPath, library.source);
  engine.makeFolder(program, FIGURES);
  const columns = {};
  for (const [number, name] of Object.keys(COLUMNS).entries()) {
    const column = sinks.array();
    engine.device(program, `${FIGURES}/${name}`, 2 + number, (bytes) => column.add(bytes));
    columns[name] = column;
  }
  performance.mark("figures-call");
  const count = program.ccall(
    "trelvox_figures",
    "number",
    ["string", "string"],
    [libraryPath, FIGURES],
  );
  performance.mark("figures-called");
  return {
    count,
    columns: Object.fromEntries(
      Object.entries(columns).map(([name, column]) => [name, column.joined()]),
    ),
  };
}

// The labels of the report's two tables: { winamp, quelmar }, each a list of texts.
async function labelsOf(module) {
  const program = await engine.start(module, {});
  program.ccall("trelvox_labels", "boolean", ["string"], [LABELS]);
  const [winamp, quelmar] = engine.readText(program, LABELS).split("\n\n");
  return { winamp: winamp.split("\n"), quelmar: quelmar.replace(/\n$/, "").split("\n") };
}

// The figures of every preset a run appended, in order: the labels, and each column as one
// typed array across the runs, the names with where each ends.
export async function figures(module, job, converted) {
  const parts = Object.fromEntries(Object.keys(COLUMNS).map((name) => [name, []]));
  for (const [k, ran] of converted.runs.entries()) {
    if (ran.sections === 0) continue;
    const got = await figuresOf(module, job, k);
    if (got.count !== ran.sections) {
      throw new Error(`could not read "${ran.path}" again for the charts of its presets`);
    }
    for (const name of Object.keys(COLUMNS)) parts[name].push(got.columns[name]);
  }
  const columns = {};
  for (const [name, Type] of Object.entries(COLUMNS)) {
    columns[name] = new Type(joined(parts[name]).buffer);
  }
  const { lengths, ...rest } = columns;
  return { labels: await labelsOf(module), nameEnds: endsOf(lengths), ...rest };
}

// Converts the libraries of the conversion whose names may depend on the code page again,
// under `job.codepage`, each on the EQ file as it stood: per library, its section (bytes),
// its part of the report (a Blob) and its preset's name. `signal` stops it between runs.
export async function reconvert(module, job, converted, signal) {
  const results = {};
  for (let k = 0; k < job.libraries.length; ++k) {
    signal.throwIfAborted();
    if (!mayTakeItsName(job.libraries[k].path, job.libraries[k].source.size)) continue;
    const section = sinks.array();
    const printed = sinks.bytes("text/plain");
    await run(module, job, k, {
      output: printed,
      placeEq: eqAsItWas(converted, k, (bytes) => section.add(bytes)),
    });
    const got = converted.runs[k].sections === 1 ? await figuresOf(module, job, k) : null;
    results[k] = {
      section: section.joined(),
      report: printed.blob(),
      name: got === null ? null : got.columns.names,
    };
  }
  return results;
}
