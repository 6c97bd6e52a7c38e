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
import { commandLine, convertInWorker, fileOf, needsProgram } from "./program.mjs";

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
