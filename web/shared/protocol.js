// SPDX-License-Identifier: MIT
// Every message between the page and the workers that run the program, declared once: its kind,
// and each of its fields with what it carries. Both sides make their messages with `message()`,
// which refuses a field that is not declared or one that is missing, and read them with
// `received()`, which refuses an unknown kind or fields other than those declared: a message
// cannot carry what this table does not say.
//
// A request carries an `id`, which every answer to it repeats; DONE or FAILED ends it. A worker
// serves the requests of one conversion: CONVERT first, HELD once the chosen EQ file was read
// whole, then NOTES, RECONVERT, CHOOSE, CHECK, REPORT_PART and REPORT_FILE, which ask about what
// the conversion made. Another worker reads the chosen EQ file whole beside it (READ_EQ), and the
// page hands what it read on. ABORT ends a request the page no longer wants: the worker stops its
// work at the next step, and answers to it are dropped.

// Who sends each kind.
const PAGE = "page";
const WORKER = "worker";

// The fields of every kind, `id` among them for a request and its answers, with what each carries.
const DECLARED = {
  // ---- page to worker ----
  // module: the program's compiled WebAssembly.Module; sent first, once.
  start: [PAGE, ["module"]],
  // job: { libraries: [{ path, file, size }], existing: { name, file, size } or null, eqName,
  // codepage, expected }: `path` names a library as the program is given it (a file's name, or its
  // path in a chosen folder); `size` is the size each file had when it was chosen (an EQ file
  // that no longer has it changed since, and is not converted); `expected`, at a later conversion
  // of the same choice, the fingerprint of each library as the first read it (each run's `read`),
  // or null.
  convert: [PAGE, ["id", "job"]],
  // existing: the chosen EQ file, { name, file, size } as in the job, to read whole.
  readEq: [PAGE, ["id", "existing"]],
  // held: what EQ_READ gave of the job's EQ file, for the conversion.
  held: [PAGE, ["id", "held"]],
  // The bytes of piece `piece` a NEED_PIECE asked for (a Uint8Array), or null where the page
  // could not read them either.
  pagePiece: [PAGE, ["id", "piece", "bytes"]],
  // codepage: the code page to compare the names of the last conversion in.
  notes: [PAGE, ["id", "codepage"]],
  // codepage: the code page in which the lone presets of the last conversion take their names.
  reconvert: [PAGE, ["id", "codepage"]],
  // chosen: 1 or 0 per preset of the last conversion (a Uint8Array), or null for every one: the
  // EQ file of that choice, made as the download is pressed.
  choose: [PAGE, ["id", "chosen"]],
  // The chosen EQ file of the last conversion, read whole as it is now, to know it again.
  check: [PAGE, ["id"]],
  // part: the part of the report to show, from 0.
  reportPart: [PAGE, ["id", "part"]],
  // The whole report, as its download is pressed.
  reportFile: [PAGE, ["id"]],
  // id: a request the page no longer wants.
  abort: [PAGE, ["id"]],
  // ---- worker to page ----
  // library: k, library k of the job begins.
  progress: [WORKER, ["id", "library"]],
  // The bytes from `from` to `to` of library `library` (k; null: the EQ file), which this worker
  // cannot read (WebKit, from disk): piece `piece`, which PAGE_PIECE answers.
  needPiece: [WORKER, ["id", "piece", "library", "from", "to"]],
  // name: the EQ file, which could not be read as it was chosen.
  unreadable: [WORKER, ["id", "name"]],
  // name: a library that changed since it was chosen, read again at a later conversion.
  changed: [WORKER, ["id", "name"]],
  // made: whether an EQ file was made (or the chosen one kept) at all; presets: how many the runs
  // converted; reportParts: how many parts the report comes in; read: the fingerprint ({ size,
  // hash }, fingerprint.js) of the chosen EQ file as the conversion read it, or null; runs:
  // [{ path, messages, sections, appended, isLibrary, read }] per run, the path the program was
  // given, each message it gave (bytes, whole), its count of sections, whether the EQ file grew,
  // whether the file was a library, and the fingerprint of the library as the run read it
  // (reading.js); marks: the worker's performance marks, [name, time since the epoch, detail].
  converted: [WORKER, ["id", "made", "presets", "reportParts", "read", "runs", "marks"]],
  // figures: { labels: { winamp, quelmar }, scales: { raw, decibels }, nameEnds, names, levels,
  // gains } (web/worker/figures.js): the figures the report shows of each level byte, and per
  // preset that got a section, its name (bytes, one after the other, with where each ends), its
  // level bytes and its gains.
  figures: [WORKER, ["id", "figures", "marks"]],
  // Per preset: already, 1 when the EQ file held its name already (a Uint8Array); also, the
  // first earlier preset of its name, from 1, or 0 (an Int32Array); alreadyCount, how many
  // presets the EQ file held already.
  noted: [WORKER, ["id", "already", "also", "alreadyCount"]],
  // results: { [k]: { name, first } } per library converted anew: its preset's name (bytes, or
  // null) and the number of its first preset among all the conversion's.
  reconverted: [WORKER, ["id", "results"]],
  // eq: what the runs appended, for the choice (a Blob), to come after the chosen EQ file.
  chosen: [WORKER, ["id", "eq", "marks"]],
  // read: the fingerprint of the EQ file as it reads now, or null when it cannot be read (it
  // changed, or went away); readable: false when this worker may not read it (WebKit, from
  // disk), and the page reads it itself.
  checked: [WORKER, ["id", "read", "readable"]],
  // held: the EQ file READ_EQ asked for, as it read whole: { size, start, last, fingerprint,
  // names: { names, ends } } (web/worker/eq_file.js), its size, first bytes and last byte, its
  // fingerprint and the names of its sections; or null where it could not be read.
  eqRead: [WORKER, ["id", "held", "marks"]],
  // bytes: the part of the report asked for (a Uint8Array), as the program prints it.
  reported: [WORKER, ["id", "bytes"]],
  // report: the whole report (a Blob).
  reportMade: [WORKER, ["id", "report"]],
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
  READ_EQ: "readEq",
  HELD: "held",
  PAGE_PIECE: "pagePiece",
  NOTES: "notes",
  RECONVERT: "reconvert",
  CHOOSE: "choose",
  CHECK: "check",
  REPORT_PART: "reportPart",
  REPORT_FILE: "reportFile",
  ABORT: "abort",
  PROGRESS: "progress",
  NEED_PIECE: "needPiece",
  UNREADABLE: "unreadable",
  CHANGED: "changed",
  CONVERTED: "converted",
  FIGURES: "figures",
  NOTED: "noted",
  RECONVERTED: "reconverted",
  CHOSEN: "chosen",
  CHECKED: "checked",
  EQ_READ: "eqRead",
  REPORTED: "reported",
  REPORT_MADE: "reportMade",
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
