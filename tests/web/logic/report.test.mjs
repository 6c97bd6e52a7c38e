// SPDX-License-Identifier: MIT
// web/worker/report.js with the program itself (program.mjs): the report made a part at a time
// as it is shown, and whole for its download, from what the runs noted, as the command line
// prints it.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import program from "../program.js";
import { commandLine, convertInWorker, needsProgram, worker } from "./program.mjs";

const report = worker?.report; // null where the program is missing, and these tables skipped

test(
  "the report's parts, one after the other, are its whole, as the command line prints it",
  needsProgram,
  async () => {
    const { PRESETS_PER_PART } = report;
    // A run of as many presets as a part holds, of names long enough that a part is several of the
    // program's inputs (1 MiB): of 205 bytes, so that a preset's name fits in what is left of a
    // full input, and its levels do not; a file that is no library (a run of none, whose messages
    // go with the part before); a run of one, which begins the next part; a library cut inside its
    // header.
    const longName = (k) => `Preset ${String(k).padStart(5, "0")} `.padEnd(205, "-");
    const many = Array.from({ length: PRESETS_PER_PART }, (_, k) => [
      longName(k),
      program.levels(k),
    ]);
    const libraries = [
      ["Many.eqf", program.library(many)],
      ["notes.txt", Buffer.from("no library\r\n")],
      ["One.eqf", program.library([["Solo", program.levels(1)]])],
      ["Cut.eqf", program.library([]).subarray(0, 20)],
    ];
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "trelvox-report-"));
    const named = libraries.map(([name, bytes]) => ({ path: name, bytes }));
    const ran = program.run(commandLine, folder, named, "out.eq");
    const expected = ran.output.toString("latin1");
    const printed = ran.runs.map((run) => run.printed.toString("latin1"));
    fs.rmSync(folder, { recursive: true, force: true });
    const made = await convertInWorker(libraries, null, 0);
    assert.equal(made.report.toString("latin1"), expected, "the whole report");
    const count = made.presets.count;
    assert.equal(report.partCount(count), 2);
    const parts = [];
    for (let part = 0; part < report.partCount(count); ++part) {
      parts.push(
        Buffer.from(await report.part(made.module, made.conversion, part)).toString("latin1"),
      );
    }
    assert.deepEqual(
      parts,
      [printed[0] + printed[1], printed[2] + printed[3]],
      "each run's report in the part of its presets",
    );
    assert.equal(report.partCount(0), 1, "a report of no presets is one part");
  },
);
