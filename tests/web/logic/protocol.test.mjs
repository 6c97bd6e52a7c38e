// SPDX-License-Identifier: MIT
// The messages between the page and its workers: every one is made and read through the table of
// kinds, so a field that is not declared, or one that is missing, never passes unseen; and the
// page's channel to a worker: requests answered, abandoned, failed, and a worker ended once.
import assert from "node:assert/strict";
import { test } from "node:test";
import * as conversion from "../../../web/page/conversion.js";
import { latest } from "../../../web/page/latest.js";
import { channel } from "../../../web/page/pool.js";
import {
  Message,
  declaredKinds,
  fromPage,
  message,
  received,
} from "../../../web/shared/protocol.js";

test("every kind is named once, as it is declared", () => {
  assert.deepEqual(Object.values(Message).sort(), declaredKinds().sort());
  for (const [name, kind] of Object.entries(Message)) {
    assert.equal(name, kind.replace(/[A-Z]/g, (letter) => `_${letter}`).toUpperCase(), kind);
  }
});

test("a message carries exactly the fields of its kind", () => {
  assert.deepEqual(message(Message.PROGRESS, { id: 1, library: 0 }), {
    type: "progress",
    id: 1,
    library: 0,
  });
  const table = [
    // kind, fields, what is refused
    [Message.PROGRESS, { id: 1 }, /a progress message without library/],
    [Message.PROGRESS, { id: 1, library: 0, marks: [] }, /with marks/],
    [
      Message.CONVERTED,
      { id: 1, appended: null, places: null, read: null, runs: [] },
      /without marks/,
    ],
    [
      Message.CONVERTED,
      { id: 1, eq: null, places: null, read: null, runs: [], marks: [] },
      /a converted message with eq and without appended/,
    ],
    [Message.FAILED, { error: "why" }, /without id/],
    [Message.DONE, { job: 1 }, /a done message with job and without id$/],
    ["figure", { id: 1 }, /an unexpected message: figure/],
  ];
  for (const [kind, fields, refused] of table) {
    assert.throws(() => message(kind, fields), refused, kind);
    assert.throws(() => received({ type: kind, ...fields }), refused, `${kind}, received`);
  }
  assert.deepEqual(received({ type: "done", id: 3 }), { id: 3 });
});

test("the kinds' names, and who sends each", () => {
  assert.equal(Message.PAGE_BYTES, "pageBytes");
  assert.equal(Message.NEED_BYTES, "needBytes");
  assert.ok(fromPage(Message.CONVERT) && fromPage(Message.ABORT));
  assert.ok(!fromPage(Message.CONVERTED) && !fromPage(Message.FAILED));
  assert.throws(() => fromPage("nothing"), /an unexpected message: nothing/);
});

// A worker that records what the page sends it, and answers as told.
function fakeWorker() {
  return {
    sent: [],
    transfers: [],
    terminated: 0,
    postMessage(data, transfer = []) {
      this.sent.push(data);
      this.transfers.push(transfer);
    },
    terminate() {
      this.terminated += 1;
    },
    answer(data) {
      this.onmessage({ data });
    },
  };
}

const settled = (promise) =>
  promise.then(
    (value) => ({ value }),
    (error) => ({ error }),
  );
const tick = () => new Promise((resolve) => setImmediate(resolve));

test("a request hands its answers over and resolves when done", async () => {
  const worker = fakeWorker();
  const made = channel(worker);
  const heard = [];
  const done = made.request(
    Message.NOTES,
    { codepage: "gbk" },
    { onMessage: (type, fields) => heard.push([type, fields]) },
  );
  assert.deepEqual(worker.sent, [{ type: "notes", id: 1, codepage: "gbk" }]);
  worker.answer({ type: "noted", id: 1, already: [1], also: [0] });
  worker.answer({ type: "done", id: 1 });
  assert.deepEqual(await settled(done), { value: undefined });
  assert.deepEqual(heard, [["noted", { id: 1, already: [1], also: [0] }]]);
});

test("a request abandoned rejects at once, tells the worker, and its answers are dropped", async () => {
  const worker = fakeWorker();
  const made = channel(worker);
  const controller = new AbortController();
  const heard = [];
  const done = settled(
    made.request(
      Message.RECONVERT,
      { codepage: "big5" },
      { signal: controller.signal, onMessage: (type) => heard.push(type) },
    ),
  );
  const reason = new DOMException("a newer one", "AbortError");
  controller.abort(reason);
  assert.equal((await done).error, reason);
  assert.deepEqual(worker.sent.at(-1), { type: "abort", id: 1 });
  worker.answer({ type: "reconverted", id: 1, results: {} });
  worker.answer({ type: "failed", id: 1, error: "the page no longer wants it" });
  const after = made.request(Message.NOTES, { codepage: "gbk" });
  worker.answer({ type: "done", id: 2 });
  assert.deepEqual(await settled(after), { value: undefined });
  assert.deepEqual([heard, worker.terminated, made.ended], [[], 0, false]);
});

test("a failed request rejects; a worker that goes wrong is ended once, failing what waits", async () => {
  const table = [
    // what the worker does, the reason every request then fails with
    [
      (worker) => worker.answer({ type: "failed", id: null, error: "out of memory" }),
      /out of memory/,
    ],
    [
      (worker) => worker.answer({ type: "chosen", id: 9, eq: null, marks: [] }),
      /an answer to no request: chosen/,
    ],
    [(worker) => worker.answer({ type: "reportd", id: 1 }), /an unexpected message: reportd/],
    [(worker) => worker.answer({ type: "noted", id: 1 }), /a noted message without already/],
    [(worker) => worker.onerror({ message: "boom", preventDefault() {} }), /boom/],
    [(worker) => worker.onmessageerror(), /could not be read/],
  ];
  for (const [goWrong, reason] of table) {
    const worker = fakeWorker();
    const made = channel(worker);
    const waiting = [
      made.request(Message.NOTES, { codepage: "gbk" }),
      made.request(Message.CHOOSE, { pieces: {} }),
    ].map(settled);
    goWrong(worker);
    for (const outcome of await Promise.all(waiting)) assert.match(outcome.error.message, reason);
    made.end(new Error("again"));
    assert.deepEqual([worker.terminated, made.ended], [1, true], String(reason));
    assert.match(
      (await settled(made.request(Message.NOTES, { codepage: "gbk" }))).error.message,
      reason,
    );
  }
  const worker = fakeWorker();
  const made = channel(worker);
  const failing = settled(made.request(Message.NOTES, { codepage: "gbk" }));
  worker.answer({ type: "failed", id: 1, error: "no such code page" });
  assert.match((await failing).error.message, /no such code page/);
  assert.equal(worker.terminated, 0, "one request failed, not the worker");
});

test("a handler that fails ends the worker", async () => {
  const worker = fakeWorker();
  const made = channel(worker);
  const done = settled(
    made.request(
      Message.CONVERT,
      { job: {} },
      {
        onMessage: () => {
          throw new Error("cannot draw");
        },
      },
    ),
  );
  worker.answer({ type: "progress", id: 1, library: 0 });
  await tick();
  assert.match((await done).error.message, /cannot draw/);
  assert.equal(worker.terminated, 1);
});

test("latest wins: each piece begun aborts the one before, and all end with their whole", () => {
  const whole = new AbortController();
  const work = latest(whole.signal);
  const first = work.begin();
  const second = work.begin(new DOMException("newer", "AbortError"));
  assert.deepEqual([first.aborted, first.reason.message, second.aborted], [true, "newer", false]);
  whole.abort(new Error("a new file"));
  assert.equal(second.reason.message, "a new file");
  assert.ok(work.begin().aborted, "begun after its whole ended");
  const alone = latest(); // of nothing larger
  const one = alone.begin();
  alone.abort(new Error("cleared"));
  assert.equal(one.reason.message, "cleared");
  assert.equal(alone.begin().aborted, false);
  const again = latest();
  const before = again.begin();
  again.begin();
  assert.deepEqual(
    [before.reason.name, before.reason.message],
    ["AbortError", "a newer one began"],
  );
});

test("a request with a signal aborted already is not sent; nothing is sent to a worker ended", async () => {
  const worker = fakeWorker();
  const made = channel(worker);
  const controller = new AbortController();
  controller.abort(new DOMException("too late", "AbortError"));
  assert.equal(
    (await settled(made.request(Message.NOTES, { codepage: "gbk" }, { signal: controller.signal })))
      .error.message,
    "too late",
  );
  made.send(Message.PAGE_BYTES, { id: 1, libraries: {}, existing: null });
  made.end(new Error("ended"));
  made.send(Message.PAGE_BYTES, { id: 1, libraries: {}, existing: null });
  assert.deepEqual(
    worker.sent.map(({ type }) => type),
    ["pageBytes"],
  );
});

test("the worker's performance marks go on the page's timeline", async () => {
  const worker = fakeWorker();
  const made = channel(worker);
  const done = made.request(Message.CHOOSE, { pieces: {} });
  const at = performance.timeOrigin + performance.now();
  worker.answer({ type: "chosen", id: 1, eq: null, marks: [["choice-made", at, { k: 1 }]] });
  worker.answer({ type: "done", id: 1 });
  await done;
  const [mark] = performance.getEntriesByName("worker:choice-made");
  assert.deepEqual(mark.detail, { k: 1 });
  assert.ok(Math.abs(mark.startTime - (at - performance.timeOrigin)) < 1);
});

test("a conversion hands each answer to its own handler, and names one it does not expect", async () => {
  const worker = fakeWorker();
  const heard = [];
  const on = Object.fromEntries(
    ["progress", "unreadable", "converted", "figures", "report"].map((name) => [
      name,
      (value) => heard.push([name, value]),
    ]),
  );
  const library = new Blob(["a library of eleven"]);
  const job = {
    libraries: [{ path: "a.eqf", file: library }],
    existing: null,
    eqName: "a.eq",
    codepage: "windows-1252",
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
    },
  });
  worker.answer({ type: "progress", id: 1, library: 0 });
  worker.answer({ type: "unreadable", id: 1, name: "mine.eq" });
  const read = { size: 40, hash: 7 };
  worker.answer({
    type: "converted",
    id: 1,
    appended: null,
    places: [],
    read,
    runs: [],
    marks: [],
  });
  worker.answer({ type: "figures", id: 1, figures: { names: "n" }, marks: [] });
  worker.answer({ type: "report", id: 1, report: null, parts: [], marks: [] });
  worker.answer({ type: "needBytes", id: 1, libraries: [0], existing: false });
  await tick();
  await tick();
  assert.deepEqual(heard, [
    ["progress", 0],
    ["unreadable", "mine.eq"],
    ["converted", { appended: null, places: [], read, runs: [] }],
    ["figures", { names: "n" }],
    ["report", { report: null, parts: [] }],
  ]);
  const given = worker.sent.at(-1);
  assert.deepEqual(
    [given.type, given.id, Buffer.from(given.libraries[0]).toString(), given.existing],
    ["pageBytes", 1, "a library of eleven", null],
  );
  // Another request's answer, and then one that no handler of CONVERT takes.
  const notes = settled(started.notes("gbk"));
  worker.answer({ type: "noted", id: 2, already: [0], also: [0] });
  worker.answer({ type: "done", id: 2 });
  assert.deepEqual((await notes).value, { id: 2, already: [0], also: [0] });
  const chose = settled(started.choose({ ranges: new Float64Array(2), sections: [] }));
  worker.answer({ type: "noted", id: 3, already: [], also: [] });
  assert.match((await chose).error.message, /an unexpected answer: noted/);
  assert.match((await settled(started.done)).error.message, /an unexpected answer: noted/);
});

test("a conversion's worker that answers it with what only another request is answered with fails", async () => {
  const worker = fakeWorker();
  const on = { progress() {}, unreadable() {}, converted() {}, figures() {}, report() {} };
  const job = { libraries: [], existing: null, eqName: "a.eq", codepage: "windows-1252" };
  const started = conversion.start(job, new AbortController().signal, on, channel(worker));
  worker.answer({ type: "chosen", id: 1, eq: null, marks: [] });
  assert.match((await settled(started.done)).error.message, /^an unexpected answer: chosen$/);
  assert.equal(worker.terminated, 1);
});

test("the notes, a new code page and a choice ask the conversion's worker, and may be abandoned", async () => {
  const worker = fakeWorker();
  const on = { progress() {}, unreadable() {}, converted() {}, figures() {}, report() {} };
  const job = { libraries: [], existing: null, eqName: "a.eq", codepage: "windows-1252" };
  const started = conversion.start(job, new AbortController().signal, on, channel(worker));
  const table = [
    // what is asked, the request sent, its answer, what it resolves to
    [
      (signal) => started.notes("gbk", signal),
      { type: "notes", codepage: "gbk" },
      { type: "noted", already: [1], also: [0] },
      { already: [1], also: [0] },
    ],
    [
      (signal) => started.reconvert("big5", signal),
      { type: "reconvert", codepage: "big5" },
      { type: "reconverted", results: { 0: null } },
      { results: { 0: null } },
    ],
    [
      (signal) => started.choose({ ranges: new Float64Array([0, 4]), sections: [] }, signal),
      { type: "choose", pieces: { ranges: new Float64Array([0, 4]), sections: [] } },
      { type: "chosen", eq: "the Blob", marks: [] },
      "the Blob",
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
      typeof resolved === "string" ? value : { ...value, id: undefined },
      typeof resolved === "string" ? resolved : { ...resolved, id: undefined },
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
  // A choice's ranges go to the worker, not copied.
  const choices = worker.sent.flatMap((sent, k) =>
    sent.type === "choose" ? [worker.transfers[k]] : [],
  );
  assert.ok(
    choices.every(
      (transfer, k) =>
        transfer.length === 1 &&
        transfer[0] === worker.sent.filter(({ type }) => type === "choose")[k].pieces.ranges.buffer,
    ),
  );
});

test("a message refused says every field it lacks or has beyond its kind, by name", () => {
  const table = [
    // kind, fields, the whole refusal
    [Message.NOTED, { id: 1 }, "a noted message without already, also"],
    [Message.DONE, { id: 1, first: 1, second: 2 }, "a done message with first, second"],
    [Message.CHOSEN, { id: 1, extra: 1 }, "a chosen message with extra and without eq, marks"],
  ];
  for (const [kind, fields, refusal] of table) {
    assert.throws(
      () => message(kind, fields),
      (error) => error.message === refusal,
      kind,
    );
  }
});

test("an abandoned request's answers are dropped until it ends, and then are answers to nothing", async () => {
  const worker = fakeWorker();
  const made = channel(worker);
  const controller = new AbortController();
  const notes = settled(
    made.request(Message.NOTES, { codepage: "gbk" }, { signal: controller.signal }),
  );
  controller.abort(new DOMException("newer", "AbortError"));
  await notes;
  worker.answer({ type: "noted", id: 1, already: [], also: [] }); // dropped
  worker.answer({ type: "done", id: 1 }); // its end
  assert.equal(made.ended, false);
  worker.answer({ type: "noted", id: 1, already: [], also: [] });
  assert.equal(made.ended, true, "an answer after the end is to no request");
  const failing = fakeWorker();
  const other = channel(failing);
  const second = new AbortController();
  const pending = settled(
    other.request(Message.NOTES, { codepage: "gbk" }, { signal: second.signal }),
  );
  second.abort(new DOMException("newer", "AbortError"));
  await pending;
  failing.answer({ type: "failed", id: 1, error: "late" }); // its end, a failure
  assert.equal(other.ended, false);
  failing.answer({ type: "done", id: 1 });
  assert.equal(other.ended, true);
});

test("a worker that fails without a word is said to have failed; ending twice ends once", async () => {
  const worker = fakeWorker();
  const made = channel(worker);
  const waiting = settled(made.request(Message.NOTES, { codepage: "gbk" }));
  worker.onerror({ message: "", preventDefault() {} });
  assert.equal((await waiting).error.message, "the worker failed");
  made.end(new Error("again"));
  assert.equal(worker.terminated, 1);
  assert.equal(
    (await settled(made.request(Message.NOTES, { codepage: "gbk" }))).error.message,
    "the worker failed",
    "what it ended for, the first time",
  );
});

test("the page's bytes for a worker that cannot read the files go to it transferred", async () => {
  const worker = fakeWorker();
  const on = { progress() {}, unreadable() {}, converted() {}, figures() {}, report() {} };
  const libraries = [
    { path: "a.eqf", file: new Blob(["first"]) },
    { path: "b.eqf", file: new Blob(["gone"]) },
  ];
  const existing = new File(["[Mine]\r\n"], "mine.eq");
  conversion.start(
    { libraries, existing, eqName: "mine.eq", codepage: "gbk" },
    new AbortController().signal,
    on,
    channel(worker),
  );
  assert.deepEqual(worker.sent[0].job.existing, { name: "mine.eq", file: existing, size: 8 });
  worker.sent[0].job.libraries[1].size = 99; // more than it holds: the page cannot read it either
  worker.answer({ type: "needBytes", id: 1, libraries: [0, 1], existing: true });
  for (let k = 0; k < 5; ++k) await tick();
  const given = worker.sent.at(-1);
  assert.equal(given.type, "pageBytes");
  assert.equal(Buffer.from(given.libraries[0]).toString(), "first");
  assert.equal(given.libraries[1], null);
  assert.equal(Buffer.from(given.existing).toString(), "[Mine]\r\n");
  assert.deepEqual(
    worker.transfers.at(-1),
    [given.libraries[0].buffer, given.existing.buffer],
    "what was read is transferred, never copied",
  );
});
