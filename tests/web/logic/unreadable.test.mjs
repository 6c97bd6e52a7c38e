// SPDX-License-Identifier: MIT
// web/shared/unreadable.js: a file that cannot be read, as each engine says it, and slices of
// a file read so.
import assert from "node:assert/strict";
import { test } from "node:test";
import { isReadFailure, readSlice } from "../../../web/shared/unreadable.js";

test("what is a file's failure to be read, as each engine says it", () => {
  const table = [
    // what was thrown, whether it is the file's failure
    [new DOMException("gone", "NotFoundError"), true],
    [new DOMException("changed", "NotReadableError"), true],
    [new DOMException("refused to a worker", "SecurityError"), true],
    [new DOMException("removed (Firefox, on the page)", "AbortError"), true],
    [{ name: "NS_ERROR_FILE_NOT_FOUND" }, true], // Firefox's FileReaderSync
    [{ name: "NS_ERROR_FAILURE" }, true],
    [new DOMException("a slip", "DataCloneError"), false],
    [new TypeError("a fault"), false],
    [{ name: "NotFoundError" }, false], // not said by a browser
    [{ name: "ERROR NS_ERROR_FAILURE" }, false],
    [undefined, false],
  ];
  for (const [error, failure] of table)
    assert.equal(isReadFailure(error), failure, String(error?.name));
});

test("a slice of a file, or null where it cannot all be read", async () => {
  const bytes = new Uint8Array(9 << 20).map((_, k) => k % 253);
  const file = new Blob([bytes]);
  assert.deepEqual(await readSlice(file, 0, bytes.length), bytes);
  assert.deepEqual(await readSlice(file, 5, 9), bytes.subarray(5, 9));
  assert.deepEqual(await readSlice(file, 7, 7), new Uint8Array(0));
  assert.equal(await readSlice(new Blob([bytes.subarray(0, 100)]), 90, 101), null, "read short");
  const failing = (error) => ({ slice: () => ({ arrayBuffer: () => Promise.reject(error) }) });
  for (const error of [
    new DOMException("gone", "NotFoundError"),
    new DOMException("", "NotReadableError"),
    new DOMException("removed (Firefox)", "AbortError"),
  ]) {
    assert.equal(await readSlice(failing(error), 0, 5), null, error.name);
  }
  await assert.rejects(readSlice(failing(new TypeError("a fault")), 0, 5), TypeError, "a fault");
});
