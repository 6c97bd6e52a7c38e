// SPDX-License-Identifier: MIT
// web/shared/choice.js: the EQ file of a choice of presets, as the worker makes it at a press: the
// EQ file's own bytes, then the chosen sections as the program wrote them, in order, with
// sections made anew under another code page in their places.
import assert from "node:assert/strict";
import { test } from "node:test";
import * as choice from "../../../web/shared/choice.js";

const encoder = new TextEncoder();

// An EQ file of `existing` bytes and `count` sections, the section `gap` (if any) followed by a
// stray header that no place covers, as a cut-short preset leaves: { eq, places, sections }.
function eqFileOf(existing, count, { gap = -1, long = 0 } = {}) {
  const parts = [encoder.encode(existing)];
  const places = [];
  const sections = [];
  let at = parts[0].length;
  for (let k = 0; k < count; ++k) {
    const section = encoder.encode(
      `[Preset ${k}${"x".repeat(long)}]\r\nBand1=${k % 10}\r\n` + "PreAmp=0\r\nDefault=1\r\n\r\n",
    );
    parts.push(section);
    sections.push(section);
    places.push(at, at + section.length);
    at += section.length;
    if (k === gap) {
      const stray = encoder.encode("[Cut short]\r\n");
      parts.push(stray);
      at += stray.length;
    }
  }
  const bytes = new Uint8Array(at);
  parts.reduce((offset, part) => {
    bytes.set(part, offset);
    return offset + part.length;
  }, 0);
  return {
    bytes,
    eq: new Blob([bytes], { type: "application/octet-stream" }),
    places: Float64Array.from(places),
    sections,
    start: bytes.subarray(0, places.length > 0 ? places[0] : at),
    base: parts[0].length,
  };
}

// What the choice must give: the start, then each chosen section, or its replacement.
function expected(file, chosen, replaced = new Map()) {
  const pieces = [
    file.start,
    ...chosen.flatMap((on, k) => (on ? [replaced.get(k) ?? file.sections[k]] : [])),
  ];
  return Buffer.concat(pieces.map((piece) => Buffer.from(piece)));
}

function stateOf(chosen) {
  const state = choice.all(chosen.length);
  choice.set(
    state,
    chosen.flatMap((on, k) => (on ? [] : [k])),
    false,
  );
  return state;
}

// Makes the choice's Blob as the worker and the page do: the worker holds only what the program
// appended, from `file.base` on, and copies the chosen sections out of it; the page puts the EQ
// file's own content before the copy. Gives its bytes.
async function made(file, chosen, replaced = new Map()) {
  const appended = file.bytes.slice(file.base);
  const pieces = choice.pieces(stateOf(chosen), file.places, replaced);
  const rest = choice.copied(structuredClone(pieces), appended, file.eq.type, file.base);
  const blob = new Blob([file.bytes.subarray(0, file.base), rest], { type: rest.type });
  return { bytes: Buffer.from(await blob.arrayBuffer()), blob, pieces };
}

const every = (count, pick) => Array.from({ length: count }, (_, k) => (pick(k) ? 1 : 0));

test("choices of every kind give the EQ file's bytes and the chosen sections", async () => {
  const file = eqFileOf("[Mine]\r\nPreAmp=1\r\n", 100, { gap: 40 });
  const renamed = new Map([
    [3, encoder.encode("[Caf\xe9]\r\nPreAmp=0\r\nDefault=1\r\n\r\n")],
    [4, encoder.encode("[Entry1]\r\nPreAmp=0\r\nDefault=1\r\n\r\n")],
  ]);
  const table = [
    // what is chosen, sections renamed, the pieces it takes (a run of neighbours is one)
    ["one box left out", every(100, (k) => k !== 50), new Map(), 4], // and the stray header
    ["every other box", every(100, (k) => k % 2 === 1), new Map(), 51],
    ["one box", every(100, (k) => k === 7), new Map(), 2],
    ["the first and the last", every(100, (k) => k === 0 || k === 99), new Map(), 3],
    ["around the stray header", every(100, (k) => k === 40 || k === 41), new Map(), 3],
    ["all, two renamed side by side", every(100, () => true), renamed, 6],
    [
      "every other, renamed ones among them",
      every(100, (k) => k % 2 === 1 || k === 4),
      renamed,
      52,
    ],
    ["all", every(100, () => true), new Map(), 3],
  ];
  for (const [what, chosen, replaced, pieces] of table) {
    const got = await made(file, chosen, replaced);
    assert.deepEqual(got.bytes, expected(file, chosen, replaced), what);
    assert.equal(got.pieces.ranges.length / 2, pieces, `${what}: its pieces`);
    assert.equal(got.blob.type, "application/octet-stream", `${what}: its type`);
  }
});

test("an EQ file of one byte before its sections, which a piece made anew never mistakes", async () => {
  const file = eqFileOf("x", 40);
  const renamed = new Map([[20, encoder.encode("[Entry1]\r\nPreAmp=0\r\nDefault=1\r\n\r\n")]]);
  for (const chosen of [every(40, (k) => k % 2 === 0), every(40, (k) => k !== 1)]) {
    assert.deepEqual((await made(file, chosen, renamed)).bytes, expected(file, chosen, renamed));
  }
});

test("none chosen is the EQ file's own bytes alone; no section made, the EQ file as it is", async () => {
  const file = eqFileOf("[Mine]\r\n", 5);
  assert.deepEqual(
    (
      await made(
        file,
        every(5, () => false),
      )
    ).bytes,
    Buffer.from("[Mine]\r\n"),
  );
  const empty = eqFileOf("[Mine]\r\n", 0);
  assert.deepEqual((await made(empty, [])).bytes, Buffer.from("[Mine]\r\n"));
});

test("a copy larger than one part of the copy is whole", async () => {
  // Sections of about 4 KiB, every other one chosen: the copy fills several parts of 16 MiB.
  const file = eqFileOf("[Mine]\r\n", 12000, { long: 4000 });
  const chosen = every(12000, (k) => k % 2 === 0);
  const got = await made(file, chosen);
  assert.ok(got.bytes.length > 16 << 20, `${got.bytes.length} bytes`);
  assert.ok(got.bytes.equals(expected(file, chosen)));
});

test("the count follows the boxes that change, whatever is asked twice", () => {
  const state = choice.all(5);
  choice.set(state, [1, 1, 3], false);
  assert.equal(state.count, 3);
  choice.set(state, [1, 2], false);
  assert.equal(state.count, 2);
  choice.set(state, [0, 1, 2, 3, 4], true);
  assert.deepEqual([state.count, [...state.chosen]], [5, [1, 1, 1, 1, 1]]);
});
