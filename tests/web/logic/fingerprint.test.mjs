// SPDX-License-Identifier: MIT
// web/shared/fingerprint.js: a file known again by its size and a hash of its bytes.
import assert from "node:assert/strict";
import { test } from "node:test";
import * as fingerprint from "../../../web/shared/fingerprint.js";

test("a fingerprint tells the bytes apart, however they are cut into pieces", async () => {
  const bytes = Buffer.from("[Mine]\r\nPreAmp=31\r\n".repeat(50));
  const whole = fingerprint.fingerprinter();
  whole.add(bytes);
  for (const piece of [1, 7, 64, bytes.length]) {
    const pieces = fingerprint.fingerprinter();
    for (let at = 0; at < bytes.length; at += piece) pieces.add(bytes.subarray(at, at + piece));
    assert.ok(fingerprint.same(whole.value, pieces.value), `pieces of ${piece}`);
  }
  assert.equal(whole.value.size, bytes.length);
  for (const at of [0, 1, 500, bytes.length - 1]) {
    const changed = Buffer.from(bytes);
    changed[at] ^= 1;
    assert.ok(
      !fingerprint.same(whole.value, await fingerprint.ofFile(new Blob([changed]))),
      `byte ${at} changed`,
    );
  }
  assert.ok(fingerprint.same(whole.value, await fingerprint.ofFile(new Blob([bytes]))));
  assert.ok(!fingerprint.same(whole.value, await fingerprint.ofFile(new Blob([bytes, "\n"]))));
  assert.ok(!fingerprint.same(whole.value, null));
  // Chromium's stream of a changed File fails with a TypeError: a failed read all the same.
  const failing = new ReadableStream({
    pull: (controller) => controller.error(new TypeError("network error")),
  });
  await assert.rejects(
    fingerprint.eachPiece(failing, () => {}),
    (error) => error.name === "NotReadableError" && /network error/.test(error.message),
  );
  const stopped = new AbortController();
  stopped.abort(new DOMException("stopped", "AbortError"));
  await assert.rejects(fingerprint.ofFile(new Blob([bytes]), stopped.signal), /stopped/);
});

test("every byte counts, whether its piece lies on a word's edge in memory or not", () => {
  const hashOf = (bytes) => {
    const taken = fingerprint.fingerprinter();
    taken.add(bytes);
    return taken.value;
  };
  for (const offset of [0, 1, 2, 3]) {
    const memory = new Uint8Array(offset + 40).map((_, k) => k * 13);
    const bytes = memory.subarray(offset);
    const before = hashOf(bytes);
    for (let at = 0; at < bytes.length; ++at) {
      const changed = bytes.slice();
      changed[at] ^= 0x80;
      const moved = new Uint8Array(offset + changed.length);
      moved.set(changed, offset);
      assert.ok(
        !fingerprint.same(before, hashOf(moved.subarray(offset))),
        `byte ${at} changed, the piece ${offset} bytes past a word's edge`,
      );
    }
  }
});

test("a reading given up lets go of the file; one read to its end has nothing to let go", async () => {
  const table = [
    // given up after the first piece, cancels expected
    [true, 1],
    [false, 0],
  ];
  for (const [givenUp, expected] of table) {
    let cancelled = 0;
    let pulls = 0;
    const stream = new ReadableStream({
      pull(controller) {
        if (++pulls > 3) controller.close();
        else controller.enqueue(new Uint8Array(2));
      },
      cancel: () => void (cancelled += 1),
    });
    const stop = new AbortController();
    const reading = fingerprint.eachPiece(stream, () => givenUp && stop.abort(), stop.signal);
    if (givenUp) await assert.rejects(reading);
    else await reading;
    assert.equal(cancelled, expected, givenUp ? "given up" : "read to its end");
  }
});
