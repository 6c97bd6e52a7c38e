// SPDX-License-Identifier: MIT
// The page's one bridge to the program. The program runs in a worker of its own (worker.js), so
// the page's thread only shows results and never waits on a run; the page asks for a conversion
// and gets back the report, the EQ file and the figures of the charts, each a Blob it reads a
// piece at a time. A conversion that is no longer wanted is ended by ending its worker.
"use strict";

const bridge = (() => {
  // The layout of the figures that trelvox_figures writes (web/figures.cc): the labels of the
  // report's two tables, then one record a preset.
  const WINAMP_LABEL_SIZE = 6;
  const WINAMP_ENTRIES = 11;
  const TARGET_LABEL_SIZE = 7;
  const TARGET_ENTRIES = 17;
  const LABELS_SIZE = WINAMP_ENTRIES * WINAMP_LABEL_SIZE + TARGET_ENTRIES * TARGET_LABEL_SIZE;
  const NAME_FIELD = 256;
  const NAME_AT = 2;
  const RAW_AT = NAME_AT + NAME_FIELD;
  const DECIBELS_AT = RAW_AT + 2 * WINAMP_ENTRIES;
  const GAINS_AT = DECIBELS_AT + WINAMP_ENTRIES;
  const FIGURE_SIZE = GAINS_AT + TARGET_ENTRIES;

  // The worker's script: the program and the worker's function, from the scripts of this page,
  // so that it needs no request of its own (a file:// page may make none). The program's script
  // sets _scriptDir around the function it makes; here it has none.
  let workerUrl = null;
  let builderUrl = null;

  function workerScript() {
    workerUrl ??= URL.createObjectURL(new Blob([
      "var _scriptDir = undefined;\n",
      `var createTrelvox = ${createTrelvox.toString()};\n`,
      `(${trelvoxWorker.toString()})();\n`,
    ], { type: "text/javascript" }));
    return workerUrl;
  }

  function builderScript() {
    builderUrl ??= URL.createObjectURL(new Blob([`(${trelvoxBuilder.toString()})();\n`],
                                                { type: "text/javascript" }));
    return builderUrl;
  }

  // A worker for the program, and its helper that makes the Blobs of its results, joined by a
  // port. The helper is made here, not by the worker: a worker that makes one of its own may
  // wait for it for ever (Firefox). The helper hands each Blob it makes to this page, and the
  // worker names it by its number: a Blob passed on through the port reads many times slower in
  // Firefox. The two end together, and a helper that fails is a failed worker.
  const helpers = new WeakMap();  // of each worker: its helper, and blobOf(what it names)

  function startWorker() {
    const worker = new Worker(workerScript());
    const builder = new Worker(builderScript());
    const channel = new MessageChannel();
    builder.postMessage({ port: channel.port1 }, [channel.port1]);
    worker.postMessage({ kind: "builder", port: channel.port2 }, [channel.port2]);
    builder.onerror = (event) => {
      worker.dispatchEvent(new ErrorEvent("error", {
        message: `could not keep the result: ${event.message || "its worker ended"}` }));
    };
    const made = new Map();  // Blobs not yet asked for, by number
    const asked = new Map();  // what waits for a Blob not yet made, by number
    builder.onmessage = ({ data: { id, blob } }) => {
      if (asked.has(id)) {
        asked.get(id)(blob);
        asked.delete(id);
      } else {
        made.set(id, blob);
      }
    };
    // A Blob, null, or { blob: number } for the helper's Blob of that number.
    const blobOf = async (named) => {
      if (named === null || named instanceof Blob) return named;
      const id = named.blob;
      if (!made.has(id)) return new Promise((resolve) => asked.set(id, resolve));
      const blob = made.get(id);
      made.delete(id);
      return blob;
    };
    helpers.set(worker, { builder, blobOf });
    return worker;
  }

  function endWorker(worker) {
    worker.terminate();
    helpers.get(worker)?.builder.terminate();
  }

  // The labels of the report's two tables, each with the frequency it names (null: the preamp).
  function bandsOf(text, count, size) {
    return Array.from({ length: count }, (_, k) => {
      const label = text.slice(k * size, (k + 1) * size).trim();
      const frequency = /^(\d+(?:\.\d+)?) (k?)Hz$/.exec(label);
      return { label, hertz: frequency ? Number(frequency[1]) * (frequency[2] ? 1000 : 1) : null };
    });
  }

  function labelsOf(bytes) {
    const text = new TextDecoder("ascii").decode(bytes);
    return { winamp: bandsOf(text, WINAMP_ENTRIES, WINAMP_LABEL_SIZE),
             quelmar: bandsOf(text.slice(WINAMP_ENTRIES * WINAMP_LABEL_SIZE), TARGET_ENTRIES,
                              TARGET_LABEL_SIZE) };
  }

  // One figure record, as the page draws it: its name at once, its tables when first asked for
  // (thousands of figures are read at a time, and few of them drawn soon).
  function figureAt(view, at, labels) {
    const signedBytes = (from, count) =>
      Array.from({ length: count }, (_, k) => view.getInt8(at + from + k));
    let winamp = null;
    let quelmar = null;
    return {
      name: new Uint8Array(view.buffer, view.byteOffset + at + NAME_AT, view.getUint16(at, true)),
      get winamp() {
        winamp ??= { bands: labels.winamp, decibels: signedBytes(DECIBELS_AT, WINAMP_ENTRIES),
                     raw: Array.from({ length: WINAMP_ENTRIES },
                                     (_, e) => view.getUint16(at + RAW_AT + 2 * e, true)) };
        return winamp;
      },
      get quelmar() {
        quelmar ??= { bands: labels.quelmar, decibels: signedBytes(GAINS_AT, TARGET_ENTRIES) };
        return quelmar;
      },
    };
  }

  // The figures of every run, numbered through: their count, any stretch of them on demand as
  // { length, at(k) }, and how many each run appended.
  function figuresOf(blob, runs) {
    const spans = [];
    let count = 0;
    for (const run of runs) {
      if (run.figures > 0) spans.push({ first: count, count: run.figures, at: run.figuresAt });
      count += run.figures;
    }
    let labels = null;
    async function read(from, wanted) {
      const pieces = [];  // [first figure of the piece, its records]
      const to = Math.min(count, from + wanted);
      for (const span of spans) {
        const start = Math.max(from, span.first);
        const end = Math.min(to, span.first + span.count);
        if (start >= end) continue;
        const offset = span.at + LABELS_SIZE + (start - span.first) * FIGURE_SIZE;
        pieces.push([start, new DataView(
          await blob.slice(offset, offset + (end - start) * FIGURE_SIZE).arrayBuffer())]);
      }
      if (spans.length > 0) {
        labels ??= labelsOf(new Uint8Array(
          await blob.slice(spans[0].at, spans[0].at + LABELS_SIZE).arrayBuffer()));
      }
      return {
        length: Math.max(0, to - from),
        at(k) {
          const [start, view] = pieces.findLast(([first]) => first <= from + k);
          return figureAt(view, (from + k - start) * FIGURE_SIZE, labels);
        },
      };
    }
    return { count, read, perRun: runs.map((run) => run.figures) };
  }

  const SIGNATURE = "Winamp EQ library file v1.1";

  // A stand-in, read by the page, for a file its worker cannot read: its bytes, or null when the
  // page cannot read it either. WebKit lets no worker of a page opened from disk read a Blob, not
  // even one the page made, so the bytes themselves go over. A file that is no library (a film
  // chosen by mistake) is refused by the program on its first bytes, so those stand in for all
  // of it.
  async function standIn(data, library) {
    // A chosen file keeps the size it had when chosen: fewer bytes are bytes that could not be
    // read (WebKit reads a removed file as empty).
    const whole = async (blob) => {
      const bytes = new Uint8Array(await blob.arrayBuffer());
      return bytes.length === blob.size ? bytes : null;
    };
    try {
      if (library) {
        const start = await whole(data.slice(0, SIGNATURE.length));
        if (start === null || new TextDecoder("latin1").decode(start) !== SIGNATURE) return start;
      }
      return await whole(data);
    } catch {
      return null;
    }
  }

  async function standIns(job, wanted) {
    const libraries = {};
    for (const k of wanted.libraries) libraries[k] = await standIn(job.libraries[k].data, true);
    const existing = wanted.existing ? await standIn(job.existing.data, false) : undefined;
    return { kind: "stand-ins", libraries, existing };
  }

  // A worker that waits for a job, its program compiled: made ahead, so that a conversion
  // starts at once, and kept after a job for the next one.
  let idle = null;

  function takeWorker() {
    const worker = idle ?? startWorker();
    idle = null;
    return worker;
  }

  // A worker that fails while it waits (its program could not be compiled, say) would take a
  // job and never answer: it is dropped, and the next job gets a fresh one.
  function keepIdle(worker) {
    idle = worker;
    worker.onmessage = null;
    worker.onerror = () => {
      endWorker(worker);
      if (idle === worker) idle = null;
    };
  }

  function readyWorker() {
    if (idle === null) keepIdle(startWorker());
  }

  // Converts `libraries` ([{ name, data: File or Blob }], in the order given) into one EQ file
  // named `eqName`, after the content of `existing` ({ name, data } or null), as one run of the
  // program for each library would. `onProgress(k)` hears when library k begins. Gives
  // { names, ready, report, figures, cancel }: `names` resolves to the section names the EQ
  // file held (a Blob of records, see web/sections.cc; null without an EQ file), `ready` to the
  // runs' messages and the EQ file ({ runs, eq }, or { unreadable: name } for an EQ file that
  // cannot be read), `report` then to what they printed ({ blob, size }), `figures` to the
  // figures of the presets they appended, and `cancel()` ends the conversion at once. Without
  // `figures` (true unless given), neither the names nor the figures are read.
  function convert({ libraries, existing, eqName, figures: wanted = true }, onProgress) {
    const worker = takeWorker();
    // Each library's size is taken now, as it is chosen: a file that changes or goes away
    // afterwards then reads short, which the worker counts as a read that failed. (WebKit takes
    // a file's size only when first asked, and a file gone by then is empty.)
    const job = { libraries: libraries.map(({ name, data }) => ({ name, data, size: data.size })),
                  existing, eqName, figures: wanted, sections: wanted };
    const settled = {};
    const promised = (name) => new Promise((resolve, reject) => {
      settled[name] = { resolve, reject };
    });
    const names = promised("names");
    const ready = promised("ready");
    const report = promised("report");
    const figures = promised("figures");
    // A conversion that ends early rejects them all; the caller awaits some of them.
    for (const promise of [names, ready, report, figures]) promise.catch(() => {});
    const fail = (error) => {
      for (const name of ["names", "ready", "report", "figures"]) settled[name].reject(error);
    };
    // The worker waits for the next job once this one is done, unless another waits already.
    // Until its last message, it is this conversion's alone.
    let finished = false;
    const release = () => {
      finished = true;
      if (idle === null) {
        keepIdle(worker);
      } else {
        endWorker(worker);
      }
    };
    // Messages are taken in order, each once the Blobs it names are there.
    const { blobOf } = helpers.get(worker);
    let taken = Promise.resolve();
    worker.onmessage = ({ data: message }) => {
      taken = taken.then(() => take(message));
    };
    const take = async (message) => {
      switch (message.kind) {
        case "progress":
          onProgress(message.library);
          break;
        case "stand-ins":
          standIns(job, message).then((answer) => worker.postMessage(answer, [
            ...Object.values(answer.libraries), answer.existing,
          ].flatMap((bytes) => (bytes ? [bytes.buffer] : []))));
          break;
        case "unreadable":
          settled.names.resolve(null);
          settled.ready.resolve({ unreadable: message.name });
          settled.report.resolve({ blob: new Blob([]), size: 0 });
          settled.figures.resolve(figuresOf(null, []));
          break;
        case "names":
          settled.names.resolve(await blobOf(message.names));
          break;
        case "ready":
          settled.names.resolve(null);  // when there were none, no earlier message said so
          settled.ready.resolve({ runs: message.runs, eq: await blobOf(message.eq) });
          break;
        case "report":
          settled.report.resolve({ blob: await blobOf(message.report.blob),
                                   size: message.report.size });
          break;
        case "figures":
          settled.figures.resolve(figuresOf(await blobOf(message.figures), message.runs));
          break;
        case "done":  // the last message of a job
          release();
          break;
        default:
          finished = true;
          endWorker(worker);
          readyWorker();
          fail(new Error(message.error));
      }
    };
    worker.onerror = (event) => {
      finished = true;
      endWorker(worker);
      readyWorker();
      fail(new Error(event.message || "the conversion failed"));
    };
    worker.postMessage({ kind: "job", job });
    return {
      names,
      ready,
      report,
      figures,
      cancel() {
        if (finished) return;
        finished = true;
        endWorker(worker);
        readyWorker();
        fail(new DOMException("a newer conversion took over", "AbortError"));
      },
    };
  }

  // The EQ file is named after the user's own, or else after the first library, with ".eq".
  function eqFileName(firstLibrary, existing) {
    if (existing) return existing.name;
    const dot = firstLibrary.lastIndexOf(".");
    const name = (dot > 0 ? firstLibrary.slice(0, dot) : firstLibrary) + ".eq";
    return name === firstLibrary ? name + ".eq" : name;
  }

  readyWorker();
  return { convert, eqFileName };
})();
