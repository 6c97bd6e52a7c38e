// SPDX-License-Identifier: MIT
// The pool of workers: one waits ready, each conversion takes a worker of its own, which the
// conversion's AbortSignal ends, and every worker is given the program, compiled once, first.
import assert from "node:assert/strict";
import { test } from "node:test";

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
