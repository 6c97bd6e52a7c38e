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

// The fields of every kind, `id` among them for a request and its answers.
const DECLARED = {
  // ---- page to worker ----
  start: [PAGE, { module: "the program's compiled WebAssembly.Module; sent first, once" }],
  convert: [PAGE, {
    id: "the request",
    job: "{ libraries: [{ path, file, size }], existing: { name, file, size } or null, eqName, " +
         "codepage }: `path` names a library as the program is given it (a file's name, or its " +
         "path in a chosen folder); `size` is the size each file had when it was chosen",
  }],
  pageBytes: [PAGE, {
    id: "the CONVERT request that asked with NEED_BYTES",
    libraries: "{ [k]: the bytes of library k (a Uint8Array), or null where the page could not " +
               "read them either }",
    existing: "the bytes of the EQ file, or null",
  }],
  notes: [PAGE, { id: "the request", codepage: "the code page to compare names in" }],
  reconvert: [PAGE, { id: "the request", codepage: "the code page of the names" }],
  choose: [PAGE, { id: "the request", pieces: "{ ranges, sections } of choice.js" }],
  abort: [PAGE, { id: "the request no longer wanted" }],
  // ---- worker to page ----
  progress: [WORKER, { id: "the CONVERT request", library: "k: library k of the job begins" }],
  needBytes: [WORKER, {
    id: "the CONVERT request",
    libraries: "[k]: the libraries this worker cannot read (WebKit, from disk)",
    existing: "whether it cannot read the EQ file either",
  }],
  unreadable: [WORKER, { id: "the CONVERT request", name: "the EQ file that could not be read" }],
  converted: [WORKER, {
    id: "the CONVERT request",
    eq: "the EQ file (a Blob), or null when none was made",
    places: "the begin and end of each section in it (a Float64Array)",
    runs: "[{ path, messages, sections, appended }] per run: the path the program was given, " +
          "each message it gave (bytes, whole), its count of sections, whether the EQ file grew",
    marks: "the worker's performance marks: [name, time since the epoch, detail]",
  }],
  figures: [WORKER, {
    id: "the CONVERT request",
    figures: "{ labels: { winamp, quelmar }, nameEnds, names, raw, decibels, gains } " +
             "(web/figures.cc): per preset that got a section, its name (bytes, one after the " +
             "other, with where each ends), its raw levels, their decibels and its gains",
    marks: "as CONVERTED's",
  }],
  report: [WORKER, {
    id: "the CONVERT request",
    report: "what the runs printed (a Blob)",
    parts: "[begin, end] of each run's part of it",
    marks: "as CONVERTED's",
  }],
  noted: [WORKER, {
    id: "the NOTES request",
    already: "per preset, 1 when the EQ file held its name already (a Uint8Array)",
    also: "per preset, the first earlier preset of its name, from 1, or 0 (an Int32Array)",
  }],
  reconverted: [WORKER, {
    id: "the RECONVERT request",
    results: "{ [k]: { section, report, name } } per library converted anew: its section " +
             "(bytes), its part of the report (a Blob) and its preset's name (bytes, or null)",
  }],
  chosen: [WORKER, { id: "the CHOOSE request", eq: "the EQ file of the choice (a Blob)",
                     marks: "as CONVERTED's" }],
  done: [WORKER, { id: "the request, answered" }],
  failed: [WORKER, { id: "the request, or null for all of them", error: "why" }],
};

// The kinds by name: Message.CONVERT is "convert", and so on.
export const Message = Object.freeze(Object.fromEntries(Object.keys(DECLARED).map((kind) =>
  [kind.replace(/[A-Z]/g, (letter) => `_${letter}`).toUpperCase(), kind])));

function fieldsOf(kind) {
  if (!Object.hasOwn(DECLARED, kind)) throw new Error(`an unexpected message: ${kind}`);
  return Object.keys(DECLARED[kind][1]);
}

function expectFields(kind, names) {
  const declared = fieldsOf(kind);
  const extra = names.filter((name) => !declared.includes(name));
  const missing = declared.filter((name) => !names.includes(name));
  if (extra.length > 0 || missing.length > 0) {
    throw new Error(`a ${kind} message ${extra.length > 0 ? `with ${extra.join(", ")}` : ""}` +
                    `${extra.length > 0 && missing.length > 0 ? " and " : ""}` +
                    `${missing.length > 0 ? `without ${missing.join(", ")}` : ""}`);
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
