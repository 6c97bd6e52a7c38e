// SPDX-License-Identifier: MIT
// web/page/presets.js: the presets as the page draws them, from the figures the worker gives, and
// their pages.
import assert from "node:assert/strict";
import { test } from "node:test";
import * as presets from "../../../web/page/presets.js";

test("the presets' columns: each preset's name and figures, where they begin", () => {
  const figures = {
    labels: { winamp: [" 60 Hz", "12 kHz", "Preamp"], quelmar: ["  50 Hz", "1.2 kHz", " Preamp"] },
    names: new Uint8Array(Buffer.from("RockJazzPop")),
    nameEnds: Float64Array.of(4, 8, 11),
    // Each level's figures are looked up by its byte: raw 1000 more, decibels 100 less.
    scales: {
      raw: Uint16Array.from({ length: 256 }, (_, byte) => 1000 + byte),
      decibels: Int8Array.from({ length: 256 }, (_, byte) => byte - 100),
    },
    levels: Uint8Array.of(0, 1, 2, 10, 11, 12, 255, 21, 22),
    gains: Int8Array.of(10, 9, 8, 6, 5, 4, 2, 1, 0),
  };
  const shown = presets.of(figures);
  assert.equal(shown.count, 3);
  assert.deepEqual(
    [0, 1, 2].map((k) => Buffer.from(shown.name(k)).toString()),
    ["Rock", "Jazz", "Pop"],
  );
  const last = shown.figure(2);
  assert.deepEqual(last.winamp.bands, [
    { label: "60 Hz", hertz: 60 },
    { label: "12 kHz", hertz: 12000 },
    { label: "Preamp", hertz: null },
  ]);
  assert.deepEqual(
    [last.winamp.decibels, last.winamp.raw, last.quelmar.decibels],
    [
      [-101, -79, -78],
      [1255, 1021, 1022],
      [2, 1, 0],
    ],
  );
  assert.equal(last.quelmar.bands[1].hertz, 1200);
  const renamed = shown.renamed(new Map([[1, Buffer.from("Blues")]]));
  assert.equal(Buffer.from(renamed.name(1)).toString(), "Blues");
  assert.equal(
    Buffer.from(renamed.renamed(new Map([[0, Buffer.from("Soul")]])).name(1)).toString(),
    "Blues",
    "a second renaming keeps the first",
  );
});

test("the pages of figures: all in the page up to 10,000 presets, then pages of 1,000", () => {
  const table = [
    // presets, page, what it shows
    [0, 0, { first: 0, count: 0, pages: 0 }],
    [10000, 0, { first: 0, count: 10000, pages: 1 }],
    [10001, 0, { first: 0, count: 1000, pages: 11 }],
    [10001, 10, { first: 10000, count: 1, pages: 11 }],
    [14500, 14, { first: 14000, count: 500, pages: 15 }],
  ];
  for (const [count, page, shows] of table)
    assert.deepEqual(presets.pageOf(page, count), shows, `${count}`);
});

test("a band's frequency, from a label that is one; no presets before the figures come", () => {
  const labels = [
    "60 Hz",
    "1.2 kHz",
    "  50 Hz",
    "Preamp",
    "60 Hz!",
    "x60 Hz",
    "1.25 kHz",
    "16 kHz",
  ];
  const figures = {
    labels: { winamp: labels, quelmar: ["Preamp"] },
    names: new Uint8Array(Buffer.from("AB")),
    nameEnds: Float64Array.of(1, 2),
    scales: { raw: new Uint16Array(256), decibels: new Int8Array(256) },
    levels: new Uint8Array(2 * labels.length),
    gains: new Int8Array(2),
  };
  const shown = presets.of(figures);
  assert.deepEqual(
    shown.figure(0).winamp.bands.map(({ hertz }) => hertz),
    [60, 1200, 50, null, null, null, 1250, 16000],
  );
  assert.deepEqual(
    [Buffer.from(shown.name(0)).toString(), Buffer.from(shown.name(1)).toString()],
    ["A", "B"],
  );
  const { none } = presets;
  assert.deepEqual(
    [none.count, none.name(0), none.figure(0), none.renamed(new Map())],
    [0, new Uint8Array(0), null, none],
  );
});
