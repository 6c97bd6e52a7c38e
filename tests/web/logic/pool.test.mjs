// SPDX-License-Identifier: MIT
// web/page/pool.js: the pool of workers (one waits ready, each conversion takes a worker of its
// own, which the conversion's AbortSignal ends, and every worker is given the program, compiled
// once, first), and the channel to a worker (requests answered, abandoned and failed, and a
// worker ended once).
import assert from "node:assert/strict";
import { test } from "node:test";
import { fakeWorker, settled, tick } from "./fake_worker.mjs";

// The two globals the build makes: the worker's source, and the WebAssembly in base64 (here the
// smallest module there is: its magic number and version).
globalThis.trelvoxWorkerSource = "/* the worker */";
globalThis.trelvoxProgram = Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]).toString("base64");
// Every worker the pool starts, with what it was sent.
const started = [];
globalThis.Worker = class {
  constructor(url) {
    this.url = url;
    this.sent = [];
    this.terminated = 0;
    started.push(this);
  }
  postMessage(data) {
    this.sent.push(data);
  }
  terminate() {
    this.terminated += 1;
  }
};
const pool = await import("../../../web/page/pool.js");
const { channel } = pool;
const { Message } = await import("../../../web/shared/protocol.js");
// Waits, a millisecond at a time and a second at most, until every worker started was given
// something: the program compiles asynchronously.
async function untilEachWasSent() {
  for (
    let waited = 0;
    waited < 1000 && started.some((worker) => worker.sent.length === 0);
    ++waited
  ) {
    await new Promise((resolve) => setTimeout(resolve, 1));
  }
}

test("a conversion takes the worker that waited, which its signal ends, and another waits", async () => {
  pool.prepare();
  pool.prepare();
  assert.equal(started.length, 1, "one worker waits, however often prepared");
  const first = new AbortController();
  const taken = pool.take(first.signal);
  assert.equal(started.length, 2, "the next one is started at once");
  await untilEachWasSent();
  assert.ok(
    started.every(
      (worker) =>
        worker.sent.length === 1 &&
        worker.sent[0].type === "start" &&
        worker.sent[0].module instanceof WebAssembly.Module,
    ),
  );
  assert.equal(started[0].sent[0].module, started[1].sent[0].module, "compiled once");
  assert.equal(await (await fetch(started[0].url)).text(), "/* the worker */");
  first.abort(new DOMException("a new choice", "AbortError"));
  assert.deepEqual(
    started.map((worker) => worker.terminated),
    [1, 0],
  );
  assert.ok(taken.ended);
  first.abort();
  assert.equal(started[0].terminated, 1, "ended once");

  // The next conversion takes the one that waited; one whose signal was aborted ends at once.
  const second = new AbortController();
  second.abort(new DOMException("gone already", "AbortError"));
  const ended = pool.take(second.signal);
  assert.deepEqual([started.length, started[1].terminated, ended.ended], [3, 1, true]);
  assert.equal(
    (await ended.request("notes", { codepage: "gbk" }).catch((error) => error)).message,
    "gone already",
  );
});

test("a worker that failed while it waited is not handed to a conversion", async () => {
  const before = started.length;
  const waiting = started.at(-1);
  waiting.onerror({ preventDefault() {}, message: "out of memory" });
  const taken = pool.take(new AbortController().signal);
  assert.equal(started.length, before + 2, "one for the conversion, one to wait");
  assert.equal(started.at(-2).terminated, 0);
  assert.ok(!taken.ended);
  await untilEachWasSent();
  assert.equal(started.at(-2).sent[0].type, "start");
});

// ---- the channel to a worker ----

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
  worker.answer({ type: "noted", id: 1, already: [1], also: [0], alreadyCount: 1 });
  worker.answer({ type: "done", id: 1 });
  assert.deepEqual(await settled(done), { value: undefined });
  assert.deepEqual(heard, [["noted", { id: 1, already: [1], also: [0], alreadyCount: 1 }]]);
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
      made.request(Message.CHOOSE, { chosen: null }),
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
  made.send(Message.PAGE_PIECE, { id: 1, piece: 1, bytes: null });
  made.end(new Error("ended"));
  made.send(Message.PAGE_PIECE, { id: 1, piece: 1, bytes: null });
  assert.deepEqual(
    worker.sent.map(({ type }) => type),
    ["pagePiece"],
  );
});

test("the worker's performance marks go on the page's timeline", async () => {
  const worker = fakeWorker();
  const made = channel(worker);
  const done = made.request(Message.CHOOSE, { chosen: null });
  const at = performance.timeOrigin + performance.now();
  worker.answer({ type: "chosen", id: 1, eq: null, marks: [["choice-made", at, { k: 1 }]] });
  worker.answer({ type: "done", id: 1 });
  await done;
  const [mark] = performance.getEntriesByName("worker:choice-made");
  assert.deepEqual(mark.detail, { k: 1 });
  assert.ok(Math.abs(mark.startTime - (at - performance.timeOrigin)) < 1);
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
  worker.answer({ type: "noted", id: 1, already: [], also: [], alreadyCount: 0 }); // dropped
  worker.answer({ type: "done", id: 1 }); // its end
  assert.equal(made.ended, false);
  worker.answer({ type: "noted", id: 1, already: [], also: [], alreadyCount: 0 });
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
