// SPDX-License-Identifier: MIT
// web/page/latest.js: latest wins, and the busy mark it keeps.
import assert from "node:assert/strict";
import { test } from "node:test";
import { busyWhile, latest } from "../../../web/page/latest.js";

test("busy while the work runs; a newer piece of work keeps the mark, a failure lets it go", async () => {
  const table = [
    // what the work does, the marks made, what it ends in
    ["ends", async () => 7, [true, false], 7],
    [
      "fails",
      async () => {
        throw new Error("no");
      },
      [true, false],
      "no",
    ],
    ["is superseded", async (controller) => controller.abort(), [true], undefined],
  ];
  for (const [what, work, marks, ended] of table) {
    const controller = new AbortController();
    const made = [];
    const result = await busyWhile(
      (busy) => made.push(busy),
      controller.signal,
      () => work(controller),
    ).catch((error) => error.message);
    assert.deepEqual(made, marks, what);
    assert.equal(result, ended, what);
  }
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
