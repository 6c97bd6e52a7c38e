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

  function workerScript() {
    workerUrl ??= URL.createObjectURL(new Blob([
      "var _scriptDir = undefined;\n",
      `var createTrelvox = ${createTrelvox.toString()};\n`,
      `(${trelvoxWorker.toString()})();\n`,
    ], { type: "text/javascript" }));
    return workerUrl;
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

  // One figure record, as the page draws it.
  function figureAt(view, at, labels) {
    const signedBytes = (from, count) =>
      Array.from({ length: count }, (_, k) => view.getInt8(at + from + k));
    return {
      name: new Uint8Array(view.buffer, view.byteOffset + at + NAME_AT, view.getUint16(at, true)),
      winamp: { bands: labels.winamp, decibels: signedBytes(DECIBELS_AT, WINAMP_ENTRIES),
                raw: Array.from({ length: WINAMP_ENTRIES },
                                (_, e) => view.getUint16(at + RAW_AT + 2 * e, true)) },
      quelmar: { bands: labels.quelmar, decibels: signedBytes(GAINS_AT, TARGET_ENTRIES) },
    };
  }

  // The figures of every run, numbered through: their count, and any stretch of them on demand.
  function figuresOf(blob, runs) {
    const spans = [];
    let count = 0;
    for (const run of runs) {
      if (run.figures > 0) spans.push({ first: count, count: run.figures, at: run.figuresAt });
      count += run.figures;
    }
    let labels = null;
    async function read(from, wanted) {
      if (spans.length === 0) return [];
      labels ??= labelsOf(new Uint8Array(
        await blob.slice(spans[0].at, spans[0].at + LABELS_SIZE).arrayBuffer()));
      const figures = [];
      const to = Math.min(count, from + wanted);
      for (const span of spans) {
        const start = Math.max(from, span.first);
        const end = Math.min(to, span.first + span.count);
        if (start >= end) continue;
        const offset = span.at + LABELS_SIZE + (start - span.first) * FIGURE_SIZE;
        const view = new DataView(await blob.slice(offset, offset + (end - start) * FIGURE_SIZE)
          .arrayBuffer());
        for (let k = 0; k < end - start; ++k) figures.push(figureAt(view, k * FIGURE_SIZE, labels));
      }
      return figures;
    }
    return { count, read };
  }

  const SIGNATURE = "Winamp EQ library file v1.1";

  // A stand-in, read by the page, for a file its worker cannot read: its bytes, or null when the
  // page cannot read it either. WebKit lets no worker of a page opened from disk read a Blob, not
  // even one the page made, so the bytes themselves go over. A file that is no library (a film
  // chosen by mistake) is refused by the program on its first bytes, so those stand in for all
  // of it.
  async function standIn(data, library) {
    try {
      if (library) {
        const start = new Uint8Array(await data.slice(0, SIGNATURE.length).arrayBuffer());
        if (new TextDecoder("latin1").decode(start) !== SIGNATURE) return start;
      }
      return new Uint8Array(await data.arrayBuffer());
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

  // Converts `libraries` ([{ name, data: File or Blob }], in the order given) into one EQ file
  // named `eqName`, after the content of `existing` ({ name, data } or null), as one run of the
  // program for each library would. `onProgress(k)` hears when library k begins. Gives
  // { result, cancel }: `result` resolves to what the runs left, `cancel()` ends the conversion
  // at once.
  function convert({ libraries, existing, eqName }, onProgress) {
    const worker = new Worker(workerScript());
    let settle = null;
    const result = new Promise((resolve, reject) => {
      settle = { resolve, reject };
    });
    worker.onmessage = ({ data: message }) => {
      if (message.kind === "progress") {
        onProgress(message.library);
        return;
      }
      if (message.kind === "stand-ins") {
        standIns(job, message).then((answer) => worker.postMessage(answer, [
          ...Object.values(answer.libraries), answer.existing,
        ].flatMap((bytes) => (bytes ? [bytes.buffer] : []))));
        return;
      }
      worker.terminate();
      if (message.kind === "done") {
        settle.resolve({ runs: message.runs, report: message.report, eq: message.eq,
                         figures: figuresOf(message.figures, message.runs) });
      } else if (message.kind === "unreadable") {
        settle.resolve({ unreadable: message.name });
      } else {
        settle.reject(new Error(message.error));
      }
    };
    worker.onerror = (event) => {
      worker.terminate();
      settle.reject(new Error(event.message || "the conversion failed"));
    };
    const job = { libraries, existing, eqName };
    worker.postMessage({ kind: "job", job });
    return {
      result,
      cancel() {
        worker.terminate();
        settle.reject(new DOMException("a newer conversion took over", "AbortError"));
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

  return { convert, eqFileName };
})();
