// SPDX-License-Identifier: MIT
// web/worker/sinks.js: what the worker keeps of what the program writes.
import assert from "node:assert/strict";
import { test } from "node:test";
import * as sinks from "../../../web/worker/sinks.js";

const bytesOf = (count, from = 0) => Uint8Array.from({ length: count }, (_, k) => (from + k) % 251);

test("output gathered in chunks and handed over in groups is the output, once", async () => {
  // Chunks of 4 bytes, groups of 2 chunks: pieces of every size, across chunks and groups.
  for (const sizes of [[1], [3, 5, 8], [16, 1, 7], [4, 4, 4, 4, 4], [29, 0, 2]]) {
    const all = bytesOf(sizes.reduce((sum, size) => sum + size, 0));
    const page = sinks.bytes("text/plain", 4, 2);
    const worker = sinks.array();
    let at = 0;
    for (const size of sizes) {
      page.add(all.subarray(at, at + size));
      worker.add(all.subarray(at, at + size));
      at += size;
    }
    const blob = page.blob();
    assert.deepEqual([page.size, blob.size, blob.type], [all.length, all.length, "text/plain"]);
    assert.deepEqual(new Uint8Array(await blob.arrayBuffer()), all, `sizes ${sizes}`);
    assert.deepEqual(worker.joined(), all, `sizes ${sizes}, kept`);
  }
  const groups = [];
  const gathered = sinks.chunked(
    true,
    (chunks) => groups.push(chunks.map((chunk) => chunk[0])),
    2,
    2,
  );
  gathered.add(bytesOf(9));
  assert.deepEqual(
    groups,
    [
      [0, 2],
      [4, 6],
    ],
    "each group handed over once",
  );
  assert.deepEqual(
    gathered.rest().map((chunk) => [...chunk]),
    [[8]],
  );
});

test("what the worker keeps for itself, whole, and what it drops", () => {
  const kept = sinks.array();
  const large = new Uint8Array((16 << 20) + 5).map((_, k) => k % 251);
  kept.add(large.subarray(0, 7));
  kept.add(large.subarray(7));
  assert.ok(Buffer.from(kept.joined()).equals(Buffer.from(large)), "across two chunks");
  const chunks = sinks.chunked(false, null, 4, 2);
  chunks.add(Uint8Array.of(1, 2, 3, 4, 5));
  assert.deepEqual(
    chunks.rest().map((chunk) => [...chunk]),
    [[1, 2, 3, 4], [5]],
  );
  assert.deepEqual(chunks.rest(), [], "given once");
  assert.equal(sinks.bytes().blob().type, "");
  assert.equal(sinks.nothing().add(Uint8Array.of(1)), undefined);
});

test("bytes as a Blob of parts: the bytes, whole, of the type asked", async () => {
  const bytes = new Uint8Array(10).map((_, k) => k);
  for (const [size, part] of [
    [10, 4],
    [8, 4],
    [3, 4],
    [0, 4],
  ]) {
    const blob = sinks.blobOf(bytes.subarray(0, size), "application/octet-stream", part);
    assert.deepEqual(
      [...new Uint8Array(await blob.arrayBuffer())],
      [...bytes.subarray(0, size)],
      `${size} bytes in parts of ${part}`,
    );
    assert.equal(blob.type, "application/octet-stream");
  }
  assert.equal(sinks.blobOf(bytes, "").size, 10, "one part of the default size");
});

test("the places of sections, however many", () => {
  const places = sinks.places();
  for (let k = 0; k < 10000; ++k) places.add(10 * k + 5, 10 * k + 7);
  const taken = places.taken();
  assert.deepEqual(
    [places.count, taken.length, taken[0], taken[1], taken[19998], taken[19999]],
    [10000, 20000, 5, 7, 99995, 99997],
  );
});
