// SPDX-License-Identifier: MIT
// The report of a conversion, made when it is shown: nothing of it is held before. What each run
// printed is kept but for its whole presets' lines (runs.js), which stand after its banner; a
// preset's lines depend on its record alone, so they are printed anew, by the program's own code
// (web/program/report.cc), from its name and levels as the run noted them. The report is the
// runs' reports one after the other, as the program prints them.
//
// The page shows it a part at a time, PRESETS_PER_PART presets a part (about 8 MiB): what a run
// printed before its presets goes with the part of its first preset, what it printed after them
// with the part of its last, and a run of no presets with the part before it.

import * as engine from "./engine.js";
import { LEVELS, nameOf } from "./figures.js";
import * as sinks from "./sinks.js";

export const PRESETS_PER_PART = 13000;
const LENGTH_BYTES = 2;
// The type of the report's download: text, as the program prints it.
const REPORT_TYPE = "text/plain";

// How many parts the report of `count` presets comes in.
export function partCount(count) {
  return Math.max(1, Math.ceil(count / PRESETS_PER_PART));
}

// The input of the program's report (web/program/report.cc) for the presets `from` to `to` of
// `presets`, each named as `renamed` (a Map of preset to its name, bytes) has it where it does,
// as many of them as `room` bytes hold: the bytes, and where the presets they hold end.
function inputOf(presets, renamed, from, to, room) {
  const input = new Uint8Array(room);
  let used = 0;
  let k = from;
  for (; k < to; ++k) {
    const name = renamed.get(k) ?? nameOf(presets, k);
    if (used + LENGTH_BYTES + name.length + LEVELS > room) break;
    input[used] = name.length & 0xff;
    input[used + 1] = name.length >> 8;
    input.set(name, used + LENGTH_BYTES);
    used += LENGTH_BYTES + name.length;
    input.set(presets.levels.subarray(LEVELS * k, LEVELS * (k + 1)), used);
    used += LEVELS;
  }
  return { bytes: input.subarray(0, used), end: k };
}

// A maker of the report's lines of presets, in a fresh instance of the program: lines(from, to)
// hands the lines of presets `from` to `to` to `take(bytes)`.
async function linesMaker(module, presets, renamed, take) {
  const program = await engine.start(module, {});
  engine.prepare(program, take, () => {});
  const room = engine.call(program, "trelvox_input_size", "number", [], []);
  return (from, to) => {
    for (let at = from; at < to;) {
      const { bytes, end } = inputOf(presets, renamed, at, to, room);
      const size = engine.putInput(program, bytes);
      if (engine.call(program, "trelvox_report", "number", ["number"], [size]) !== end - at) {
        throw new Error("the report of the presets could not be made");
      }
      at = end;
    }
  };
}

// The runs' reports in order, each as its items: what it printed before its presets, its
// presets (from, to), what it printed after them; each item with the part it goes in.
function itemsOf(runs) {
  const items = [];
  let first = 0;
  let part = 0;
  for (const run of runs) {
    const { printed, bannerEnd, sections: presets } = run;
    const end = first + presets;
    if (presets > 0) part = Math.floor(first / PRESETS_PER_PART);
    items.push({ part, text: printed.subarray(0, bannerEnd) });
    for (let from = first; from < end;) {
      const to = Math.min(end, (Math.floor(from / PRESETS_PER_PART) + 1) * PRESETS_PER_PART);
      items.push({ part: Math.floor(from / PRESETS_PER_PART), from, to });
      from = to;
    }
    if (presets > 0) part = Math.floor((end - 1) / PRESETS_PER_PART);
    items.push({ part, text: printed.subarray(bannerEnd) });
    first = end;
  }
  return items;
}

// Writes the items of the report in part `only` (or in every part, when null) to `take(bytes)`.
async function write(module, conversion, only, take) {
  const { runs, presets, renamed } = conversion;
  const lines = await linesMaker(module, presets, renamed, take);
  for (const item of itemsOf(runs)) {
    if (only !== null && item.part !== only) continue;
    if (item.text) take(item.text);
    else lines(item.from, item.to);
  }
}

// Part `part` of the report of `conversion` ({ runs, presets, renamed }: the runs, each with
// what it printed, where its banner ends and its count of presets, `sections`; the presets
// noted; the names given anew), as bytes.
export async function part(module, conversion, which) {
  const made = sinks.array();
  await write(module, conversion, which, (bytes) => made.add(bytes));
  return made.joined();
}

// The whole report of `conversion`, as a Blob made of parts as the program prints them.
export async function whole(module, conversion) {
  const made = sinks.bytes(REPORT_TYPE);
  await write(module, conversion, null, (bytes) => made.add(bytes));
  return made.blob();
}
