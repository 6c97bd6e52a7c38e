// SPDX-License-Identifier: MIT
// web/page/turns.js: work on the page's thread in turns, and frames.
import assert from "node:assert/strict";
import { test } from "node:test";
import { frame, next, pacer, TURN_MILLISECONDS } from "../../../web/page/turns.js";

test("work in turns yields once a turn has lasted its time, and stops once abandoned", async () => {
  let now = 0;
  let yields = 0;
  const clock = {
    now: () => now,
    next: async () => {
      yields += 1;
    },
  };
  const controller = new AbortController();
  const pause = pacer(controller.signal, clock);
  now = TURN_MILLISECONDS;
  await pause();
  assert.equal(yields, 0, "a turn of exactly its time goes on");
  now += 1;
  await pause();
  await pause();
  assert.equal(yields, 1, "one yield, then a new turn");
  controller.abort(new DOMException("a newer page", "AbortError"));
  await assert.rejects(pause(), { name: "AbortError" });
  const late = new AbortController();
  const abortedWhileYielding = pacer(late.signal, {
    now: () => (now += 100),
    next: async () => late.abort(),
  });
  await assert.rejects(
    abortedWhileYielding(),
    { name: "AbortError" },
    "abandoned during the yield",
  );
});

test("turns: a turn is a task of its own, a frame waits for the browser to draw, a pacer keeps time", async (context) => {
  // The turns' channel keeps no Node process alive (it is unref'd): a timer does, meanwhile.
  const alive = setInterval(() => {}, 1000);
  context.after(() => clearInterval(alive));
  const order = [];
  const turn = next();
  assert.ok(turn instanceof Promise);
  turn.then(() => order.push("turn"));
  await Promise.resolve();
  order.push("microtasks");
  await turn;
  await next(); // the channel serves every turn that follows
  assert.deepEqual(order, ["microtasks", "turn"]);
  const drawn = [];
  globalThis.requestAnimationFrame = (callback) => drawn.push(callback);
  try {
    let framed = false;
    const waiting = frame().then(() => {
      framed = true;
    });
    await next();
    assert.equal(framed, false, "no frame yet");
    drawn.shift()(0);
    await waiting;
    assert.equal(framed, true);
  } finally {
    delete globalThis.requestAnimationFrame;
  }
  // With the page's own clock: a turn of work that outlasts TURN_MILLISECONDS yields.
  const pause = pacer(new AbortController().signal);
  const start = performance.now();
  while (performance.now() - start <= TURN_MILLISECONDS + 1) {
    /* a long piece of work */
  }
  let yielded = false;
  const paused = pause().then(() => {
    yielded = true;
  });
  await Promise.resolve();
  await Promise.resolve();
  assert.equal(yielded, false, "it waits for a turn, not for a microtask");
  await paused;
});

test("a turn awaited with nothing else under way still comes, and keeps no process alive after", async () => {
  // A pacer's turn in a table that awaits nothing else: were the port left unreferenced, Node
  // would find nothing to wait for and end the table unfinished.
  let turns = 0;
  for (let k = 0; k < 3; ++k) {
    await next();
    turns += 1;
  }
  assert.equal(turns, 3);
});
