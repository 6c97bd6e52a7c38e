// SPDX-License-Identifier: MIT
// What the worker keeps and reads: output gathered in chunks and groups, a library read a slice
// at a time, the notes beside presets, and which libraries a change of code page converts anew.
import assert from "node:assert/strict";
import { test } from "node:test";
import { mayTakeItsName, pathsOf } from "../../../web/worker/library.js";
import * as notes from "../../../web/worker/notes.js";
import * as sinks from "../../../web/worker/sinks.js";
import * as sources from "../../../web/worker/sources.js";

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

// A file of `bytes` as a FileReaderSync reads it, with reads that may come `short` by a byte or
// fail: { file, reader, reads }.
function fileOf(bytes, { short = false, failAt = -1 } = {}) {
  const reads = [];
  const file = { slice: (begin, end) => ({ begin, end }) };
  const reader = {
    readAsArrayBuffer({ begin, end }) {
      reads.push([begin, end]);
      if (begin === failAt) throw new DOMException("removed", "NotFoundError");
      return bytes.slice(begin, Math.min(end - (short ? 1 : 0), bytes.length)).buffer;
    },
  };
  return { file, reader, reads };
}

test("a library read in slices gives its bytes wherever a read begins and ends", () => {
  const bytes = bytesOf(100);
  const { file, reader, reads } = fileOf(bytes);
  const source = sources.ofFile(file, bytes.length, reader, 16);
  const table = [
    [0, 10],
    [10, 20],
    [30, 40],
    [5, 90],
    [99, 1],
    [0, 100],
  ];
  for (const [position, length] of table) {
    assert.deepEqual(
      source.read(position, length),
      bytes.subarray(position, position + length),
      `${length} bytes at ${position}`,
    );
  }
  assert.equal(reads.length, 7, "each slice read once while kept");
  const spent = source.reading();
  assert.ok(spent >= 0 && spent < 10000, `${spent} ms reading`);
  assert.equal(source.reading(), 0, "counted anew once asked");
  source.release();
  assert.deepEqual(source.read(3, 4), bytes.subarray(3, 7), "read anew after release");
  assert.equal(reads.length, 8);
  source.read(50, 4);
  source.read(3, 4);
  assert.equal(reads.length, 10, "after release only the last slice is kept");
  const given = sources.ofBytes(bytes, 100);
  given.release();
  assert.deepEqual([given.reading(), given.size], [0, 100]);
});

test("a library that reads short or fails is a failed read, never fewer bytes", () => {
  const bytes = bytesOf(100);
  const short = fileOf(bytes, { short: true });
  assert.equal(sources.ofFile(short.file, 100, short.reader, 16).read(0, 10), null);
  const failing = fileOf(bytes, { failAt: 32 });
  const source = sources.ofFile(failing.file, 100, failing.reader, 16);
  assert.deepEqual(source.read(0, 10), bytes.subarray(0, 10));
  assert.equal(source.read(20, 20), null, "across the slice that fails");
  const broken = {
    slice: () => {
      throw new TypeError("not a file");
    },
  };
  assert.throws(
    () => sources.ofFile(broken, 100, failing.reader, 16).read(0, 1),
    TypeError,
    "a fault is no failed read",
  );
  assert.equal(sources.ofBytes(null, 10).read(0, 1), null);
  assert.deepEqual(sources.ofBytes(bytes, 100).read(98, 2), bytes.subarray(98, 100));
  assert.equal(
    sources.ofBytes(bytes.subarray(0, 99), 100).read(98, 2),
    null,
    "the page read short",
  );
});

test("whether this worker may read a file at all", () => {
  const bytes = bytesOf(40);
  const reader = (fails) => ({
    readAsArrayBuffer(blob) {
      if (fails) throw fails;
      return blob.bytes.slice(0, blob.size).buffer;
    },
  });
  const file = {
    size: 40,
    bytes,
    slice: (begin, end) => ({ size: end - begin, bytes: bytes.subarray(begin, end) }),
  };
  const refused = new DOMException("refused to a worker", "NotReadableError");
  assert.equal(sources.readable(file, reader(null)), true);
  assert.equal(sources.readable(file, reader(refused)), false);
  assert.equal(
    sources.readable({ ...file, size: 0 }, reader(null)),
    true,
    "an empty file, read whole",
  );
  const asked = [];
  const recording = {
    readAsArrayBuffer(blob) {
      asked.push(blob.size);
      return new ArrayBuffer(blob.size);
    },
  };
  sources.readable(file, recording);
  assert.deepEqual(asked, [1], "one byte of a file that has some, not the whole");
  const empty = {
    size: 0,
    slice() {
      throw new Error("an empty slice reads without the file");
    },
  };
  assert.equal(sources.readable(empty, recording), true);
  assert.deepEqual(asked, [1, 0]);
  assert.throws(() => sources.readable(file, reader(new TypeError("a fault"))), TypeError);
});

const names = (...texts) => {
  const encoded = texts.map((text) => Buffer.from(text, "latin1"));
  let end = 0;
  return {
    bytes: new Uint8Array(Buffer.concat(encoded)),
    ends: Float64Array.from(encoded, (name) => (end += name.length)),
  };
};

test("notes: names the EQ file holds, and earlier presets of the same name", () => {
  const presets = names(
    "Rock",
    " pop\t",
    "Jazz",
    "ROCK",
    "Rock\xa0",
    "Caf\xe9",
    "CAF\xc9",
    "Soft  ",
    "Bass boost",
    "",
  );
  const held = names("[x]", "  POP ", "rock\xa0", "Other", "\tSoft", "Bassboost");
  const { already, also } = notes.of(presets, new Map(), held, "windows-1252");
  // Blanks and tabs around a name are not part of it; those inside, and a no-break space, are,
  // and letter case is not.
  assert.deepEqual([...already], [0, 1, 0, 0, 1, 0, 0, 1, 0, 0]);
  assert.deepEqual([...also], [0, 0, 0, 1, 0, 0, 6, 0, 0, 0]);
  const renamed = notes.of(presets, new Map([[2, Buffer.from("Other")]]), null, "windows-1252");
  assert.deepEqual([...renamed.already], Array(10).fill(0), "no EQ file, nothing held");
  const noted = notes.of(presets, new Map([[2, Buffer.from("Other")]]), held, "windows-1252");
  assert.equal(noted.already[2], 1, "a preset renamed is compared by its new name");
  // Byte A8 is Ё in Windows-1251, and B8 its small letter.
  const cyrillic = notes.of(names("\xb8lka"), new Map(), names("\xa8LKA"), "windows-1251");
  assert.deepEqual([...cyrillic.already], [1]);
  assert.deepEqual(
    [...notes.of(names("\xb8lka"), new Map(), names("\xa8LKA"), "windows-1252").already],
    [0],
  );
});

test("the libraries a change of code page converts anew, and the names of a run's files", () => {
  const header = 31;
  const name = 257;
  const record = 268;
  const table = [
    // path, size, whether its one preset may take a name of the code page
    ["Café.eqf", header + record, true],
    ["Café.eqf", header + name, true], // its levels cut short: converted all the same
    ["Café.eqf", header + record + name - 1, true], // a stray tail of 256 bytes
    ["Café.eqf", header + record + name, false], // a second preset
    ["Café.eqf", header + name - 1, false], // not even a name
    ["Cafe.eqf", header + record, false], // a name of ASCII takes no code page
    ["Привет/Rock.eqf", header + record, false], // the folder's name is not the file's
  ];
  for (const [path, size, takes] of table)
    assert.equal(mayTakeItsName(path, size), takes, `${path} ${size}`);
  assert.deepEqual(pathsOf("a/Rock.eqf", "presets.eq"), ["a/Rock.eqf", "presets.eq"]);
  assert.deepEqual(pathsOf("presets.eqf", "presets.eqf"), [
    "library/presets.eqf",
    "EQ file/presets.eqf",
  ]);
  assert.deepEqual(pathsOf("x/a.eqf", "x"), ["library/x/a.eqf", "EQ file/x"]);
});
