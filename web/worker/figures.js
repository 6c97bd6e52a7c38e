// SPDX-License-Identifier: MIT
// The presets a conversion's runs noted (system/runner_page.cc), as the worker keeps them, and
// their figures as the page draws them: the gains the runs converted each preset to, and what
// the program's own code (web/program/figures.cc) shows of each level.

import * as engine from "./engine.js";

// Levels a preset has, one byte each, in file order.
export const LEVELS = 11;
const LABELS = "/labels";
const SCALES = "/scales";
// The level bytes the scales hold the figures of: every one.
const LEVEL_BYTES = 256;

// Where each name ends among the names, from their lengths.
export function endsOf(lengths) {
  const ends = new Float64Array(lengths.length);
  for (let k = 0, end = 0; k < lengths.length; ++k) {
    end += lengths[k];
    ends[k] = end;
  }
  return ends;
}

// The presets in the columns `noted` (runs.columns()): { count, names, ends, levels, gains },
// each name's bytes among `names` ending at ends[k], its levels at levels[LEVELS * k] and its
// 16 gains after those of the presets before it.
export function presetsOf(noted) {
  const lengths = new Uint16Array(noted.lengths.joined().buffer);
  return {
    count: lengths.length,
    names: noted.names.joined(),
    ends: endsOf(lengths),
    levels: noted.levels.joined(),
    gains: new Int8Array(noted.gains.joined().buffer),
  };
}

// The name of preset k of `presets`, as bytes.
export function nameOf(presets, k) {
  return presets.names.subarray(k === 0 ? 0 : presets.ends[k - 1], presets.ends[k]);
}

// The labels of the report's two tables ({ winamp, quelmar }, each a list of texts) and the
// scales of the levels' figures ({ raw, decibels }, each by level byte), from a fresh instance
// of the program (web/program/figures.cc).
async function tablesOf(module) {
  const program = await engine.start(module, {});
  const made =
    engine.call(program, "trelvox_labels", "boolean", ["string"], [LABELS]) &&
    engine.call(program, "trelvox_scales", "boolean", ["string"], [SCALES]);
  if (!made) throw new Error("the labels of the figures could not be made");
  const [winamp, quelmar] = engine.readText(program, LABELS).split("\n\n");
  const scales = engine.readBytes(program, SCALES);
  return {
    labels: { winamp: winamp.split("\n"), quelmar: quelmar.replace(/\n$/, "").split("\n") },
    scales: {
      raw: new Uint16Array(scales.buffer, scales.byteOffset, LEVEL_BYTES),
      decibels: new Int8Array(scales.buffer, scales.byteOffset + 2 * LEVEL_BYTES, LEVEL_BYTES),
    },
  };
}

// The figures of every preset of `presets`, for the page (protocol.js): { labels, scales,
// nameEnds, names, levels, gains }; the page looks each level's figures up in the scales. Every
// column is a copy the page may take, but for the gains, which the worker has no more use for.
export async function figuresOf(module, presets) {
  const { labels, scales } = await tablesOf(module);
  return {
    labels,
    scales,
    nameEnds: presets.ends.slice(),
    names: presets.names.slice(),
    levels: presets.levels.slice(),
    gains: presets.gains,
  };
}
