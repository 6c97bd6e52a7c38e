// SPDX-License-Identifier: MIT
// web/worker/reading.js: a library read for a run, its fingerprint, and a later conversion that
// finds it changed.
import assert from "node:assert/strict";
import { test } from "node:test";
import { PIECE_BYTES, pieceEnd } from "../../../web/worker/pieces.js";
import { changed, isChange, reading, streamed } from "../../../web/worker/reading.js";

// A library of `size` bytes, its byte k the low byte of k*7 (every piece another).
const bytesOf = (size, change = -1) =>
  Uint8Array.from({ length: size }, (_, k) => (k === change ? 0xff : (k * 7) & 0xff));
const SIZE = 2 * PIECE_BYTES + 100;
const KiB = 1 << 10;
const MiB = 1 << 20;
// Its pieces: small at first, so that the program starts at once, each as large as all before.
const PIECES = [256 * KiB, 256 * KiB, 512 * KiB, MiB, 2 * MiB, 4 * MiB, 100];

// Reads `library` through `read` (or whole, as `whole` allows) for a run that takes all of it,
// as `expected` a later conversion compares with: the pieces' sizes and the fingerprint, or the
// error it threw.
async function readAll(library, { bytes = library.bytes, expected = null, whole = true } = {}) {
  const read = async (from, to) => (to > bytes.length ? null : bytes.slice(from, to));
  const made = reading(library, { read, expected, whole });
  const sizes = [];
  try {
    for await (const piece of made.pieces) sizes.push(piece === null ? null : piece.length);
  } catch (error) {
    return { error };
  }
  return { sizes, fingerprint: made.fingerprint(library.size) };
}

const libraryOf = (bytes) => ({
  path: "a.eqf",
  file: new Blob([bytes]),
  size: bytes.length,
  bytes,
});

test("the first read: its pieces, and the fingerprint a later one compares with", async () => {
  const library = libraryOf(bytesOf(SIZE));
  const { sizes, fingerprint } = await readAll(library);
  assert.deepEqual(sizes, PIECES);
  assert.equal(fingerprint.size, SIZE);
  assert.equal(fingerprint.used, SIZE);
  assert.equal(fingerprint.hashes.length, PIECES.length, "a hash after each piece");
  assert.equal(new Set(fingerprint.hashes).size, PIECES.length);
  // A file that cannot be read is the program's failed read, not a change.
  const unreadable = await readAll(library, { bytes: bytesOf(10) });
  assert.deepEqual(unreadable.sizes, [null]);
});

test("only a library's change is a change", () => {
  assert.equal(isChange(changed("a.eqf")), true);
  assert.match(changed("a.eqf").message, /"a\.eqf" changed since it was chosen/);
  for (const other of [new Error("a fault"), new DOMException("gone", "NotReadableError"), null])
    assert.equal(isChange(other), false, String(other));
});

test("a later read finds a library changed, grown, shrunk or gone, whole or in pieces", async () => {
  const library = libraryOf(bytesOf(SIZE));
  const { fingerprint } = await readAll(library);
  for (const whole of [true, false]) {
    const again = await readAll(library, { expected: fingerprint, whole });
    assert.deepEqual(again.sizes, PIECES, `read again as it was (${whole})`);
    for (const [what, now] of [
      ["a byte changed in its last piece", libraryOf(bytesOf(SIZE, SIZE - 1))],
      ["a byte changed in its first piece", libraryOf(bytesOf(SIZE, 5))],
      ["grown", libraryOf(bytesOf(SIZE + 1))],
      ["shrunk", libraryOf(bytesOf(SIZE - 1))],
      ["shrunk to the end of a piece", libraryOf(bytesOf(pieceEnd(4 * MiB, SIZE)))],
    ]) {
      // The library keeps the size it had when chosen; the File gives what it holds now.
      const changed = { ...library, file: now.file };
      const read = await readAll(changed, { bytes: now.bytes, expected: fingerprint, whole });
      if (!whole && what === "grown") {
        assert.deepEqual(read.sizes, again.sizes, "slices of the size chosen read the same bytes");
        continue;
      }
      assert.ok(isChange(read.error), `${what}, ${whole ? "whole" : "in pieces"}: ${read.error}`);
      assert.equal(read.error.path, "a.eqf");
    }
  }
});

test("a run that took only part of the library is compared by slices of that part", async () => {
  const library = libraryOf(bytesOf(SIZE));
  const made = reading(library, { read: async (from, to) => library.bytes.slice(from, to) });
  await made.pieces.next(); // the run stops after the first piece
  const expected = made.fingerprint(PIECES[0]);
  assert.deepEqual([expected.used, expected.hashes.length], [PIECES[0], 1]);
  let slices = 0;
  const later = reading(library, {
    read: async (from, to) => {
      slices += 1;
      return library.bytes.slice(from, to);
    },
    expected,
  });
  await later.pieces.next();
  assert.ok(slices > 0, "not the whole file's stream");
});

test("a whole read comes in pieces cut as slices are, whatever the stream's chunks", async () => {
  // A stream of these chunks (their sizes), as an engine may cut a file.
  const streamOf = (bytes, sizes) =>
    new ReadableStream({
      pull(controller) {
        const size = sizes.shift();
        if (size === undefined) return controller.close();
        controller.enqueue(bytes.slice(0, size));
        bytes = bytes.subarray(size);
        return undefined;
      },
    });
  const table = [
    // the file's size, its chunks, the pieces' ends
    [10, [3, 1, 6], [4, 8, 10]],
    [10, [3, 7], [4, 8, 10]],
    [10, [10], [4, 8, 10]],
    [8, [1, 1, 6], [4, 8]], // no empty piece after the last
    [3, [3], [3]],
  ];
  for (const [size, chunks, ends] of table) {
    const bytes = bytesOf(size);
    const file = { stream: () => streamOf(bytes, [...chunks]) };
    const got = [];
    for await (const piece of streamed(file, (from) => from + 4)) got.push([...piece]);
    const expected = ends.map((end, k) => [...bytes.subarray(ends[k - 1] ?? 0, end)]);
    assert.deepEqual(got, expected, `${size} bytes in chunks of ${chunks}`);
  }
  // Left before the end, the read lets go of the file.
  let cancelled = 0;
  const endless = {
    stream: () =>
      new ReadableStream({
        pull: (controller) => controller.enqueue(new Uint8Array(3)),
        cancel: () => void (cancelled += 1),
      }),
  };
  for await (const piece of streamed(endless, (from) => from + 4)) if (piece.length > 0) break;
  assert.equal(cancelled, 1, "the stream cancelled");
  const failing = {
    stream: () =>
      new ReadableStream({
        pull(controller) {
          controller.error(new TypeError("the file changed"));
        },
      }),
  };
  const failed = [];
  for await (const piece of streamed(failing, (from) => from + 4)) failed.push(piece);
  assert.deepEqual(failed, [null]);
});
