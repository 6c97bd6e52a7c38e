// SPDX-License-Identifier: MIT
// web/worker/pieces.js: a library read ahead in pieces, and the source a run reads it from as
// they come.
import assert from "node:assert/strict";
import { test } from "node:test";
import { PIECE_BYTES, fed, inPieces, pieceEnd, readable } from "../../../web/worker/pieces.js";

const bytesOf = (text) => new Uint8Array(Buffer.from(text));
const textOf = (bytes) => (bytes === null ? null : Buffer.from(bytes).toString());

test("the pieces come in order, each whole, the last short, several read at once", async () => {
  const file = "abcdefghij";
  for (const [piece, ahead, expected] of [
    [3, 2, ["abc", "def", "ghi", "j"]],
    [5, 4, ["abcde", "fghij"]],
    [20, 1, ["abcdefghij"]],
  ]) {
    let reading = 0;
    let most = 0;
    const asked = [];
    const read = async (from, to) => {
      asked.push([from, to]);
      most = Math.max(most, ++reading);
      await new Promise((resolve) => setTimeout(resolve, 2 * (to - from))); // longer first
      reading -= 1;
      return bytesOf(file.slice(from, to));
    };
    const got = [];
    for await (const bytes of inPieces(file.length, read, { piece, ahead }))
      got.push(textOf(bytes));
    assert.deepEqual(got, expected, `pieces of ${piece}`);
    assert.equal(most, Math.min(ahead, expected.length), `pieces of ${piece}: ${ahead} ahead`);
    assert.equal(asked.length, expected.length, "each piece read once");
  }
  const none = [];
  for await (const bytes of inPieces(0, async () => bytesOf("x"))) none.push(bytes);
  assert.deepEqual(none, [], "an empty file has no pieces");
});

test("unasked, the first pieces are small, each as large as all before it, up to the largest", async () => {
  const KiB = 1024;
  const MiB = 1024 * KiB;
  const cases = [
    [0, []],
    [100, [100]],
    [300 * KiB, [256 * KiB, 44 * KiB]],
    [9 * MiB + 1, [256 * KiB, 256 * KiB, 512 * KiB, MiB, 2 * MiB, 4 * MiB, MiB + 1]],
    [16 * MiB, [256 * KiB, 256 * KiB, 512 * KiB, MiB, 2 * MiB, 4 * MiB, 4 * MiB, 4 * MiB]],
  ];
  for (const [size, expected] of cases) {
    const sizes = [];
    for await (const bytes of inPieces(size, async (from, to) => new Uint8Array(to - from)))
      sizes.push(bytes.length);
    assert.deepEqual(sizes, expected, `a file of ${size} bytes`);
  }
  assert.equal(
    pieceEnd(64 * MiB, Infinity),
    64 * MiB + PIECE_BYTES,
    "none larger than the largest",
  );
});

test("a piece that cannot be read comes as null, and the reads after it go on", async () => {
  const read = async (from, to) => (from === 2 ? null : bytesOf("abcdef".slice(from, to)));
  const got = [];
  for await (const bytes of inPieces(6, read, { piece: 2, ahead: 2 })) got.push(textOf(bytes));
  assert.deepEqual(got, ["ab", null, "ef"]);
});

test("a source gives what came, within a piece or across them, and nothing past it", () => {
  const source = fed(9);
  source.add(bytesOf("abc"));
  source.add(bytesOf("def"));
  const first = source.read(0, 2);
  assert.equal(textOf(first), "ab");
  assert.equal(first.buffer.byteLength, 3, "within a piece, the piece itself");
  assert.equal(textOf(source.read(2, 3)), "cde", "across two pieces");
  assert.equal(textOf(source.read(4, 10)), "ef", "as much as came");
  assert.equal(source.read(6, 1), null, "nothing yet past what came");
  assert.equal(source.given, 6);
  source.add(bytesOf("ghi"));
  assert.equal(textOf(source.read(5, 2)), "fg");
  assert.equal(source.size, 9);
  const failing = fed(6);
  failing.add(bytesOf("abc"));
  failing.fail();
  failing.add(bytesOf("def"));
  assert.equal(textOf(failing.read(1, 9)), "bc", "what came before the failure");
  assert.equal(failing.read(3, 1), null, "nothing from where reading failed");
});

test("whether a worker may read a file: a refusal says no, any other fault goes on", () => {
  const refusing = (name) => ({
    readAsArrayBuffer() {
      throw new DOMException("refused", name);
    },
  });
  const reads = [];
  const reader = { readAsArrayBuffer: (blob) => reads.push(blob.size) };
  assert.equal(readable(new Blob(["abc"]), reader), true);
  assert.equal(readable(new Blob([]), reader), true);
  assert.deepEqual(reads, [1, 0], "a byte of it, or an empty file whole");
  assert.equal(readable(new Blob(["abc"]), refusing("NotReadableError")), false);
  assert.throws(() => readable(new Blob(["abc"]), refusing("DataCloneError")), /refused/);
});
