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
