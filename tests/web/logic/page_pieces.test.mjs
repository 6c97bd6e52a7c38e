// SPDX-License-Identifier: MIT
// web/worker/page_pieces.js: a file the worker reads itself, or asks the page for piece by piece.
import assert from "node:assert/strict";
import { test } from "node:test";
import { pieceCame, readerOf } from "../../../web/worker/page_pieces.js";

const textOf = (bytes) => (bytes === null ? null : Buffer.from(bytes).toString());

test("a file the worker may read is read by it, and nothing is asked of the page", async () => {
  const asked = [];
  const read = readerOf(1, new Blob(["abcdef"]), 0, (fields) => asked.push(fields), true);
  assert.equal(textOf(await read(1, 4)), "bcd");
  assert.equal(await read(4, 9), null, "a read past its end is short, so none");
  assert.deepEqual(asked, []);
});

test("a file it may not read is asked for piece by piece, each answered by its own", async () => {
  const asked = [];
  const ofLibrary = readerOf(7, new Blob(["x"]), 2, (fields) => asked.push(fields), false);
  const ofEq = readerOf(8, new Blob(["y"]), null, (fields) => asked.push(fields), false);
  const first = ofLibrary(0, 3);
  const second = ofLibrary(3, 6);
  const third = ofEq(0, 1);
  assert.deepEqual(
    asked.map(({ id, library, from, to }) => [id, library, from, to]),
    [
      [7, 2, 0, 3],
      [7, 2, 3, 6],
      [8, null, 0, 1],
    ],
  );
  const pieces = asked.map(({ piece }) => piece);
  assert.equal(new Set(pieces).size, 3, "each ask its own piece");
  pieceCame(pieces[1], new Uint8Array(Buffer.from("def")));
  pieceCame(pieces[2], null);
  pieceCame(pieces[0], new Uint8Array(Buffer.from("abc")));
  assert.deepEqual((await Promise.all([first, second, third])).map(textOf), ["abc", "def", null]);
  pieceCame(pieces[0], new Uint8Array(1)); // answered twice, or never asked: nothing happens
  pieceCame(-1, null);
});
