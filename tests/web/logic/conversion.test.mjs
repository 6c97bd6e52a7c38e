// SPDX-License-Identifier: MIT
// web/page/conversion.js: a conversion's answers to their handlers, the requests it asks the same
// worker, and the pieces of files the page reads for a worker that cannot.
import assert from "node:assert/strict";
import { test } from "node:test";
import { fakeWorker, settled, tick } from "./fake_worker.mjs";
import * as conversion from "../../../web/page/conversion.js";
import { channel } from "../../../web/page/pool.js";
import { Message } from "../../../web/shared/protocol.js";

const HANDLERS = ["progress", "unreadable", "changed", "converted", "figures"];
const ignoring = () => Object.fromEntries(HANDLERS.map((name) => [name, () => {}]));

test("a conversion hands each answer to its own handler, and names one it does not expect", async () => {
  const worker = fakeWorker();
  const heard = [];
  const on = Object.fromEntries(
    HANDLERS.map((name) => [name, (value) => heard.push([name, value])]),
  );
  const library = new Blob(["a library of eleven"]);
  const expected = [{ size: 19, used: 19, hashes: [7] }];
  const job = {
    libraries: [{ path: "a.eqf", file: library }],
    existing: null,
    eqName: "a.eq",
    codepage: "windows-1252",
    expected,
  };
  const signal = new AbortController().signal;
  const started = conversion.start(job, signal, on, channel(worker));
  assert.deepEqual(worker.sent[0], {
    type: "convert",
    id: 1,
    job: {
      libraries: [{ path: "a.eqf", file: library, size: 19 }],
      existing: null,
      eqName: "a.eq",
      codepage: "windows-1252",
      expected,
    },
  });
  worker.answer({ type: "progress", id: 1, library: 0 });
  worker.answer({ type: "unreadable", id: 1, name: "mine.eq" });
  worker.answer({ type: "changed", id: 1, name: "a.eqf" });
  const read = { size: 40, hash: 7 };
  const made = { made: true, presets: 3, reportParts: 1, read, runs: [] };
  worker.answer({ type: "converted", id: 1, ...made, marks: [] });
  worker.answer({ type: "figures", id: 1, figures: { names: "n" }, marks: [] });
  worker.answer({ type: "needPiece", id: 1, piece: 4, library: 0, from: 2, to: 9 });
  for (let k = 0; k < 5; ++k) await tick();
  assert.deepEqual(heard, [
    ["progress", 0],
    ["unreadable", "mine.eq"],
    ["changed", "a.eqf"],
    ["converted", made],
    ["figures", { names: "n" }],
  ]);
  const given = worker.sent.at(-1);
  assert.deepEqual(
    [given.type, given.id, given.piece, Buffer.from(given.bytes).toString()],
    ["pagePiece", 1, 4, "library"],
  );
  // Another request's answer, and then one that no handler of CONVERT takes.
  const notes = settled(started.notes("gbk"));
  worker.answer({ type: "noted", id: 2, already: [0], also: [0], alreadyCount: 0 });
  worker.answer({ type: "done", id: 2 });
  assert.deepEqual((await notes).value, { id: 2, already: [0], also: [0], alreadyCount: 0 });
  const chose = settled(started.choose(null));
  worker.answer({ type: "noted", id: 3, already: [], also: [], alreadyCount: 0 });
  assert.match((await chose).error.message, /an unexpected answer: noted/);
  assert.match((await settled(started.done)).error.message, /an unexpected answer: noted/);
});

test("a conversion's worker that answers it with what only another request is answered with fails", async () => {
  const worker = fakeWorker();
  const job = { libraries: [], existing: null, eqName: "a.eq", codepage: "windows-1252" };
  const started = conversion.start(job, new AbortController().signal, ignoring(), channel(worker));
  worker.answer({ type: "chosen", id: 1, eq: null, marks: [] });
  assert.match((await settled(started.done)).error.message, /^an unexpected answer: chosen$/);
  assert.equal(worker.terminated, 1);
});

test("the requests that ask the conversion's worker later, answered or abandoned", async () => {
  const worker = fakeWorker();
  const job = { libraries: [], existing: null, eqName: "a.eq", codepage: "windows-1252" };
  const started = conversion.start(job, new AbortController().signal, ignoring(), channel(worker));
  const chosen = Uint8Array.of(1, 0, 1);
  const read = { size: 8, hash: 3 };
  const table = [
    // what is asked, the request sent, its answer, what it resolves to
    [
      (signal) => started.notes("gbk", signal),
      { type: "notes", codepage: "gbk" },
      { type: "noted", already: [1], also: [0], alreadyCount: 1 },
      { already: [1], also: [0], alreadyCount: 1 },
    ],
    [
      (signal) => started.reconvert("big5", signal),
      { type: "reconvert", codepage: "big5" },
      { type: "reconverted", results: { 0: null } },
      { results: { 0: null } },
    ],
    [
      (signal) => started.reconvert("big5", signal),
      { type: "reconvert", codepage: "big5" },
      { type: "changed", name: "a.eqf" },
      { changed: "a.eqf" },
    ],
    [
      (signal) => started.choose(chosen, signal),
      { type: "choose", chosen: Uint8Array.of(1, 0, 1) },
      { type: "chosen", eq: "the Blob", marks: [] },
      "the Blob",
    ],
    [
      (signal) => started.choose(null, signal),
      { type: "choose", chosen: null },
      { type: "chosen", eq: "all of it", marks: [] },
      "all of it",
    ],
    [
      (signal) => started.check(signal),
      { type: "check" },
      { type: "checked", read, readable: true },
      read,
    ],
    [
      (signal) => started.reportPart(2, signal),
      { type: "reportPart", part: 2 },
      { type: "reported", bytes: "part 2" },
      "part 2",
    ],
    [
      (signal) => started.reportFile(signal),
      { type: "reportFile" },
      { type: "reportMade", report: "the report" },
      "the report",
    ],
  ];
  for (const [ask, request, answer, resolved] of table) {
    // Answered...
    const answered = ask(new AbortController().signal);
    const { id } = worker.sent.at(-1);
    assert.deepEqual(worker.sent.at(-1), { ...request, id }, request.type);
    worker.answer({ ...answer, id });
    worker.answer({ type: "done", id });
    const { value } = await settled(answered);
    assert.deepEqual(
      typeof resolved === "object" && !("size" in resolved) ? { ...value, id: undefined } : value,
      typeof resolved === "object" && !("size" in resolved)
        ? { ...resolved, id: undefined }
        : resolved,
      request.type,
    );
    // ... and abandoned: the worker is told, and the ask rejects with the reason.
    const controller = new AbortController();
    const abandoned = settled(ask(controller.signal));
    const asked = worker.sent.at(-1).id;
    controller.abort(new DOMException("a newer one began", "AbortError"));
    assert.deepEqual(worker.sent.at(-1), { type: "abort", id: asked }, request.type);
    assert.equal((await abandoned).error.message, "a newer one began", request.type);
  }
  // A choice goes to the worker transferred, as a copy: the page keeps its own.
  const choices = worker.sent.flatMap((sent, k) =>
    sent.type === "choose" && sent.chosen !== null ? [[sent, worker.transfers[k]]] : [],
  );
  assert.ok(choices.length > 0);
  for (const [sent, transfer] of choices) {
    assert.deepEqual(transfer, [sent.chosen.buffer]);
    assert.notEqual(sent.chosen.buffer, chosen.buffer);
  }
  assert.deepEqual([...chosen], [1, 0, 1], "the page's own choice is whole");
});

test("pieces the page reads for a worker that cannot, and the check where only the page reads", async () => {
  const worker = fakeWorker();
  const libraries = [
    { path: "a.eqf", file: new Blob(["first"]) },
    { path: "b.eqf", file: new Blob(["gone"]) },
  ];
  const existing = new File(["[Mine]\r\n"], "mine.eq");
  const started = conversion.start(
    { libraries, existing, eqName: "mine.eq", codepage: "gbk" },
    new AbortController().signal,
    ignoring(),
    channel(worker),
    () => channel(fakeWorker()),
  );
  assert.deepEqual(worker.sent[0].job.existing, { name: "mine.eq", file: existing, size: 8 });
  const table = [
    // what is asked: library (null: the EQ file), from, to; what the page gives
    [0, 1, 4, "irs"],
    [1, 0, 9, null], // more than it holds: the page cannot read it either
    [null, 0, 6, "[Mine]"],
  ];
  for (const [k, [library, from, to, bytes]] of table.entries()) {
    worker.answer({ type: "needPiece", id: 1, piece: k, library, from, to });
    for (let turn = 0; turn < 5; ++turn) await tick();
    const given = worker.sent.at(-1);
    assert.deepEqual([given.type, given.piece], ["pagePiece", k]);
    assert.equal(given.bytes === null ? null : Buffer.from(given.bytes).toString(), bytes);
    assert.deepEqual(
      worker.transfers.at(-1),
      given.bytes === null ? [] : [given.bytes.buffer],
      "what was read is transferred, never copied",
    );
  }
  // A library read again for another code page: its pieces too.
  const reconverted = settled(started.reconvert("big5", new AbortController().signal));
  const asked = worker.sent.at(-1).id;
  worker.answer({ type: "needPiece", id: asked, piece: 9, library: 0, from: 0, to: 5 });
  for (let turn = 0; turn < 5; ++turn) await tick();
  const again = worker.sent.at(-1);
  assert.deepEqual([again.type, again.id, again.piece], ["pagePiece", asked, 9]);
  assert.equal(Buffer.from(again.bytes).toString(), "first");
  worker.answer({ type: "reconverted", id: asked, results: {} });
  worker.answer({ type: "done", id: asked });
  assert.deepEqual((await reconverted).value, { results: {} });
  // Where the worker may not read the EQ file, the page reads it again itself.
  const checked = settled(started.check(new AbortController().signal));
  const { id } = worker.sent.at(-1);
  worker.answer({ type: "checked", id, read: null, readable: false });
  worker.answer({ type: "done", id });
  const { value } = await checked;
  assert.equal(value.size, 8);
});

test("the page's own check: null when the EQ file cannot be read, the abort when given up", async () => {
  const table = [
    // what the file's stream does; whether the check is given up as it reads; what it gives
    [(control) => control.error(new TypeError("network error")), false, { value: null }],
    [
      (control) => gate.then(() => control.enqueue(new Uint8Array(4))),
      true,
      { error: "AbortError" },
    ],
  ];
  let open;
  const gate = new Promise((resolve) => (open = resolve)); // a piece comes only once given up
  for (const [pull, givenUp, expected] of table) {
    const worker = fakeWorker();
    const existing = { size: 8, stream: () => new ReadableStream({ pull }) };
    const started = conversion.start(
      { libraries: [{ path: "a.eqf", file: new Blob(["a"]) }], existing, eqName: "mine.eq" },
      new AbortController().signal,
      ignoring(),
      channel(worker),
      () => channel(fakeWorker()),
    );
    const asked = new AbortController();
    const checked = settled(started.check(asked.signal));
    const { id } = worker.sent.at(-1);
    worker.answer({ type: "checked", id, read: null, readable: false });
    worker.answer({ type: "done", id });
    for (let turn = 0; turn < 5; ++turn) await tick();
    if (givenUp) {
      asked.abort(new DOMException("given up", "AbortError"));
      open();
    }
    const got = await checked;
    assert.deepEqual("error" in got ? { error: got.error.name } : got, expected);
  }
});

test("a second worker reads the EQ file whole, and what it read goes on to the conversion's", async () => {
  const names = { names: new Uint8Array(4), ends: new Float64Array(1) };
  const held = {
    size: 8,
    start: new Uint8Array(8),
    last: 10,
    fingerprint: { size: 8, hash: 1 },
    names,
  };
  const job = (existing) => ({
    libraries: [{ path: "a.eqf", file: new Blob(["a"]) }],
    existing,
    eqName: "mine.eq",
    codepage: "windows-1252",
  });
  const existing = new File(["[Mine]\r\n"], "mine.eq");
  for (const [what, answer, heldSent, converterEnded] of [
    ["read", { type: "eqRead", held, marks: [] }, held, false],
    ["unreadable", { type: "eqRead", held: null, marks: [] }, null, false],
    ["failed", { type: "failed", error: "the reader broke" }, undefined, true],
  ]) {
    const worker = fakeWorker();
    const reader = fakeWorker();
    const started = conversion.start(
      job(existing),
      new AbortController().signal,
      ignoring(),
      channel(worker),
      () => channel(reader),
    );
    const done = settled(started.done);
    assert.deepEqual(reader.sent[0], {
      type: "readEq",
      id: 1,
      existing: { name: "mine.eq", file: existing, size: 8 },
    });
    reader.answer({ type: "needPiece", id: 1, piece: 3, library: null, from: 0, to: 6 });
    for (let turn = 0; turn < 5; ++turn) await tick();
    assert.deepEqual(
      [reader.sent[1].type, Buffer.from(reader.sent[1].bytes).toString()],
      ["pagePiece", "[Mine]"],
      `${what}: the reader's pieces are the reader's`,
    );
    reader.answer({ id: 1, ...answer });
    if (answer.type !== "failed") reader.answer({ type: "done", id: 1 });
    for (let turn = 0; turn < 5; ++turn) await tick();
    const sent = worker.sent.find((data) => data.type === "held");
    assert.deepEqual(sent?.held, heldSent, `${what}: what the reader read goes on`);
    if (heldSent) {
      assert.deepEqual(worker.transfers[worker.sent.indexOf(sent)], [
        names.names.buffer,
        names.ends.buffer,
      ]);
    }
    assert.equal(reader.terminated, 1, `${what}: the reader ends`);
    assert.equal(worker.terminated, converterEnded ? 1 : 0, `${what}: the conversion goes on`);
    if (converterEnded) assert.equal((await done).error.message, "the reader broke");
  }
  // No EQ file, no reader.
  let readers = 0;
  conversion.start(
    job(null),
    new AbortController().signal,
    ignoring(),
    channel(fakeWorker()),
    () => {
      readers += 1;
      return channel(fakeWorker());
    },
  );
  assert.equal(readers, 0);
});
