// SPDX-License-Identifier: MIT
// The presets a conversion's runs noted (system/runner_page.cc), as the worker keeps them, and
// their figures as the page draws them, made by the program's own code (web/program/figures.cc)
// from their levels.

import * as engine from "./engine.js";
import * as sinks from "./sinks.js";

// Levels a preset has, one byte each, in file order.
export const LEVELS = 11;
const FIGURES = "/figures";
const LABELS = "/labels";
// The columns of the figures, each as the typed array the page reads it by.
const COLUMNS = { raw: Uint16Array, decibels: Int8Array, gains: Int8Array };

// Where each name ends among the names, from their lengths.
export function endsOf(lengths) {
  const ends = new Float64Array(lengths.length);
  for (let k = 0, end = 0; k < lengths.length; ++k) {
    end += lengths[k];
    ends[k] = end;
  }
  return ends;
}

// The presets in the columns `noted` (runs.columns()): { count, names, ends, levels }, each
// name's bytes among `names` ending at ends[k], its levels at levels[LEVELS * k].
export function presetsOf(noted) {
  const lengths = new Uint16Array(noted.lengths.joined().buffer);
  return {
    count: lengths.length,
    names: noted.names.joined(),
    ends: endsOf(lengths),
    levels: noted.levels.joined(),
  };
}

// The name of preset k of `presets`, as bytes.
export function nameOf(presets, k) {
  return presets.names.subarray(k === 0 ? 0 : presets.ends[k - 1], presets.ends[k]);
}

// The labels of the report's two tables: { winamp, quelmar }, each a list of texts.
async function labelsOf(module) {
  const program = await engine.start(module, {});
  engine.call(program, "trelvox_labels", "boolean", ["string"], [LABELS]);
  const [winamp, quelmar] = engine.readText(program, LABELS).split("\n\n");
  return { winamp: winamp.split("\n"), quelmar: quelmar.replace(/\n$/, "").split("\n") };
}

// The figures of every preset of `presets`, for the page (protocol.js): { labels, nameEnds,
// names, raw, decibels, gains }, each column one typed array, made a piece of the program's
// input at a time.
export async function figuresOf(module, presets) {
  const program = await engine.start(module, {});
  engine.prepare(
    program,
    () => {},
    () => {},
  );
  engine.makeFolder(program, FIGURES);
  const columns = Object.fromEntries(Object.keys(COLUMNS).map((name) => [name, sinks.array()]));
  for (const [number, name] of Object.keys(COLUMNS).entries()) {
    engine.device(program, `${FIGURES}/${name}`, 2 + number, (bytes) => columns[name].add(bytes));
  }
  const room = engine.call(program, "trelvox_input_size", "number", [], []);
  const step = LEVELS * Math.floor(room / LEVELS);
  for (let at = 0; at < presets.levels.length; at += step) {
    const size = engine.putInput(program, presets.levels.subarray(at, at + step));
    const made = engine.call(
      program,
      "trelvox_figures",
      "number",
      ["number", "string"],
      [size, FIGURES],
    );
    if (made !== size / LEVELS) throw new Error("the figures of the presets could not be made");
  }
  const figures = Object.fromEntries(
    Object.entries(COLUMNS).map(([name, Type]) => [name, new Type(columns[name].joined().buffer)]),
  );
  return {
    labels: await labelsOf(module),
    nameEnds: presets.ends.slice(),
    names: presets.names.slice(),
    ...figures,
  };
}
