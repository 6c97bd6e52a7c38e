// SPDX-License-Identifier: MIT
// web/worker/runs.js, eq_file.js, report.js and figures.js with the program itself (program.mjs):
// a conversion as the worker makes it, the library fed in pieces, against the command-line
// program's run on the same files, for every library and EQ file of the table together.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import program from "../program.js";
import {
  commandLine,
  convertInWorker,
  figuresInWorker,
  fileOf,
  needsProgram,
  reconvertInWorker,
  worker,
} from "./program.mjs";

const { library, levels } = program;

const work = fs.mkdtempSync(path.join(os.tmpdir(), "trelvox-runs-"));
process.on("exit", () => fs.rmSync(work, { recursive: true, force: true }));

const RECORD_CUT = 262; // a record whose levels are cut short
const LIBRARIES = {
  "Three.eqf": library([
    ["Rock", levels(1)],
    ["Pop", levels(2)],
    ["Jazz", levels(3)],
  ]),
  "Cut.eqf": Buffer.concat([
    library([["Whole", levels(4)]]),
    library([["Cut", levels(5)]]).subarray(31, 31 + RECORD_CUT),
  ]),
  "Solo.eqf": library([["Entry1", levels(6)]]),
  "Empty.eqf": library([]),
  "notes.txt": Buffer.from("not a library at all\r\n"),
};
const EQ_FILES = {
  none: null,
  ended: Buffer.from("[Mine]\r\nPreAmp=31\r\n"),
  unended: Buffer.from("[Mine]\r\nPreAmp=31"),
  // Past the first bytes the program reads, its last byte read on its own (a line end before it).
  "long, unended": Buffer.from(`[Mine]\r\n${"Band1=2\r\n".repeat(7)}PreAmp=31\r\n;`),
  "a library": LIBRARIES["Three.eqf"],
};

// The command line's run of the same files, in a folder of its own.
function byCommandLine(libraries, existing, eqName) {
  const folder = fs.mkdtempSync(path.join(work, "run-"));
  const named = libraries.map(([name, bytes]) => ({ path: name, bytes }));
  return program.run(commandLine, folder, named, eqName, existing);
}

const text = (bytes) => (bytes === null ? null : Buffer.from(bytes).toString("latin1"));

test(
  "a conversion in the worker, fed in pieces, is the command line's to the byte",
  needsProgram,
  async () => {
    const jobs = [
      ...Object.entries(LIBRARIES).map((entry) => [entry]),
      Object.entries(LIBRARIES), // all of them, one after the other, into one EQ file
    ];
    for (const libraries of jobs) {
      for (const [kind, existing] of Object.entries(EQ_FILES)) {
        const eqName = existing === null ? "out.eq" : "mine.eq";
        const expected = byCommandLine(libraries, existing, eqName);
        const wanted = {
          eq: text(expected.eq),
          report: text(expected.output),
          messages: program.messagesOf(expected).map((bytes) => `${text(bytes)}\n`),
        };
        for (const piece of [0, 1, 7, 300]) {
          const what = `${libraries.map(([name]) => name).join(", ")} into ${kind}, pieces of ${piece}`;
          const file = existing === null ? null : fileOf(eqName, existing);
          const made = await convertInWorker(libraries, file, piece);
          assert.equal(text(made.eq), wanted.eq, `${what}: the EQ file`);
          assert.equal(text(made.report), wanted.report, `${what}: the report`);
          assert.deepEqual(made.messages, wanted.messages, `${what}: the messages`);
          const names = program.presetsOf(expected).map(({ name }) => text(name));
          const noted = Array.from({ length: made.presets.count }, (_, k) =>
            text(
              made.presets.names.subarray(k ? made.presets.ends[k - 1] : 0, made.presets.ends[k]),
            ),
          );
          assert.deepEqual(noted, names, `${what}: the presets noted`);
        }
      }
    }
  },
);

test("a library chosen as the EQ file too: the program says it is both", needsProgram, async () => {
  const bytes = LIBRARIES["Three.eqf"];
  const same = fileOf("Three.eqf", bytes);
  const made = await convertInWorker([["Three.eqf", bytes]], same, 0, { files: [same] });
  const expected = byCommandLine([["Three.eqf", bytes]], bytes, "Three.eqf");
  assert.deepEqual(
    made.messages,
    program.messagesOf(expected).map((message) => `${text(message)}\n`),
  );
  assert.match(made.messages[0], /is both the input and the output file/);
  assert.equal(text(made.report), text(expected.output));
  assert.equal(text(made.eq), text(bytes), "the file is left as it was");
  // A copy alike in name, size and time is taken for the file itself: it is a library, refused
  // either way.
  const copy = fileOf("Three.eqf", bytes);
  const refused = await convertInWorker([["Three.eqf", bytes]], copy, 0);
  assert.deepEqual(refused.messages, made.messages);
  // Another time of change: another file, refused as a library.
  const other = new File([bytes], "Three.eqf", { lastModified: 2000 });
  const library = await convertInWorker([["Three.eqf", bytes]], other, 0);
  assert.match(library.messages[0], /is a Winamp2 equalizer file, not an EQ file/);
});

test(
  "what each run tells the page: its sections, whether it converted, how the EQ file stood",
  needsProgram,
  async () => {
    const libraries = [
      ...Object.entries(LIBRARIES).filter(([name]) => name !== "notes.txt"),
      ["notes.txt", Buffer.alloc(4000, "A")], // no library, and larger than what tells so
    ];
    // Per run, in order: converted, a library, sections; the first of them numbered among all.
    const expected = [
      [true, true, 3],
      [false, true, 1], // its second record cut short: the first is kept
      [true, true, 1],
      [true, true, 0],
      [false, false, 0],
    ];
    for (const kind of ["none", "unended"]) {
      const existing = EQ_FILES[kind];
      // How the EQ file stood before each run: as the command line leaves it after those before.
      const before = libraries.map((_, k) => {
        if (k === 0) return existing?.length ?? null;
        return byCommandLine(libraries.slice(0, k), existing, "mine.eq").eq.length;
      });
      for (const piece of [0, 7]) {
        const what = `into ${kind}, pieces of ${piece}`;
        const taken = [];
        const file = existing === null ? null : fileOf("mine.eq", existing);
        const { conversion } = await convertInWorker(libraries, file, piece, { taken });
        const told = conversion.runs.map((run) => [run.converted, run.isLibrary, run.sections]);
        assert.deepEqual(told, expected, what);
        let first = 0;
        for (const [k, run] of conversion.runs.entries()) {
          assert.equal(run.first, first, `${what}: run ${k}'s first section`);
          first += run.sections;
          assert.equal(run.appended, run.sections > 0, `${what}: run ${k} appended`);
          assert.equal(run.sizeBefore, before[k], `${what}: the EQ file before run ${k}`);
        }
        for (const k of [0, 1, 2, 3])
          assert.equal(
            conversion.runs[k].given,
            libraries[k][1].length,
            `${what}: library ${k} whole`,
          );
        if (piece > 0) {
          const pieces = Math.ceil(libraries[4][1].length / piece);
          assert.ok(taken[4].count < pieces / 2, `${what}: no library: the rest is never read`);
        }
      }
    }
  },
);

test(
  "a read that fails ends its run as the program's failed read, what came before kept",
  needsProgram,
  async () => {
    const three = LIBRARIES["Three.eqf"];
    const solo = LIBRARIES["Solo.eqf"];
    const mine = fileOf("mine.eq", EQ_FILES.ended);
    const oneSection = byCommandLine(
      [["Three.eqf", three.subarray(0, 31 + 268)]],
      EQ_FILES.ended,
      "mine.eq",
    );
    const soloAfter = byCommandLine([["Solo.eqf", solo]], oneSection.eq, "mine.eq");
    for (const piece of [7, 100]) {
      const made = await convertInWorker(
        [
          ["Three.eqf", three],
          ["Solo.eqf", solo],
        ],
        mine,
        piece,
        { failAt: [400] }, // inside the second record
      );
      const [failed, after] = made.conversion.runs;
      assert.deepEqual([failed.converted, failed.sections, after.converted], [false, 1, true]);
      assert.deepEqual(
        made.messages,
        ['ERROR: could not read "Three.eqf"\n'],
        `pieces of ${piece}`,
      );
      assert.equal(
        text(made.eq),
        text(soloAfter.eq),
        `pieces of ${piece}: the first preset, then Solo`,
      );
    }
  },
);

test(
  "a lone preset converted anew under another code page is what a conversion under it makes",
  needsProgram,
  async () => {
    // A lone Entry1 takes its file's name where the code page can write it: "Café" in
    // Windows-1252, never in Big5, which keeps Entry1.
    const solo = ["Caf\u00e9.eqf", LIBRARIES["Solo.eqf"]];
    const jobs = [
      [[solo], "none", 0],
      [[solo], "ended", 0],
      [[solo], "a library", 0], // refused: its run prints the refusal again
      [[["Three.eqf", LIBRARIES["Three.eqf"]], solo], "none", 1],
      [[["Three.eqf", LIBRARIES["Three.eqf"]], solo], "unended", 1],
    ];
    for (const [libraries, kind, k] of jobs) {
      const eqFile = () => (EQ_FILES[kind] === null ? null : fileOf("mine.eq", EQ_FILES[kind]));
      const first = await convertInWorker(libraries, eqFile(), 0, { codepage: "big5" });
      const names = [];
      for (const codepage of ["windows-1252", "big5"]) {
        const what = `${libraries.length} libraries into ${kind}, anew in ${codepage}`;
        const fresh = await convertInWorker(libraries, eqFile(), 0, { codepage });
        const run = fresh.conversion.runs[k];
        for (const piece of [0, 7]) {
          const made = await reconvertInWorker(first, k, codepage, piece);
          const section = made.section ?? new Uint8Array(0); // none where the run appended none
          assert.equal(text(section), text(fresh.eq.subarray(run.sizeBefore ?? 0)), what);
          assert.equal(text(made.printed), text(run.printed), `${what}: what it printed`);
          assert.equal(made.bannerEnd, run.bannerEnd, `${what}: where its banner ends`);
          const { names: all, ends } = fresh.presets;
          const name =
            run.sections === 0 ? null : all.subarray(ends[run.first - 1] ?? 0, ends[run.first]);
          assert.equal(text(made.name), text(name), `${what}: its preset's name`);
        }
        names.push(text(fresh.eq).match(/\[([^\]]*)\]\r\n[^[]*$/)?.[1]);
      }
      const refused = kind === "a library";
      const expected = refused ? [undefined, undefined] : ["Caf\xe9", "Entry1"];
      assert.deepEqual(names, expected, "the name in each code page");
    }
  },
);

test(
  "the figures are what the report prints of each level and each gain",
  needsProgram,
  async () => {
    // Six presets whose levels take every value a level byte has (0 to 63), and two beyond it.
    const values = [...Array(64).keys(), 64, 255];
    const presets = Array.from({ length: 6 }, (_, k) => [
      `P${k}`,
      Array.from({ length: 11 }, (_, entry) => values[(11 * k + entry) % values.length]),
    ]);
    const made = await convertInWorker([["All.eqf", library(presets)]], null, 0);
    const figures = await figuresInWorker(made);
    const blocks = text(made.report).split("Importing preset ").slice(1);
    assert.equal(blocks.length, presets.length);
    for (const [k, block] of blocks.entries()) {
      const [winamp, quelmar] = block.split("Quelmar conversion:");
      const printed = [...winamp.matchAll(/^ *(.+): (-?\d+) dB \((\d+)\)\r?$/gm)];
      const converted = [...quelmar.matchAll(/^ *(.+): (-?\d+) dB\r?$/gm)];
      assert.deepEqual(
        figures.labels.winamp.map((label) => label.trim()),
        printed.map((line) => line[1]),
      );
      assert.deepEqual(
        figures.labels.quelmar.map((label) => label.trim()),
        converted.map((line) => line[1]),
      );
      const levels = figures.levels.subarray(11 * k, 11 * (k + 1));
      assert.deepEqual(
        [...levels].map((level) => [figures.scales.decibels[level], figures.scales.raw[level]]),
        printed.map((line) => [Number(line[2]), Number(line[3])]),
        `preset ${k}: each level's decibels and value`,
      );
      assert.deepEqual(
        [...figures.gains.subarray(17 * k, 17 * (k + 1))],
        converted.map((line) => Number(line[2])),
        `preset ${k}: its gains`,
      );
    }
    assert.deepEqual([...figures.nameEnds], [2, 4, 6, 8, 10, 12]);
    assert.equal(text(figures.names), "P0P1P2P3P4P5");
  },
);

test(
  "a run appends to no EQ file until one is made; a path the program cannot take fails",
  needsProgram,
  async () => {
    const libraries = [
      ["notes.txt", LIBRARIES["notes.txt"]],
      ["Three.eqf", LIBRARIES["Three.eqf"]],
    ];
    const { conversion } = await convertInWorker(libraries, null, 0);
    assert.deepEqual(
      conversion.runs.map((run) => [run.appended, run.sizeBefore]),
      [
        [false, null],
        [true, null],
      ],
      "no EQ file before the first section",
    );
    const long = [[`${"x".repeat(5000)}.eqf`, LIBRARIES["Three.eqf"]]];
    await assert.rejects(convertInWorker(long, null, 0), /a path longer than the program takes/);
  },
);

test(
  "what the page is told of a run is its summary, and nothing the worker keeps",
  needsProgram,
  async () => {
    const { conversion } = await convertInWorker([["Three.eqf", LIBRARIES["Three.eqf"]]], null, 0);
    const [run] = conversion.runs;
    const { path, messages, sections, appended, isLibrary, read } = run;
    assert.deepEqual(worker.summaryOf(run), {
      path,
      messages,
      sections,
      appended,
      isLibrary,
      read,
    });
  },
);
