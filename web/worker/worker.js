// SPDX-License-Identifier: MIT
// The worker's side of the browser edition: it alone owns the program, from the compiled
// WebAssembly the page sends first (START), and answers the page's requests (protocol.js).
// Whatever goes wrong answers the request as FAILED, with the reason: nothing is left unsaid,
// and nothing waits for ever. A request the page abandons (ABORT) stops at its next step.
import * as choice from "../shared/choice.js";
import { eachPiece, ofFile } from "../shared/fingerprint.js";
import { Message, fromPage, message, received } from "../shared/protocol.js";
import { isReadFailure } from "../shared/unreadable.js";
import * as eqFile from "./eq_file.js";
import * as notes from "./notes.js";
import * as runs from "./runs.js";
import * as sinks from "./sinks.js";
import * as sources from "./sources.js";

// The type of the EQ file's Blobs: bytes of no kind a browser knows, so that none adds an
// extension to the name it is saved under (an EQ file named "run" stays "run", not "run.txt").
const EQ_TYPE = "application/octet-stream";

// The program's WebAssembly.Module, once START has brought it: every request waits for it.
let startProgram = null;
const compiled = new Promise((resolve) => {
  startProgram = resolve;
});

// The last conversion, which NOTES, RECONVERT and CHOOSE ask about: its job, what its runs did,
// the names of its presets and of the sections the EQ file held, and the presets renamed since;
// and the EQ file it made, which a choice of many pieces is copied from.
let last = null;
let eq = null; // { bytes, base }: what the runs appended, which begins at `base` in the EQ file
let chosenEq = null; // the chosen EQ file (a File) of the last conversion, for CHECK
const pageBytes = new Map(); // by request: resolves with the bytes the page read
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

// Each piece of `file`, read whole as it is now, to `add(bytes)`.
function streamed(file) {
  return (add) => eachPiece(file.stream(), add);
}

// Gives each library its source, and reads the EQ file the job starts from (eq_file.js: null
// when there is none, undefined when it cannot be read as it was chosen). Files this worker
// cannot read (WebKit lets no worker of a page opened from disk read them) are asked of the page.
async function readFiles(module, id, job) {
  const unreadable = job.libraries.flatMap((library, k) =>
    sources.readable(library.file) ? [] : [k],
  );
  const existingUnreadable = job.existing !== null && !sources.readable(job.existing.file);
  let given = { libraries: {}, existing: null };
  if (unreadable.length > 0 || existingUnreadable) {
    const answered = new Promise((resolve) => pageBytes.set(id, resolve));
    post(Message.NEED_BYTES, { id, libraries: unreadable, existing: existingUnreadable });
    given = await answered;
  }
  for (const [k, library] of job.libraries.entries()) {
    library.source =
      k in given.libraries
        ? sources.ofBytes(given.libraries[k], library.size)
        : sources.ofFile(library.file, library.size);
  }
  if (job.existing === null) return null;
  const { file, size } = job.existing;
  if (existingUnreadable && given.existing === null) return undefined;
  const read = existingUnreadable ? async (add) => add(given.existing) : streamed(file);
  return (await eqFile.read(module, size, read)) ?? undefined;
}

// Every column of the figures is handed over, not copied on the page's time: the worker keeps a
// copy of the names, for NOTES.
function transferOf(figures) {
  return ["names", "nameEnds", "raw", "decibels", "gains"].map((name) => figures[name].buffer);
}

async function convert(id, job, module) {
  performance.mark("convert");
  chosenEq = job.existing?.file ?? null;
  const existing = await readFiles(module, id, job);
  if (existing === undefined) {
    post(Message.UNREADABLE, { id, name: job.existing.name });
    return;
  }
  const converted = await runs.convert(module, job, existing, (library) => {
    post(Message.PROGRESS, { id, library });
  });
  performance.mark("eq-blob");
  const { appended } = converted;
  eq = {
    bytes: appended === null ? null : appended.bytes.subarray(0, appended.used),
    base: existing?.size ?? 0,
  };
  const blob = eq.bytes === null ? null : sinks.blobOf(eq.bytes, EQ_TYPE);
  converted.appended = null; // kept in eq
  const places = converted.places;
  performance.mark("eq-blob-made");
  post(
    Message.CONVERTED,
    {
      id,
      appended: blob,
      places,
      marks: marksTaken(),
      read: existing === null ? null : existing.fingerprint,
      runs: converted.runs.map(({ path, messages, sections, appended: grew }) => ({
        path,
        messages,
        sections,
        appended: grew,
      })),
    },
    [places.buffer],
  );
  performance.mark("figures");
  const figures = await runs.figures(module, job, converted);
  performance.mark("figures-made");
  last = {
    job,
    converted,
    presets: { bytes: figures.names.slice(), ends: figures.nameEnds.slice() },
    held: existing?.names ?? null,
    renamed: new Map(),
  };
  for (const library of job.libraries) library.source.release(); // the report reads them anew
  post(Message.FIGURES, { id, figures, marks: marksTaken() }, transferOf(figures));
  performance.mark("report");
  const { report, parts } = await runs.report(module, job, converted);
  performance.mark("report-made");
  post(Message.REPORT, { id, report, parts, marks: marksTaken() });
}

function noted(id, codepage) {
  const { already, also } = notes.of(last.presets, last.renamed, last.held, codepage);
  post(Message.NOTED, { id, already, also }, [already.buffer, also.buffer]);
}

// The first preset of each library of the last conversion, numbered from 0 across them.
function firstPresetOf(k) {
  return last.converted.runs.slice(0, k).reduce((count, ran) => count + ran.sections, 0);
}

async function reconvert(id, codepage, module, signal) {
  const job = { ...last.job, codepage };
  const results = await runs.reconvert(module, job, last.converted, signal);
  for (const [k, result] of Object.entries(results)) {
    result.first = firstPresetOf(Number(k));
    if (result.name !== null) last.renamed.set(result.first, result.name);
  }
  post(Message.RECONVERTED, { id, results });
}

// The EQ file of a choice of many pieces (choice.js), copied from the EQ file made.
function chosen(id, pieces) {
  performance.mark("choice");
  const made = choice.copied(pieces, eq.bytes, EQ_TYPE, eq.base);
  performance.mark("choice-made");
  post(Message.CHOSEN, { id, eq: made, marks: marksTaken() });
}

// The chosen EQ file of the last conversion as it reads now: its fingerprint, read whole on
// this worker's time, never the page's; null when it cannot be read.
async function checked(id, signal) {
  const file = chosenEq;
  if (!sources.readable(file)) {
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
  [Message.PAGE_BYTES]: ({ id, libraries, existing }) => {
    pageBytes.get(id)?.({ libraries, existing });
    pageBytes.delete(id);
  },
  [Message.NOTES]: ({ id, codepage }) => answer(id, () => noted(id, codepage)),
  [Message.RECONVERT]: ({ id, codepage }) =>
    answer(id, (module, signal) => reconvert(id, codepage, module, signal)),
  [Message.CHOOSE]: ({ id, pieces }) => answer(id, () => chosen(id, pieces)),
  [Message.CHECK]: ({ id }) => answer(id, (module, signal) => checked(id, signal)),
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
