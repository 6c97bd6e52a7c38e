// SPDX-License-Identifier: MIT
// Every message between the page and the workers that run the program, declared once: its kind,
// and each of its fields with what it carries. Both sides make their messages with `message()`,
// which refuses a field that is not declared or one that is missing, and read them with
// `received()`, which refuses an unknown kind or fields other than those declared: a message
// cannot carry what this table does not say.
//
// A request carries an `id`, which every answer to it repeats; DONE or FAILED ends it. A worker
// serves the requests of one conversion: CONVERT first, then NOTES, RECONVERT and CHOOSE, which
// may be answered while CONVERT is still making the report. ABORT ends a request the page no
// longer wants: the worker stops its work at the next step, and answers to it are dropped.

// Who sends each kind.
const PAGE = "page";
const WORKER = "worker";

// The fields of every kind, `id` among them for a request and its answers, with what each carries.
const DECLARED = {
  // ---- page to worker ----
  // module: the program's compiled WebAssembly.Module; sent first, once.
  start: [PAGE, ["module"]],
  // job: { libraries: [{ path, file, size }], existing: { name, file, size } or null, eqName,
  // codepage }: `path` names a library as the program is given it (a file's name, or its path in
  // a chosen folder); `size` is the size each file had when it was chosen (an EQ file that no
  // longer has it changed since, and is not converted).
  convert: [PAGE, ["id", "job"]],
  // The bytes of the files a NEED_BYTES asked for: libraries, { [k]: the bytes of library k (a
  // Uint8Array), or null where the page could not read them either }; existing, the EQ file's.
  pageBytes: [PAGE, ["id", "libraries", "existing"]],
  // codepage: the code page to compare the names of the last conversion in.
  notes: [PAGE, ["id", "codepage"]],
  // codepage: the code page in which the lone presets of the last conversion take their names.
  reconvert: [PAGE, ["id", "codepage"]],
  // pieces: { ranges, sections } of choice.js, to copy out of the last conversion's EQ file.
  choose: [PAGE, ["id", "pieces"]],
  // The chosen EQ file of the last conversion, read whole as it is now, to know it again.
  check: [PAGE, ["id"]],
  // id: a request the page no longer wants.
  abort: [PAGE, ["id"]],
  // ---- worker to page ----
  // library: k, library k of the job begins.
  progress: [WORKER, ["id", "library"]],
  // libraries: [k], the libraries this worker cannot read (WebKit, from disk); existing: whether
  // it cannot read the EQ file either.
  needBytes: [WORKER, ["id", "libraries", "existing"]],
  // name: the EQ file, which could not be read.
  unreadable: [WORKER, ["id", "name"]],
  // appended: what the runs added after the content of the chosen EQ file (a Blob), or null
  // when no EQ file was made; places: the begin and end of each section in the whole EQ file
  // (a Float64Array); read: the fingerprint ({ size, hash }, fingerprint.js) of the chosen EQ
  // file as the conversion read it, or null; runs: [{ path, messages, sections, appended }] per
  // run, the path the program was given, each message it gave (bytes, whole), its count of
  // sections and whether the EQ file grew; marks: the worker's performance marks, [name, time
  // since the epoch, detail].
  converted: [WORKER, ["id", "appended", "places", "read", "runs", "marks"]],
  // figures: { labels: { winamp, quelmar }, nameEnds, names, raw, decibels, gains }
  // (web/program/figures.cc), per preset that got a section: its name (bytes, one after the
  // other, with where each ends), its raw levels, their decibels and its gains.
  figures: [WORKER, ["id", "figures", "marks"]],
  // report: what the runs printed (a Blob); parts: [begin, end] of each run's part of it.
  report: [WORKER, ["id", "report", "parts", "marks"]],
  // Per preset: already, 1 when the EQ file held its name already (a Uint8Array); also, the
  // first earlier preset of its name, from 1, or 0 (an Int32Array).
  noted: [WORKER, ["id", "already", "also"]],
  // results: { [k]: { section, report, name, first } } per library converted anew: its section
  // (bytes), its part of the report (a Blob), its preset's name (bytes, or null) and the number
  // of its first preset among all the conversion's.
  reconverted: [WORKER, ["id", "results"]],
  // eq: the EQ file of the choice (a Blob).
  chosen: [WORKER, ["id", "eq", "marks"]],
  // read: the fingerprint of the EQ file as it reads now, or null when it cannot be read (it
  // changed, or went away); readable: false when this worker may not read it (WebKit, from
  // disk), and the page reads it itself.
  checked: [WORKER, ["id", "read", "readable"]],
  // The request is answered.
  done: [WORKER, ["id"]],
  // error: why the request (or, with a null id, every request) cannot be answered.
  failed: [WORKER, ["id", "error"]],
};

// The kinds by name, written out so that a search finds every use of each (a Node table checks
// that they are the kinds declared above, each once).
export const Message = Object.freeze({
  START: "start",
  CONVERT: "convert",
  PAGE_BYTES: "pageBytes",
  NOTES: "notes",
  RECONVERT: "reconvert",
  CHOOSE: "choose",
  CHECK: "check",
  ABORT: "abort",
  PROGRESS: "progress",
  NEED_BYTES: "needBytes",
  UNREADABLE: "unreadable",
  CONVERTED: "converted",
  FIGURES: "figures",
  REPORT: "report",
  NOTED: "noted",
  RECONVERTED: "reconverted",
  CHOSEN: "chosen",
  CHECKED: "checked",
  DONE: "done",
  FAILED: "failed",
});

// The kinds declared, for the table that checks Message against them.
export const declaredKinds = () => Object.keys(DECLARED);

function fieldsOf(kind) {
  if (!Object.hasOwn(DECLARED, kind)) throw new Error(`an unexpected message: ${kind}`);
  return DECLARED[kind][1];
}

function expectFields(kind, names) {
  const declared = fieldsOf(kind);
  const extra = names.filter((name) => !declared.includes(name));
  const missing = declared.filter((name) => !names.includes(name));
  if (extra.length > 0 || missing.length > 0) {
    throw new Error(
      `a ${kind} message ${extra.length > 0 ? `with ${extra.join(", ")}` : ""}` +
        `${extra.length > 0 && missing.length > 0 ? " and " : ""}` +
        `${missing.length > 0 ? `without ${missing.join(", ")}` : ""}`,
    );
  }
}

// A message of `kind` with `fields`, exactly those declared.
export function message(kind, fields) {
  expectFields(kind, Object.keys(fields));
  return { type: kind, ...fields };
}

// The fields of a message received, once its kind and its fields are found declared.
export function received({ type, ...fields }) {
  expectFields(type, Object.keys(fields));
  return fields;
}

// Whether `kind` is sent by the page (a request) rather than by a worker.
export function fromPage(kind) {
  fieldsOf(kind);
  return DECLARED[kind][0] === PAGE;
}
