// SPDX-License-Identifier: MIT
// web/worker/eq_file.js with the program itself (program.mjs): the edges of the chosen EQ file the
// runs need, its whole read (the names of its sections, its fingerprint), and whether that read
// is the file the runs were given.
import assert from "node:assert/strict";
import { test } from "node:test";
import { needsProgram, programModule, worker } from "./program.mjs";

const eqFile = worker?.eqFile; // null where the program is missing, and these tables skipped
const fingerprint = await import("../../../web/shared/fingerprint.js");

const MiB = 1 << 20;
// Sections past the program's input of 1 MiB, so that one piece of the read is several of its.
const many = Array.from({ length: 40000 }, (_, k) => `[Preset ${k}]\r\nPreAmp=0\r\n\r\n`).join("");
const FILES = {
  "two sections, the last line unended": [
    "[Mine]\r\nPreAmp=31\r\n[Two]\r\nBand1=2",
    ["Mine", "Two"],
  ],
  "a byte order mark, LF line ends": ["\xef\xbb\xbf[Mine]\n[x]y]\nBand1=[2]\n", ["Mine", "x]y"]],
  empty: ["", []],
  "a section a piece": [many, Array.from({ length: 40000 }, (_, k) => `Preset ${k}`)],
};

const bytesOf = (text) => new Uint8Array(Buffer.from(text, "latin1"));
const namesOf = ({ names, ends }) =>
  Array.from(ends, (end, k) =>
    Buffer.from(names.subarray(k ? ends[k - 1] : 0, end)).toString("latin1"),
  );

// Hands `bytes` to `add` in pieces of `piece` bytes.
const inPiecesOf = (bytes, piece) => async (add) => {
  for (let at = 0; at < bytes.length; at += piece) add(bytes.subarray(at, at + piece));
};

test(
  "the whole read: the names of its sections and its fingerprint, however it comes",
  needsProgram,
  async () => {
    const module = await programModule();
    for (const [what, [text, names]] of Object.entries(FILES)) {
      const bytes = bytesOf(text);
      const expected = await fingerprint.ofFile(new Blob([bytes]));
      for (const piece of [1, 7, 3 * MiB]) {
        if (piece === 1 && bytes.length > MiB) continue; // a byte at a time is the other files'
        const held = await eqFile.whole(module, inPiecesOf(bytes, piece));
        assert.deepEqual(namesOf(held.names), names, `${what}, pieces of ${piece}`);
        assert.deepEqual(held.fingerprint, expected, `${what}: its fingerprint`);
        assert.deepEqual(
          [held.size, [...held.start], held.last],
          [
            bytes.length,
            [...bytes.subarray(0, eqFile.START_SIZE)],
            bytes.length ? bytes.at(-1) : null,
          ],
          `${what}: its edges`,
        );
        const read = async (from, to) => bytes.slice(from, to);
        const edges = await eqFile.edges(bytes.length, read);
        assert.deepEqual(eqFile.matching(held, edges), {
          fingerprint: expected,
          names: held.names,
        });
      }
    }
  },
);

test(
  "a whole read that is not the file the runs were given, or none, is not taken",
  needsProgram,
  async () => {
    const module = await programModule();
    const bytes = bytesOf(`[Mine]\r\n${"Band1=2\r\n".repeat(10)}PreAmp=31\r\n`);
    const read = (of) => async (from, to) => of.slice(from, to);
    const given = await eqFile.edges(bytes.length, read(bytes));
    for (const [what, now] of [
      ["grown", bytesOf(`${Buffer.from(bytes).toString("latin1")}[New]\r\n`)],
      ["its first byte changed", bytesOf(`(${Buffer.from(bytes.subarray(1)).toString("latin1")}`)],
      [
        "its last byte changed",
        bytesOf(`${Buffer.from(bytes.subarray(0, -1)).toString("latin1")};`),
      ],
    ]) {
      const held = await eqFile.whole(module, inPiecesOf(now, 16));
      assert.equal(eqFile.matching(held, given), null, what);
    }
    assert.equal(eqFile.matching(null, given), null, "a read that failed");
    const refused = async () => {
      throw new DOMException("the file changed", "NotReadableError");
    };
    assert.equal(await eqFile.whole(module, refused), null, "a file that cannot be read");
    const broken = async () => {
      throw new TypeError("a fault");
    };
    await assert.rejects(eqFile.whole(module, broken), /a fault/, "any other fault goes on");
    // The edges: the first bytes and the last, or null where they cannot be read.
    assert.equal(await eqFile.edges(bytes.length, async () => null), null);
    const short = await eqFile.edges(3, read(bytesOf("[a]")));
    assert.deepEqual([short.size, [...short.start], short.last], [3, [...bytesOf("[a]")], 0x5d]);
    const empty = await eqFile.edges(0, async () => assert.fail("nothing to read"));
    assert.deepEqual([empty.size, empty.start.length, empty.last], [0, 0, null]);
    assert.equal(await eqFile.edges(3, async () => null), null, "a short file not read");
    const startOnly = async (from, to) => (from === 0 ? bytes.slice(from, to) : null);
    assert.equal(await eqFile.edges(bytes.length, startOnly), null, "its last byte not read");
    // A read that ends in an empty piece keeps the last byte it read.
    const endingEmpty = async (add) => {
      add(bytes);
      add(new Uint8Array(0));
    };
    assert.equal((await eqFile.whole(module, endingEmpty)).last, bytes.at(-1));
  },
);

test(
  "the whole read as a stream where the worker may read the file, else in pieces the page reads",
  needsProgram,
  async () => {
    const module = await programModule();
    const bytes = bytesOf(`[Mine]\r\n${"Band1=2\r\n".repeat(10)}[Two]\r\n`);
    const file = new Blob([bytes]);
    const asked = [];
    const read = async (from, to) => {
      asked.push([from, to]);
      return bytes.slice(from, to);
    };
    const expected = await fingerprint.ofFile(file);
    for (const itself of [true, false]) {
      asked.length = 0;
      const held = await eqFile.whole(module, eqFile.readingAll(file, bytes.length, read, itself));
      assert.deepEqual(namesOf(held.names), ["Mine", "Two"], `read by the worker: ${itself}`);
      assert.deepEqual(held.fingerprint, expected);
      assert.deepEqual(asked, itself ? [] : [[0, bytes.length]], "what the page was asked");
    }
    const failing = async (from, to) => (from === 0 ? null : bytes.slice(from, to));
    const failed = eqFile.readingAll(file, bytes.length, failing, false);
    assert.equal(await eqFile.whole(module, failed), null, "a piece the page could not read");
  },
);
