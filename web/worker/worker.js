// SPDX-License-Identifier: MIT
// The worker's side of the browser edition: it alone owns the program, from the compiled
// WebAssembly the page sends first (START), and answers the page's requests (protocol.js).
// Whatever goes wrong answers the request as FAILED, with the reason: nothing is left unsaid,
// and nothing waits for ever. A request the page abandons (ABORT) stops at its next step.
//
// A conversion reads each library a piece at a time as the program converts it, and another
// worker reads the EQ file beside it (READ_EQ), whose names and fingerprint the page hands on
// (HELD); it keeps what the runs made (the sections the EQ file gained, their places,
// what each run printed, the presets' names and levels) and makes of it what the page asks for
// later: the figures, the notes, a part of the report or all of it, the EQ file of a choice.
import * as choice from "../shared/choice.js";
import { ofFile } from "../shared/fingerprint.js";
import { Message, fromPage, message, received } from "../shared/protocol.js";
import { isReadFailure } from "../shared/unreadable.js";
import * as eqFile from "./eq_file.js";
import { figuresOf, presetsOf } from "./figures.js";
import { mayTakeItsName } from "./library.js";
import * as notes from "./notes.js";
import * as pages from "./page_pieces.js";
import { readable } from "./pieces.js";
import { isChange, reading } from "./reading.js";
import * as report from "./report.js";
import * as runs from "./runs.js";

// The type of the EQ file's Blobs: bytes of no kind a browser knows, so that none adds an
// extension to the name it is saved under (an EQ file named "run" stays "run", not "run.txt").
const EQ_TYPE = "application/octet-stream";

// The program's WebAssembly.Module, once START has brought it: every request waits for it.
let startProgram = null;
const compiled = new Promise((resolve) => {
  startProgram = resolve;
});

// The last conversion, which the later requests ask about: its job, what its runs made, and
// what a new code page renamed since (names and sections by preset, what runs printed by run).
let last = null;
const running = new Map(); // by request: the AbortController of its work

function post(kind, fields, transfer = []) {
  postMessage(message(kind, fields), transfer);
}

// The worker's performance marks, handed to the page with the next answer that carries them, in
// time since the epoch: the page and the worker count from different origins.
function marksTaken() {
  const marks = performance
    .getEntriesByType("mark")
    .map(({ name, startTime, detail }) => [name, performance.timeOrigin + startTime, detail]);
  performance.clearMarks();
  return marks;
}

// How this worker reads `file` (library `library`, or null for the EQ file) for request `id`.
function readerOf(id, file, library) {
  return pages.readerOf(id, file, library, (fields) => post(Message.NEED_PIECE, fields));
}

// The EQ file of the job as it is now: the edges the runs need, read first, and what its whole
// read gives of it (eq_file.js), which another worker reads beside the runs (HELD brings it), or
// null when there is none; undefined for its edges where it cannot be read as it was chosen.
async function eqFileOf(id, job) {
  if (job.existing === null) return null;
  const { file, size } = job.existing;
  const edges = await eqFile.edges(size, readerOf(id, file, null));
  if (edges === null) return undefined;
  return { edges, whole: heldEqFile().promise.then((held) => eqFile.matching(held, edges)) };
}

// The chosen EQ file as another worker read it whole (READ_EQ), which the page hands this one
// (HELD): { promise, resolve }, made by whichever of the conversion and HELD comes first.
let heldEq = null;
function heldEqFile() {
  if (heldEq === null) {
    heldEq = {};
    heldEq.promise = new Promise((resolve) => {
      heldEq.resolve = resolve;
    });
  }
  return heldEq;
}

// Reads the EQ file `existing` ({ name, file, size }) whole, for the worker that converts into
// it: what eq_file.whole gives, or null.
async function readEq(id, { file, size }, module) {
  performance.mark("eq-file");
  const held = await eqFile.whole(module, eqFile.readingAll(file, size, readerOf(id, file, null)));
  performance.mark("eq-file-read");
  const transfer = held === null ? [] : [held.names.names.buffer, held.names.ends.buffer];
  post(Message.EQ_READ, { id, held, marks: marksTaken() }, transfer);
}

async function convert(id, job, module) {
  performance.mark("convert");
  const eq = await eqFileOf(id, job);
  if (eq === undefined) {
    post(Message.UNREADABLE, { id, name: job.existing.name });
    return;
  }
  const readings = job.libraries.map((library, k) =>
    reading(library, {
      read: readerOf(id, library.file, k),
      expected: job.expected?.[k] ?? null,
      whole: readable(library.file),
    }),
  );
  let converted = null;
  try {
    converted = await runs.convert(module, job, eq?.edges ?? null, {
      piecesOf: (k) => ({
        pieces: readings[k].pieces,
        ended: async (given) => readings[k].fingerprint(given),
      }),
      onProgress: (library) => post(Message.PROGRESS, { id, library }),
    });
  } catch (error) {
    if (!isChange(error)) throw error;
    post(Message.CHANGED, { id, name: error.path });
    return;
  }
  const held = eq === null ? null : await eq.whole;
  if (held === null && job.existing !== null) {
    post(Message.UNREADABLE, { id, name: job.existing.name });
    return;
  }
  performance.mark("eq-file-held");
  const presets = presetsOf(converted.noted);
  const places = new Float64Array(converted.noted.places.joined().buffer);
  // What each run printed, and its presets: the report is made of them when it is shown.
  const ran = converted.runs;
  const appended = converted.appended;
  last = {
    job,
    converted,
    runs: ran,
    presets,
    places,
    eq:
      appended === null
        ? null
        : { bytes: appended.bytes.subarray(0, appended.used), base: job.existing?.size ?? 0 },
    held: held?.names ?? null,
    renamed: new Map(),
    sections: new Map(),
  };
  post(Message.CONVERTED, {
    id,
    made: appended !== null,
    presets: presets.count,
    reportParts: report.partCount(presets.count),
    read: held?.fingerprint ?? null,
    runs: ran.map(runs.summaryOf),
    marks: marksTaken(),
  });
  performance.mark("figures");
  const figures = await figuresOf(module, presets);
  performance.mark("figures-made");
  post(Message.FIGURES, { id, figures, marks: marksTaken() }, transferOf(figures));
}

// Every column of the figures is handed over, not copied on the page's time: the worker keeps
// the presets' own names and levels.
function transferOf(figures) {
  return ["names", "nameEnds", "levels", "gains"].map((name) => figures[name].buffer);
}

function noted(id, codepage) {
  const { already, also, alreadyCount } = notes.of(last.presets, last.renamed, last.held, codepage);
  post(Message.NOTED, { id, already, also, alreadyCount }, [already.buffer, also.buffer]);
}

// Converts anew, under `codepage`, each library whose lone preset may take its file's name in
// it, read again and checked as a later conversion reads it: its preset's name, its section and
// what its run printed take the place of the first run's.
async function reconvert(id, codepage, module, signal) {
  const job = { ...last.job, codepage };
  const results = {};
  for (const [k, library] of job.libraries.entries()) {
    signal.throwIfAborted();
    if (!mayTakeItsName(library.path, library.size)) continue;
    const read = reading(library, {
      read: readerOf(id, library.file, k),
      expected: last.converted.runs[k].read,
      whole: readable(library.file),
    });
    let made = null;
    try {
      made = await runs.reconvert(module, job, last.converted, k, read.pieces);
    } catch (error) {
      if (!isChange(error)) throw error;
      post(Message.CHANGED, { id, name: error.path });
      return;
    }
    const run = last.runs[k];
    run.printed = made.printed;
    run.bannerEnd = made.bannerEnd;
    results[k] = { name: made.name, first: run.first };
    if (made.name !== null && run.sections === 1) {
      last.renamed.set(run.first, made.name);
      last.sections.set(run.first, made.section);
    }
  }
  post(Message.RECONVERTED, { id, results });
}

// What the last conversion appended, for the choice `chosen` (1 or 0 per preset, or null for
// every one): its sections copied out of the EQ file made, those made under another code page
// in their places, as a Blob the page puts after the chosen EQ file's own content.
function chosenEq(id, chosen) {
  performance.mark("choice");
  const count = last.places.length / 2;
  const state =
    chosen === null ? choice.all(count) : { chosen, count: chosen.reduce((n, c) => n + c, 0) };
  const pieces = choice.pieces(state, last.places, last.sections);
  const made = choice.copied(pieces, last.eq.bytes, EQ_TYPE, last.eq.base);
  performance.mark("choice-made");
  post(Message.CHOSEN, { id, eq: made, marks: marksTaken() });
}

// The chosen EQ file of the last conversion as it reads now: its fingerprint, read whole on
// this worker's time, never the page's; null when it cannot be read.
async function checked(id, signal) {
  const { file } = last.job.existing;
  if (!readable(file)) {
    post(Message.CHECKED, { id, read: null, readable: false });
    return;
  }
  let read = null;
  try {
    read = await ofFile(file, signal);
  } catch (error) {
    if (signal.aborted || !isReadFailure(error)) throw error;
  }
  post(Message.CHECKED, { id, read, readable: true });
}

// The report as the last conversion's presets stand (report.js takes its runs, presets and the
// names given anew).
async function reportPart(id, part, module) {
  const bytes = await report.part(module, last, part);
  post(Message.REPORTED, { id, bytes }, [bytes.buffer]);
}

async function reportFile(id, module) {
  post(Message.REPORT_MADE, { id, report: await report.whole(module, last) });
}

// Runs a request's work once the program has come, and answers it DONE, or FAILED with the
// reason. `work(module, signal)`: ABORT aborts `signal`.
function answer(id, work) {
  const controller = new AbortController();
  running.set(id, controller);
  compiled
    .then((module) => work(module, controller.signal))
    .then(
      () => post(Message.DONE, { id }),
      (error) => post(Message.FAILED, { id, error: error?.message ?? String(error) }),
    )
    .finally(() => running.delete(id));
}

// What each request does.
const requests = {
  [Message.START]: ({ module }) => startProgram(module),
  [Message.CONVERT]: ({ id, job }) => answer(id, (module) => convert(id, job, module)),
  [Message.READ_EQ]: ({ id, existing }) => answer(id, (module) => readEq(id, existing, module)),
  [Message.HELD]: ({ id, held }) => answer(id, () => heldEqFile().resolve(held)),
  [Message.PAGE_PIECE]: ({ piece, bytes }) => pages.pieceCame(piece, bytes),
  [Message.NOTES]: ({ id, codepage }) => answer(id, () => noted(id, codepage)),
  [Message.RECONVERT]: ({ id, codepage }) =>
    answer(id, (module, signal) => reconvert(id, codepage, module, signal)),
  [Message.CHOOSE]: ({ id, chosen }) => answer(id, () => chosenEq(id, chosen)),
  [Message.CHECK]: ({ id }) => answer(id, (module, signal) => checked(id, signal)),
  [Message.REPORT_PART]: ({ id, part }) => answer(id, (module) => reportPart(id, part, module)),
  [Message.REPORT_FILE]: ({ id }) => answer(id, (module) => reportFile(id, module)),
  [Message.ABORT]: ({ id }) =>
    running.get(id)?.abort(new DOMException("the page no longer wants it", "AbortError")),
};

self.onmessage = ({ data }) => {
  try {
    const fields = received(data);
    if (!fromPage(data.type)) throw new Error(`an unexpected message: ${data.type}`);
    requests[data.type](fields);
  } catch (error) {
    post(Message.FAILED, { id: data?.id ?? null, error: error.message });
  }
};

// A message that cannot be read, or an error no request caught, fails every request: the page
// ends this worker and says why.
self.onmessageerror = () => {
  post(Message.FAILED, { id: null, error: "a message to the worker could not be read" });
};
self.onunhandledrejection = (event) => {
  post(Message.FAILED, { id: null, error: String(event.reason?.message ?? event.reason) });
};
